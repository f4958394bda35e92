#include "net/link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_peer.h"

namespace {

using namespace std::chrono_literals;
using Messages = std::vector<std::string>;
constexpr auto kWait = 10s;

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.port = peer.port();
    link.tapid = [] { return std::string("TAPID"); };
    link.on_warning = [this](std::string w) {
      std::lock_guard lock(warnings_mutex);
      warnings.push_back(std::move(w));
    };
  }

  void connect() {
    link.ConnectToServer();
    ASSERT_EQ(link.wait_attempt(kWait), net::Link::Event::Connected) << link.last_error();
    ASSERT_TRUE(peer.wait_connection());
    ASSERT_TRUE(peer.wait_for_message(1));
  }

  // Takes `n` messages off the queue, waiting for them to arrive.
  Messages take(std::size_t n) {
    Messages out;
    if (!link.message.wait_for_size(n, kWait)) return out;
    std::string m;
    while (out.size() < n && link.message.take_first(m)) out.push_back(m);
    return out;
  }

  std::size_t warning_count() {
    std::lock_guard lock(warnings_mutex);
    return warnings.size();
  }

  support::FakePeer peer;  // declared first: outlives the link
  net::Link link;
  std::mutex warnings_mutex;
  Messages warnings;
};

TEST_F(LinkTest, LoginRequestCarriesNoCredential) {
  connect();
  EXPECT_TRUE(link.connected());
  EXPECT_EQ(peer.received(), Messages{"login|TAPID|1.2"});
  EXPECT_EQ(peer.received_bytes(), "login|TAPID|1.2;");
}

TEST_F(LinkTest, InboundMessagesReachTheQueueWhole) {
  connect();
  peer.send_raw("a|1;");
  EXPECT_EQ(take(1), Messages{"a|1"});
  peer.send_raw("a|1;b|2;");
  EXPECT_EQ(take(2), (Messages{"a|1", "b|2"}));
  peer.send_raw("c|3;;d|4;");
  EXPECT_EQ(take(2), (Messages{"c|3", "d|4"}));
  // A message whose ';' comes in a later read is held, not lost or cut.
  peer.send_raw("e|5;f|");
  EXPECT_EQ(take(1), Messages{"e|5"});
  peer.send_raw("6;");
  EXPECT_EQ(take(1), Messages{"f|6"});
  EXPECT_EQ(link.message.size(), 0u);
}

TEST_F(LinkTest, CharacterSplitAcrossReadsSurvives) {
  connect();
  // "你" is E4 BD A0; the first read ends after its second byte. Once x|1 is queued, that
  // read has been taken, so the rest arrives in a read of its own.
  peer.send_raw("x|1;chat|\xE4\xBD");
  EXPECT_EQ(take(1), Messages{"x|1"});
  peer.send_raw("\xA0好|2;");
  EXPECT_EQ(take(1), Messages{"chat|你好|2"});
}

TEST_F(LinkTest, PeerClosingEndsTheReceiveThread) {
  connect();
  peer.send_raw("a|1;b|");
  EXPECT_EQ(take(1), Messages{"a|1"});
  peer.close_connection();
  ASSERT_TRUE(link.wait_lost(kWait));
  EXPECT_FALSE(link.connected());
  EXPECT_EQ(link.message.size(), 0u);  // the unfinished b| is not queued
}

TEST_F(LinkTest, SendOnLostConnectionReconnectsAndDropsTheMessage) {
  connect();
  peer.close_connection();
  ASSERT_TRUE(link.wait_lost(kWait));

  EXPECT_FALSE(link.SendMessage("xiulian||pw|7"));
  EXPECT_TRUE(link.connecting());
  EXPECT_FALSE(link.SendMessage("bushi||pw|7"));  // an attempt is under way: dropped as well
  ASSERT_EQ(link.wait_attempt(kWait), net::Link::Event::Connected) << link.last_error();
  ASSERT_TRUE(peer.wait_connection(kWait, 2));
  ASSERT_TRUE(peer.wait_for_message(1, kWait, 1));
  EXPECT_TRUE(link.connected());
  EXPECT_TRUE(link.SendMessage("bushi||pw|8"));
  ASSERT_TRUE(peer.wait_for_message(2, kWait, 1));

  EXPECT_EQ(peer.received(0), Messages{"login|TAPID|1.2"});
  EXPECT_EQ(peer.received(1), (Messages{"login2|TAPID|1.2", "bushi||pw|8"}));
  // The new receive thread reads the new connection.
  peer.send_raw("after|1;", 1);
  EXPECT_EQ(take(1), Messages{"after|1"});
  EXPECT_EQ(peer.connection_count(), 2u);
}

TEST_F(LinkTest, PollReportsTheLossOnceAndAReconnectionBeforeAnyLoginSendsLoginAgain) {
  bool logged_in = false;
  link.logged_in = [&] { return logged_in; };
  connect();
  EXPECT_EQ(link.poll(), net::Link::Event::None);
  peer.close_connection();
  ASSERT_TRUE(link.wait_lost(kWait));
  EXPECT_EQ(link.poll(), net::Link::Event::Lost);
  EXPECT_NE(link.last_error().find("lost"), std::string::npos) << link.last_error();
  EXPECT_EQ(link.poll(), net::Link::Event::None);

  // No login reply came: the server has not run the login chain, so "login" again.
  link.reconnect();
  ASSERT_EQ(link.wait_attempt(kWait), net::Link::Event::Connected);
  // Connected on our side may come before the peer has taken the connection in.
  ASSERT_TRUE(peer.wait_connection(kWait, 2));
  ASSERT_TRUE(peer.wait_for_message(1, kWait, 1));
  EXPECT_EQ(peer.received(1), Messages{"login|TAPID|1.2"});

  logged_in = true;
  peer.close_connection(1);
  ASSERT_TRUE(link.wait_lost(kWait));
  link.reconnect();
  ASSERT_EQ(link.wait_attempt(kWait), net::Link::Event::Connected);
  ASSERT_TRUE(peer.wait_connection(kWait, 3));
  ASSERT_TRUE(peer.wait_for_message(1, kWait, 2));
  EXPECT_EQ(peer.received(2), Messages{"login2|TAPID|1.2"});
}

TEST_F(LinkTest, HostNamesAreResolvedAndEachAddressTried) {
  // localhost may resolve to ::1 first, where nothing listens; 127.0.0.1 is tried next.
  link.ipaddress = "localhost";
  connect();
  EXPECT_EQ(peer.received(), Messages{"login|TAPID|1.2"});
}

TEST_F(LinkTest, NeverTerminatedMessageIsCappedAndLaterMessagesWork) {
  connect();
  const std::string chunk(64 * 1024, 'x');
  for (std::size_t sent = 0; sent <= (std::size_t{1} << 20); sent += chunk.size()) {
    peer.send_raw(chunk);
  }
  peer.send_raw("tail;ok|1;");
  const Messages got = take(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == "ok|1") << got[0].size() << " bytes: " << got[0].substr(0, 40);
  EXPECT_EQ(warning_count(), 1u);
  EXPECT_TRUE(link.connected());
}

TEST_F(LinkTest, ConnectFailuresNameTheEndpointAndTheNextSendRetries) {
  uint16_t dead_port;
  {
    support::FakePeer gone;
    dead_port = gone.port();
  }
  struct Case {
    std::string host;
    int32_t port;
    std::string named;  // what the error must name
  };
  const Case cases[] = {
      {"999.1.1.1", peer.port(), "999.1.1.1:"},
      {"no-such-host.invalid", peer.port(), "no-such-host.invalid:"},
      {"127.0.0.1", dead_port, "127.0.0.1:" + std::to_string(dead_port)},
      {"::1", dead_port, "[::1]:" + std::to_string(dead_port)},
      {"127.0.0.1", 70000, "out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " " + std::to_string(c.port));
    link.ipaddress = c.host;
    link.port = c.port;
    link.ConnectToServer();
    EXPECT_EQ(link.wait_attempt(kWait), net::Link::Event::Failed);
    EXPECT_NE(link.last_error().find(c.named), std::string::npos) << link.last_error();
    EXPECT_FALSE(link.connected());
    EXPECT_FALSE(link.connecting());
  }

  link.ipaddress = "127.0.0.1";
  link.port = peer.port();
  EXPECT_FALSE(link.SendMessage("xiulian||pw|7"));
  ASSERT_EQ(link.wait_attempt(kWait), net::Link::Event::Connected);
  ASSERT_TRUE(peer.wait_for_message(1));
  EXPECT_EQ(peer.received(), Messages{"login2|TAPID|1.2"});
}

TEST_F(LinkTest, ShutdownAbandonsAnAttemptUnderWay) {
  link.ConnectToServer();
  link.shutdown();  // whether or not the attempt got through, nothing is left running
  EXPECT_FALSE(link.connecting());
  EXPECT_FALSE(link.connected());
  EXPECT_EQ(link.clientSocket, -1);
}

TEST_F(LinkTest, ShutdownClosesAndJoins) {
  connect();
  link.shutdown();
  EXPECT_FALSE(link.connected());
  EXPECT_FALSE(link.thread.joinable());
  EXPECT_EQ(link.clientSocket, -1);
  EXPECT_TRUE(peer.wait_closed());
  link.shutdown();  // again: nothing left to do
}

TEST(LinkLifetime, DestroyingANeverConnectedLinkIsFine) {
  net::Link link;
  EXPECT_FALSE(link.connected());
}

}  // namespace

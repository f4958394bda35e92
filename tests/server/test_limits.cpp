// Limits against abuse without sockets: per-address logins and new accounts, the keys that
// group addresses, and the per-connection rate of chat lines.
#include <gtest/gtest.h>

#include <asio/ip/address.hpp>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/limits.h"
#include "game/rules.h"
#include "net/address.h"
#include "net/chat_fanout.h"
#include "server_test_util.h"

namespace xxs {
namespace {

using test::fields_of;

TEST(AddressLimits, ABurstIsCutAtTheLimitPerAddressAndRefills) {
  AddressLimits l({3, 1}, {1, 0.5});
  const std::int64_t t = 1'000'000;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(l.take_login("203.0.113.9", t)) << i;
  EXPECT_FALSE(l.take_login("203.0.113.9", t));
  EXPECT_FALSE(l.take_login("203.0.113.9", t + 999));
  EXPECT_EQ(l.refused("203.0.113.9"), 2u);
  // Another address has its own bucket; an empty key (an exempt peer) none at all.
  EXPECT_TRUE(l.take_login("198.51.100.7", t));
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(l.take_login("", t));
  // One more a second.
  EXPECT_TRUE(l.take_login("203.0.113.9", t + 1000));
  EXPECT_FALSE(l.take_login("203.0.113.9", t + 1000));
  // Accounts count apart from logins: one now, the next after two seconds.
  EXPECT_TRUE(l.take_account("203.0.113.9", t));
  EXPECT_FALSE(l.take_account("203.0.113.9", t + 1999));
  EXPECT_TRUE(l.take_account("203.0.113.9", t + 2000));
}

TEST(AddressLimits, IdleAddressesAreForgottenAsTheTableGrows) {
  AddressLimits l({2, 1}, {1, 1});
  std::int64_t t = 0;
  for (int i = 0; i < 20000; ++i) {
    t += 10;  // 100 new addresses a second: those seen more than 2 s ago are full again
    l.take_login("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), t);
  }
  EXPECT_LT(l.size(), 10000u);
  // A busy address is not forgotten while it is still limited.
  AddressLimits m({1, 0.001}, {1, 0.001});
  EXPECT_TRUE(m.take_login("192.0.2.1", 0));
  for (int i = 0; i < 10000; ++i) m.take_login("10.1." + std::to_string(i), 1 + i);
  EXPECT_FALSE(m.take_login("192.0.2.1", 10001));
}

TEST(AddressLimits, AddressesAreGroupedByHostOrIpv6Network) {
  struct Case {
    const char* address;
    bool exempt_loopback;
    const char* key;
  };
  const Case cases[] = {
      {"203.0.113.9", false, "203.0.113.9"},
      {"::ffff:203.0.113.9", false, "203.0.113.9"},
      {"2001:db8:1:2:aaaa::1", false, "2001:db8:1:2::/64"},
      {"2001:db8:1:2:bbbb::7", false, "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", false, "2001:db8:1:3::/64"},
      {"127.0.0.1", false, "127.0.0.1"},
      {"127.0.0.1", true, ""},
      {"127.0.0.2", true, ""},
      {"::ffff:127.0.0.1", true, ""},
      {"::1", true, ""},
      {"::1", false, "::/64"},
      {"192.168.1.1", true, "192.168.1.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(limit_key(asio::ip::make_address(c.address), c.exempt_loopback), c.key)
        << c.address << (c.exempt_loopback ? " exempt" : "");
  }
}

// --- the game's logins under the limits -------------------------------------------------------

class LoginLimitTest : public ::testing::Test {
 protected:
  ConnId connect(const std::string& address) {
    game.on_connect(next, address);
    return next++;
  }
  // The keyword of the first reply to `c`, and its text when it is a notice.
  std::string login(ConnId c, const std::string& tapid) {
    out.clear();
    game.on_message(c, "login|" + tapid + "|1.2", out);
    for (const auto& o : out) {
      if (o.to != c) continue;
      const auto f = fields_of(o.text);
      return f[0] == "xinxi" ? f[1] : f[0];
    }
    return "";
  }

  // Counts the identifiers looked up: work that depends on the identifier.
  GameOptions counting_options() {
    GameOptions o;
    o.account_key = [this](std::string_view id) {
      ++looked_up;
      return "k:" + std::string(id);
    };
    return o;
  }

  ManualClock clock;
  int looked_up = 0;
  Game game{clock, counting_options()};
  std::vector<Outbound> out;
  ConnId next = 1;
};

TEST_F(LoginLimitTest, NewAccountsFromOneAddressAreCutWhileAnotherStillLogsIn) {
  const ConnId a = connect("203.0.113.9");
  for (int i = 0; i < rules::kNewAccountBurst; ++i)
    EXPECT_EQ(login(a, "1000000" + std::to_string(i)), "login") << i;
  // Guessing identifiers: every miss is a new account, so the guesses stop here.
  EXPECT_EQ(login(a, "20000000"), "创建账号过于频繁,请稍后再试");
  EXPECT_EQ(game.find_player_by_tapid("20000000"), nullptr);
  EXPECT_EQ(game.player_count(), static_cast<std::size_t>(rules::kNewAccountBurst));
  // An existing account still logs in from there, and another address makes accounts.
  EXPECT_EQ(login(a, "10000000"), "login");
  const ConnId b = connect("198.51.100.7");
  EXPECT_EQ(login(b, "20000000"), "login");
  // A minute later one more account.
  clock.advance(static_cast<std::int64_t>(1000 / rules::kNewAccountsPerSecond));
  EXPECT_EQ(login(a, "30000000"), "login");
  EXPECT_EQ(login(a, "30000001"), "创建账号过于频繁,请稍后再试");
}

TEST_F(LoginLimitTest, LoginsFromOneAddressAreCutAndRefused) {
  // Several connections of one address share its bucket (each stays under its own flood guard).
  const std::vector<ConnId> a = {connect("203.0.113.9"), connect("203.0.113.9"),
                                 connect("203.0.113.9")};
  const ConnId b = connect("198.51.100.7");
  EXPECT_EQ(login(b, "22222222"), "login");
  int ok = 0;
  std::vector<std::string> refusals;
  for (int i = 0; i < 60; ++i) {
    const std::string r = login(a[i % 3], "22222222");
    if (r == "login")
      ++ok;
    else
      refusals.push_back(r);
  }
  EXPECT_EQ(ok, static_cast<int>(rules::kLoginBurst));
  ASSERT_FALSE(refusals.empty());
  for (const auto& r : refusals) EXPECT_EQ(r, "登录过于频繁,请稍后再试");
  // A refused login moves no session: it stays on the last accepted connection.
  // The last accepted one was login 30, on a[2].
  EXPECT_FALSE(game.has_session(a[0]));
  EXPECT_FALSE(game.has_session(a[1]));
  EXPECT_TRUE(game.has_session(a[2]));
  EXPECT_FALSE(game.has_session(b));
  EXPECT_EQ(login(b, "22222222"), "login");
  // Malformed logins do not count against the address.
  const ConnId c = connect("192.0.2.1");
  for (int i = 0; i < 30; ++i) {
    out.clear();
    game.on_message(c, "login|bad id|1.2", out);
  }
  EXPECT_EQ(login(c, "33333333"), "login");
}

// Once the login allowance is spent, nothing tells a known identifier from an unknown one: the
// same refusal, and the identifier is not even looked up (so no time depends on it either).
TEST_F(LoginLimitTest, AnEmptyLoginAllowanceAnswersEveryIdentifierAlike) {
  const ConnId b = connect("198.51.100.7");
  for (const char* known : {"11111111", "22222222"}) EXPECT_EQ(login(b, known), "login");
  const ConnId a = connect("203.0.113.9");
  for (int i = 0; i < static_cast<int>(rules::kLoginBurst); ++i)
    ASSERT_EQ(login(a, "11111111"), "login") << i;
  const std::size_t players = game.player_count();
  looked_up = 0;
  struct Case {
    const char* tapid;
    bool known;
  };
  const Case cases[] = {
      {"11111111", true}, {"22222222", true},  {"33333333", false}, {"oAbC-12_x.y+z=/", false},
      {"22222222", true}, {"44444444", false}, {"11111111", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(login(a, c.tapid), "登录过于频繁,请稍后再试") << c.tapid << (c.known ? " known" : "");
  EXPECT_EQ(looked_up, 0);
  EXPECT_EQ(game.player_count(), players);
}

// --- chat lines per connection ----------------------------------------------------------------

TEST(ChatFanout, AFloodReachesAConnectionAtTheRateNewestKept) {
  ChatFanout f({/*burst=*/20, /*per_second=*/10, /*backlog=*/20});
  ChatFanout::Cursor c;
  f.join(c);
  std::int64_t t = 5000;
  for (int i = 1; i <= 100; ++i) f.push(/*except=*/99, "chat|n|" + std::to_string(i) + "|1", t);
  std::string out;
  EXPECT_EQ(f.take(c, 1, t, out), 20u);  // the burst, of the newest twenty
  EXPECT_EQ(out.substr(0, out.find(';')), "chat|n|81|1");
  EXPECT_EQ(c.dropped, 80u);
  // More at once: none now; they wait, the newest twenty of them, and go out at the rate.
  for (int i = 101; i <= 200; ++i) f.push(99, "chat|n|" + std::to_string(i) + "|1", t);
  out.clear();
  EXPECT_EQ(f.take(c, 1, t, out), 0u);
  EXPECT_TRUE(f.due(c, t + 1000, 0));
  EXPECT_EQ(f.take(c, 1, t + 1000, out), 10u);
  EXPECT_EQ(out.substr(0, out.find(';')), "chat|n|181|1");
  out.clear();
  EXPECT_EQ(f.take(c, 1, t + 2000, out), 10u);
  EXPECT_EQ(out.substr(out.rfind(';', out.size() - 2) + 1), "chat|n|200|1;");
  EXPECT_FALSE(f.due(c, t + 10000, 0));
  // Lines no connection needs any more are forgotten.
  f.trim(f.needed_from(c));
  EXPECT_TRUE(f.empty());
}

TEST(ChatFanout, OwnLinesAreSkippedWithoutCostAndNewcomersGetNothingOlder) {
  ChatFanout f({2, 1, 5});
  ChatFanout::Cursor mine, late;
  f.join(mine);
  f.push(7, "own1", 0);
  f.push(8, "other", 0);
  f.push(7, "own2", 0);
  f.join(late);
  f.push(8, "after", 0);
  std::string out;
  EXPECT_EQ(f.take(mine, 7, 0, out), 2u);
  EXPECT_EQ(out, "other;after;");
  out.clear();
  EXPECT_EQ(f.take(late, 9, 0, out), 1u);
  EXPECT_EQ(out, "after;");
  // Waiting lines are due only once they have waited and the rate allows one.
  f.push(8, "x", 100);
  EXPECT_FALSE(f.due(late, 120, 150));
  EXPECT_TRUE(f.due(late, 250, 150));
  f.push(8, "y", 100);
  f.push(8, "z", 100);
  out.clear();
  f.take(late, 9, 250, out);
  EXPECT_FALSE(f.due(late, 260, 150));  // out of tokens
  EXPECT_TRUE(f.due(late, 1300, 150));
}

}  // namespace
}  // namespace xxs

// What an operator has of a running server: metrics scraped during play, the admin socket's
// commands against live players, and a backup taken under load that restores every player.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "net/server.h"
#include "ops/admin.h"
#include "server_test_util.h"
#include "store/store.h"

namespace xxs {
namespace {

using test::Client;
using test::fields_of;
using test::TempDir;

class OperatedServer {
 public:
  explicit OperatedServer(const TempDir& dir) : socket_(dir.file("admin.sock")) {
    ServerConfig c;
    c.db_path = dir.file("server.db");
    c.fast = true;
    c.exempt_loopback = true;
    c.address = "127.0.0.1";
    c.port = 0;
    c.metrics_listen = "127.0.0.1:0";
    c.admin_socket = socket_;
    server_ = std::make_unique<Server>(c);
    thread_ = std::thread([this] { server_->run(); });
  }
  ~OperatedServer() {
    server_->stop();
    thread_.join();
  }
  std::uint16_t port() const { return server_->port(); }

  // The metrics page, by a plain HTTP GET.
  std::string scrape() const {
    Client http(server_->metrics_port());
    http.send_raw("GET /metrics HTTP/1.0\r\nHost: localhost\r\n\r\n");
    std::string all, part;
    // The page has no ';' of its own to end on: read to the close.
    while (!(part = http.raw(5000)).empty()) all += part;
    return all;
  }
  // One metric's value on the page, by its full name with labels; -1 when absent.
  double value(const std::string& series) const {
    const std::string page = scrape();
    const auto at = page.find("\n" + series + " ");
    if (at == std::string::npos) return -1;
    return std::stod(page.substr(at + series.size() + 2));
  }
  // An admin command: its exit status and what it printed.
  std::pair<int, std::string> admin(const std::vector<std::string>& args) const {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int rc = admin_command(socket_, args);
    std::string out = testing::internal::GetCapturedStdout();
    out += testing::internal::GetCapturedStderr();
    return {rc, out};
  }

 private:
  std::string socket_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
};

TEST(ServerOperations, MetricsMoveDuringPlay) {
  TempDir dir;
  OperatedServer s(dir);
  EXPECT_EQ(s.value("xiuxian_players_online"), 0);
  Client a(s.port()), b(s.port());
  ASSERT_FALSE(a.login("metrics-a").empty());
  ASSERT_FALSE(b.login("metrics-b").empty());
  b.send("login|x|0.1");  // an old client: refused
  ASSERT_FALSE(b.next_of("xinxi").empty());
  a.request("touxiang_xz|3");  // a stored change, answered after its commit
  ASSERT_FALSE(a.next_of("touxiang_xz").empty());
  a.request("nonsense|1");

  EXPECT_EQ(s.value("xiuxian_players_online"), 2);
  EXPECT_EQ(s.value("xiuxian_logins_total{outcome=\"new\"}"), 2);
  EXPECT_EQ(s.value("xiuxian_logins_total{outcome=\"client_version\"}"), 1);
  EXPECT_EQ(s.value("xiuxian_requests_total{keyword=\"touxiang_xz\"}"), 1);
  EXPECT_EQ(s.value("xiuxian_reply_seconds_count{keyword=\"touxiang_xz\"}"), 1);
  EXPECT_GE(s.value("xiuxian_commit_batch_players_count"), 1);
  EXPECT_EQ(s.value("xiuxian_store_errors_total"), 0);
  // A keyword the server does not know never makes a series of its own.
  const std::string page = s.scrape();
  EXPECT_EQ(page.find("nonsense"), std::string::npos);
  EXPECT_NE(page.find("xiuxian_requests_total{keyword=\"other\"}"), std::string::npos);
  EXPECT_EQ(page.find(a.password), std::string::npos);
}

TEST(ServerOperations, EveryAdminCommandAgainstLivePlayers) {
  TempDir dir;
  OperatedServer s(dir);
  Client a(s.port()), b(s.port());
  ASSERT_FALSE(a.login("admin-a").empty());
  ASSERT_FALSE(b.login("admin-b").empty());

  auto [rc, out] = s.admin({"list"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out.rfind("2 online\n", 0), 0u) << out;
  std::tie(rc, out) = s.admin({"show", a.id});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("\"id\": " + a.id), std::string::npos) << out;
  EXPECT_EQ(out.find("admin-a"), std::string::npos) << "the identifier is the whole credential";

  std::tie(rc, out) = s.admin({"broadcast", "今晚维护"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(a.next_of("xinxi"), "xinxi|今晚维护");
  EXPECT_EQ(b.next_of("xinxi"), "xinxi|今晚维护");

  std::tie(rc, out) = s.admin({"mute", b.id, "30"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(b.next_of("xinxi").find("你已被禁言"), std::string::npos);
  b.request("lt_send|有人吗");
  EXPECT_NE(b.next_of("xinxi").find("你已被禁言"), std::string::npos);

  std::tie(rc, out) = s.admin({"ban", a.id, "--until", "2999-01-01"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(a.next_of("xinxi"), "xinxi|账号已被封禁,解封时间:2999-01-01 00:00 UTC");
  EXPECT_TRUE(a.wait_closed(10000));
  Client again(s.port());
  again.send("login|admin-a|1.2");
  EXPECT_EQ(again.next_of("xinxi"), "xinxi|账号已被封禁,解封时间:2999-01-01 00:00 UTC");
  std::tie(rc, out) = s.admin({"unban", a.id});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_FALSE(again.login("admin-a").empty());

  std::tie(rc, out) = s.admin({"kick", b.id});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_TRUE(b.wait_closed(10000));
  std::tie(rc, out) = s.admin({"kick", b.id});
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("not online"), std::string::npos) << out;
  std::tie(rc, out) = s.admin({"ban", "12x"});
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("needs a player id"), std::string::npos) << out;
}

TEST(ServerOperations, ABackupTakenUnderLoadRestoresEveryPlayer) {
  TempDir dir;
  constexpr int kPlayers = 12;
  {
    OperatedServer s(dir);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kPlayers; ++i) {
      clients.push_back(std::make_unique<Client>(s.port()));
      ASSERT_FALSE(clients.back()->login("backup-" + std::to_string(i)).empty());
    }
    // Changes keep coming while the copy is taken: portraits, each answered after its commit.
    std::atomic<bool> done{false};
    std::thread load([&] {
      for (int round = 0; round < 200 && !done; ++round) {
        auto& c = *clients[static_cast<std::size_t>(round % kPlayers)];
        c.request("touxiang_xz|" + std::to_string(round % 5));
        c.next_of("touxiang_xz", 10000);
      }
    });
    const auto [rc, out] = s.admin({"backup", dir.file("copy.db")});
    done = true;
    load.join();
    ASSERT_EQ(rc, 0) << out;
    // A second backup never overwrites the first.
    const auto [rc2, out2] = s.admin({"backup", dir.file("copy.db")});
    EXPECT_EQ(rc2, 1);
    EXPECT_NE(out2.find("File exists"), std::string::npos) << out2;
  }
  // The copy comes with the account key: its players are found by their identifiers.
  Store restored(dir.file("copy.db"));
  const auto players = restored.load_all();
  EXPECT_EQ(players.size(), static_cast<std::size_t>(kPlayers));
  const std::string key = restored.account_key().of("backup-3");
  EXPECT_EQ(std::count_if(players.begin(), players.end(),
                          [&](const PlayerData& p) { return p.tapid == key; }),
            1);
}

}  // namespace
}  // namespace xxs

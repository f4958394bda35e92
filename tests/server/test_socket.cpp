// The real server on 127.0.0.1 with an ephemeral port: framing, the login chain, chat, a
// restart, bad input; and the binary itself for signals and a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/rules.h"
#include "net/server.h"
#include "server_test_util.h"
#include "support/test_clock.h"
#include "util/account_key.h"

namespace xxs {
namespace {

using test::Client;
using test::fields_of;
using test::TempDir;

class RunningServer {
 public:
  explicit RunningServer(const std::string& db, bool fast = false)
      : RunningServer([&] {
          ServerConfig c;
          c.db_path = db;
          c.fast = fast;
          c.exempt_loopback = true;
          return c;
        }()) {}
  explicit RunningServer(ServerConfig c) {
    c.address = "127.0.0.1";
    c.port = 0;
    // The test calendar, far from a midnight, whatever the day the test runs.
    if (!c.clock_start_ms) c.clock_start_ms = support::kTestClock * 1000;
    server_ = std::make_unique<Server>(c);
    thread_ = std::thread([this] { server_->run(); });
  }
  ~RunningServer() { stop(); }
  void stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }
  std::uint16_t port() const { return server_->port(); }

 private:
  std::unique_ptr<Server> server_;
  std::thread thread_;
};

std::vector<std::string> keywords_of(Client& c, int n) {
  std::vector<std::string> k;
  for (int i = 0; i < n; ++i) k.push_back(fields_of(c.next())[0]);
  return k;
}

TEST(ServerSocket, ListensOnAnEphemeralLoopbackPort) {
  TempDir dir;
  RunningServer s(dir.file("server.db"));
  EXPECT_NE(s.port(), 0);
  EXPECT_NE(s.port(), 7799);
}

TEST(ServerSocket, FramingAcrossReadsAndTheLoginChainInOrder) {
  TempDir dir;
  RunningServer s(dir.file("server.db"));
  Client c(s.port());
  // The login request arrives in three pieces, the last one with a message of its own.
  c.send_raw("log");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  c.send_raw("in|1234");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  c.send_raw("5678|1.2;;");
  const std::string login = c.next();
  const auto f = fields_of(login);
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0], "login");
  c.password = f[1];
  c.id = f[4];
  EXPECT_EQ(fields_of(c.next())[0], "getwupin");

  // The client's chain requests, several in one write.
  const std::string tail = "||" + c.password + "|" + c.id + ";";
  c.send_raw("getwuqi" + tail);
  EXPECT_EQ(fields_of(c.next())[0], "getwuqi");
  c.send_raw("getjineng" + tail);
  EXPECT_EQ(fields_of(c.next())[0], "getjineng");
  c.send_raw("getpifu" + tail + "zhuxian" + tail + ";lixian" + tail);
  EXPECT_EQ(keywords_of(c, 3), (std::vector<std::string>{"getpifu", "zhuxian", "lixian"}));
}

TEST(ServerSocket, AMessageSplitInsideAMultiByteCharacter) {
  TempDir dir;
  RunningServer s(dir.file("server.db"));
  Client c(s.port());
  c.login("12345678");
  const std::string msg = "change_name|张三|" + c.password + "|" + c.id + ";";
  const auto cut = msg.find("张") + 1;
  c.send_raw(msg.substr(0, cut));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  c.send_raw(msg.substr(cut));
  EXPECT_EQ(c.next_of("change_name"), "change_name|张三");
}

TEST(ServerSocket, ChatBetweenTwoConnections) {
  TempDir dir;
  RunningServer s(dir.file("server.db"));
  Client a(s.port()), b(s.port()), lurker(s.port());
  a.login("11111111");
  b.login("22222222");
  a.request("change_name|甲");
  ASSERT_EQ(a.next_of("change_name"), "change_name|甲");
  a.request("lt_send|道友请留步");
  EXPECT_EQ(b.next_of("chat"), "chat|甲|道友请留步|1");
  EXPECT_EQ(a.next_of("chat"), "chat|甲|道友请留步|1");
  b.request("lt_send|何事");
  EXPECT_EQ(a.next_of("chat"), "chat|修士2|何事|1");
  EXPECT_EQ(lurker.next(300), "");  // not logged in: no chat
}

TEST(ServerSocket, ARestartKeepsThePlayer) {
  TempDir dir;
  const std::string db = dir.file("server.db");
  std::string id;
  {
    RunningServer s(db, /*fast=*/true);
    Client c(s.port());
    c.login("12345678");
    id = c.id;
    c.request("change_name|留名");
    ASSERT_EQ(c.next_of("change_name"), "change_name|留名");
    c.request("xiulian|");
    ASSERT_EQ(fields_of(c.next_of("xiulian"))[1], "10");
  }  // stopped cleanly: everything is saved
  RunningServer s(db);
  Client c(s.port());
  const auto f = fields_of(c.login("12345678"));
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[2], "留名");
  EXPECT_EQ(f[4], id);
  EXPECT_EQ(f[5], "10");
}

TEST(ServerSocket, BadInputNeverBreaksTheServer) {
  TempDir dir;
  RunningServer s(dir.file("server.db"));
  Client good(s.port());
  good.login("11111111");
  Client bad(s.port());
  bad.login("22222222");

  // Invalid UTF-8: dropped; the connection goes on.
  bad.send_raw("lt_send|\xFF\xFE|" + bad.password + "|" + bad.id + ";");
  bad.send_raw("xiulian|\xC0\xAF|" + bad.password + "|" + bad.id + ";");
  // Garbage of all kinds.
  bad.send_raw(";;;|||;\x01\x02\x03;login;login|;login2||||;xiulian;12;");
  bad.send_raw("xiulian||" + std::string(32, '0') + "|" + good.id + ";");
  bad.send_raw("change_name|盗号|" + good.password + "|" + good.id + ";");
  bad.send_raw("touxiang_xz|abc|" + bad.password + "|" + bad.id + ";");
  bad.send_raw("lt_send|" + std::string(200000, 'x') + "|" + bad.password + "|" + bad.id + ";");
  bad.request("zhuxian||");
  EXPECT_EQ(fields_of(bad.next_of("zhuxian"))[0], "zhuxian");  // still served

  // The other player is untouched and still served.
  good.request("zhuxian||");
  EXPECT_EQ(fields_of(good.next_of("zhuxian"))[0], "zhuxian");
  good.request("change_name|好人");
  EXPECT_EQ(good.next_of("change_name"), "change_name|好人");

  // An unterminated message over 1 MiB ends that connection only.
  Client flood(s.port());
  flood.login("33333333");
  const std::string chunk(64 * 1024, 'z');
  try {
    for (int i = 0; i < 20; ++i) flood.send_raw(chunk);
  } catch (const std::exception&) {
    // the server may close while we still write
  }
  EXPECT_TRUE(flood.wait_closed());
  good.request("zhuxian||");
  EXPECT_EQ(fields_of(good.next_of("zhuxian"))[0], "zhuxian");
}

// A peer that sends requests but never reads the replies is dropped once its queue passes the
// limit, also while the socket is still busy with earlier output; the others go on.
TEST(ServerSocket, APeerThatDoesNotReadIsDropped) {
  TempDir dir;
  ServerConfig config;
  config.db_path = dir.file("server.db");
  config.fast = true;  // a loose flood guard: the replies pile up quickly
  config.max_outbound_bytes = 16 * 1024;
  config.socket_send_buffer = 4096;  // little room in the kernel on either side
  RunningServer s(config);
  Client good(s.port());
  good.login("11111111");
  Client deaf(s.port(), /*rcvbuf=*/4096);
  deaf.login("22222222");
  std::string batch;
  for (int i = 0; i < 100; ++i) batch += "zhuxian||" + deaf.password + "|" + deaf.id + ";";
  bool dropped = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!dropped && std::chrono::steady_clock::now() < deadline) {
    try {
      deaf.send_raw(batch);  // fails once the server has closed the connection
    } catch (const std::exception&) {
      dropped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(dropped);
  good.request("zhuxian||");
  EXPECT_EQ(fields_of(good.next_of("zhuxian"))[0], "zhuxian");
}

TEST(ServerSocket, ManyConnectionsAtOnce) {
  TempDir dir;
  RunningServer s(dir.file("server.db"));
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 200; ++i) {
    clients.push_back(std::make_unique<Client>(s.port()));
    clients.back()->send("login|" + std::to_string(10000000 + i) + "|1.2");
  }
  std::set<std::string> ids;
  for (auto& c : clients) {
    const auto f = fields_of(c->next_of("login"));
    ASSERT_EQ(f.size(), 7u);
    ids.insert(f[4]);
  }
  EXPECT_EQ(ids.size(), 200u);
}

// With test battles on, the heart-demon challenge streams a battle at its pace while other
// requests are answered in between.
TEST(ServerSocket, ATestBattleArrivesInOrderWhileOtherRequestsGoOn) {
  TempDir dir;
  ServerConfig cfg;
  cfg.db_path = dir.file("server.db");
  cfg.test_battles = true;
  RunningServer s(cfg);
  Client c(s.port());
  c.login("12345678");
  const std::string tail = "|" + c.password + "|" + c.id;
  c.send("xinmobat|" + tail);
  EXPECT_EQ(c.next_of("ss_a2"), "ss_a2|xmbat");
  EXPECT_EQ(fields_of(c.next())[0], "ss_a");
  c.send("xinmobat|" + tail);  // answered at once, not after the battle
  std::vector<std::string> got;
  for (;;) {
    const std::string m = c.next(30000);
    ASSERT_FALSE(m.empty()) << "the battle stopped after " << got.size() << " messages";
    got.push_back(fields_of(m)[0]);
    if (got.back() == "ss_js") break;
  }
  const auto busy = std::find(got.begin(), got.end(), "xinxi");
  ASSERT_NE(busy, got.end());
  EXPECT_NE(busy + 1, got.end());
  EXPECT_EQ(std::count(got.begin(), got.end(), "xinxi"), 1);
  for (const std::string& k : got)
    EXPECT_TRUE(k == "ss_b" || k == "ss_rep" || k == "ss_aw" || k == "ss_js" || k == "xinxi") << k;
}

// --- limits against abuse, each test from its own loopback addresses ----------------------

ServerConfig limited(const TempDir& dir) {
  ServerConfig c;
  c.db_path = dir.file("server.db");
  c.exempt_loopback = false;
  return c;
}

TEST(ServerLimits, ABurstOfLoginsFromOneAddressIsCutWhileAnotherLogsIn) {
  TempDir dir;
  RunningServer s(limited(dir));
  Client attacker(s.port(), 0, "127.0.0.2");
  int accepted = 0;
  std::string refusal;
  for (int i = 0; i < 40; ++i) {
    attacker.send("login|12345678|1.2");
    const auto f = fields_of(attacker.next());
    if (f[0] == "login") {
      ++accepted;
      ASSERT_EQ(fields_of(attacker.next())[0], "getwupin");
    } else {
      ASSERT_EQ(f[0], "xinxi");
      refusal = f[1];
    }
  }
  EXPECT_EQ(accepted, static_cast<int>(rules::kLoginBurst));
  EXPECT_EQ(refusal, "登录过于频繁,请稍后再试");
  Client player(s.port(), 0, "127.0.0.3");
  EXPECT_EQ(fields_of(player.login("87654321")).size(), 7u);
}

TEST(ServerLimits, ConnectionsPerAddressAreCapped) {
  TempDir dir;
  ServerConfig c = limited(dir);
  c.max_connections_per_address = 3;
  RunningServer s(c);
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Client>(s.port(), 0, "127.0.0.2"));
    ASSERT_EQ(fields_of(held.back()->login(std::to_string(11111111 + i))).size(), 7u);
  }
  Client fourth(s.port(), 0, "127.0.0.2");
  EXPECT_TRUE(fourth.wait_closed());
  Client other(s.port(), 0, "127.0.0.3");
  EXPECT_EQ(fields_of(other.login("22222222")).size(), 7u);
  held[0]->request("zhuxian||");
  EXPECT_FALSE(held[0]->next_of("zhuxian").empty());
}

TEST(ServerLimits, AConnectionThatNeverLogsInIsClosedAfterTheTimeout) {
  TempDir dir;
  ServerConfig c = limited(dir);
  c.login_timeout_ms = 1000;
  RunningServer s(c);
  Client idle(s.port(), 0, "127.0.0.2");
  Client half(s.port(), 0, "127.0.0.2");
  half.send_raw("login|1234");  // never finished
  Client player(s.port(), 0, "127.0.0.3");
  ASSERT_EQ(fields_of(player.login("12345678")).size(), 7u);
  EXPECT_TRUE(idle.wait_closed(30000));
  EXPECT_TRUE(half.wait_closed(30000));
  // Past the timeout, the logged-in player is still served.
  player.request("zhuxian||");
  EXPECT_FALSE(player.next_of("zhuxian").empty());
}

TEST(ServerLimits, UnfinishedInputIsCappedSmallWithoutASessionAndInTotal) {
  TempDir dir;
  ServerConfig c = limited(dir);
  c.max_buffered_input = 256 * 1024;
  RunningServer s(c);
  // No session: a few KiB without ';' end the connection.
  Client anon(s.port(), 0, "127.0.0.2");
  try {
    anon.send_raw(std::string(c.max_unlogged_remainder + 1024, 'x'));
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(anon.wait_closed());

  // With sessions, large remainders are allowed one by one, but not past the total; a
  // connection holding little is never the one dropped.
  Client small(s.port(), 0, "127.0.0.3");
  small.login("33333333");
  small.send_raw("zhuxian||" + small.password);  // unfinished, a few bytes
  std::vector<std::unique_ptr<Client>> big;
  for (int i = 0; i < 2; ++i) {
    big.push_back(std::make_unique<Client>(s.port(), 0, "127.0.0.4"));
    big.back()->login(std::to_string(44444444 + i));
    try {
      big.back()->send_raw("lt_send|" + std::string(200 * 1024, 'y'));
    } catch (const std::exception&) {
    }
  }
  EXPECT_TRUE(big[1]->wait_closed() || big[0]->wait_closed());
  small.send_raw("|" + small.id + ";");
  EXPECT_FALSE(small.next_of("zhuxian").empty());
}

// Many players chatting at once: each connection gets chat lines at no more than its rate; past
// it the oldest waiting lines are dropped and the newest reach it.
TEST(ServerLimits, AChatFloodReachesAClientAtTheRateNewestKept) {
  TempDir dir;
  ServerConfig c;
  c.db_path = dir.file("server.db");
  c.exempt_loopback = true;
  c.chat_rate = {/*burst=*/5, /*per_second=*/2, /*backlog=*/5};
  RunningServer s(c);
  Client reader(s.port());
  reader.login("99999999");
  std::vector<std::unique_ptr<Client>> senders;
  for (int i = 0; i < 10; ++i) {
    senders.push_back(std::make_unique<Client>(s.port()));
    senders.back()->login(std::to_string(10000000 + i));
  }
  const auto start = std::chrono::steady_clock::now();
  int sent = 0;
  for (int round = 0; round < rules::kChatBurst; ++round) {
    for (auto& sender : senders) {
      const std::string text = "m" + std::to_string(sent++);
      sender->request("lt_send|" + text);
      // Its own copy: the server has taken the lines in this order.
      std::string own;
      do {
        own = sender->next_of("chat");
        ASSERT_FALSE(own.empty());
      } while (fields_of(own)[2] != text);
    }
  }
  const std::string last = "m" + std::to_string(sent - 1);
  std::vector<int> got;
  for (;;) {
    const std::string m = reader.next_of("chat", 20000);
    ASSERT_FALSE(m.empty()) << "the newest line never came; got " << got.size();
    const auto f = fields_of(m);
    got.push_back(std::stoi(f[2].substr(1)));
    if (f[2] == last) break;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // In the order sent, fewer than sent, and no more than the rate allows.
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_LT(static_cast<int>(got.size()), sent);
  EXPECT_LE(static_cast<double>(got.size()), c.chat_rate.burst + c.chat_rate.per_second * seconds);
  EXPECT_EQ(reader.next(300), "");  // nothing more was waiting
}

#ifdef XIUXIAN_SERVER_BIN
// The binary: started with --listen 127.0.0.1:0, it prints the bound port on stderr.
const std::string kClockStart = std::to_string(support::kTestClock);

class ServerProcess {
 public:
  // `max_files` > 0 caps the open files of the process (soft and hard); `extra` is one more
  // argument.
  ServerProcess(const std::string& db, const std::string& log, const char* level = "info",
                rlim_t max_files = 0, const char* extra = nullptr) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(log.c_str(), "w", stderr);
      if (max_files > 0) {
        const rlimit rl{max_files, max_files};
        ::setrlimit(RLIMIT_NOFILE, &rl);
      }
      ::execl(XIUXIAN_SERVER_BIN, XIUXIAN_SERVER_BIN, "--listen", "127.0.0.1:0", "--db", db.c_str(),
              "--fast", "--exempt-loopback", "--clock-start", kClockStart.c_str(), "--log-level",
              level, extra, static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      FILE* f = std::fopen(log.c_str(), "r");
      if (!f) continue;
      char line[512];
      while (std::fgets(line, sizeof line, f)) {
        unsigned p = 0;
        if (std::sscanf(line, "listening on 127.0.0.1:%u", &p) == 1)
          port_ = static_cast<std::uint16_t>(p);
      }
      std::fclose(f);
    }
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::uint16_t port() const { return port_; }
  // Sends the signal and returns the exit status (or -1).
  int signal_and_wait(int sig) {
    ::kill(pid_, sig);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// True when the texts appear in the log after byte `from`, in this order, within 10 s.
bool wait_for_log(const std::string& path, std::uintmax_t from, std::vector<std::string> texts) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream f(path);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t pos = from;
    bool found = true;
    for (const auto& t : texts) {
      pos = all.find(t, pos);
      if (pos == std::string::npos) {
        found = false;
        break;
      }
    }
    if (found) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string integrity(const std::string& db) {
  sqlite3* h = nullptr;
  std::string out = "open failed";
  if (sqlite3_open(db.c_str(), &h) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return out;
}

TEST(ServerBinary, SigtermSavesAndExitsCleanly) {
  TempDir dir;
  const std::string db = dir.file("server.db");
  ServerProcess p(db, dir.file("log1"));
  ASSERT_NE(p.port(), 0);
  {
    Client c(p.port());
    c.login("12345678");
    c.request("change_name|终");
    ASSERT_EQ(c.next_of("change_name"), "change_name|终");
    const int status = p.signal_and_wait(SIGTERM);  // at once: before the next timed save
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(integrity(db), "ok");
  ServerProcess q(db, dir.file("log2"));
  ASSERT_NE(q.port(), 0);
  Client c(q.port());
  EXPECT_EQ(fields_of(c.login("12345678"))[2], "终");
}

// A player's stored name and portrait, read straight from the file ("" when not stored).
std::pair<std::string, int> stored_name_and_portrait(const std::string& db,
                                                     const std::string& tapid) {
  std::pair<std::string, int> out{"", -1};
  sqlite3* h = nullptr;
  if (sqlite3_open(db.c_str(), &h) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT name, touxiang FROM players WHERE tapid = ?", -1, &st,
                           nullptr) == SQLITE_OK) {
      // Stored by its key, never as it is.
      const std::string key = AccountKey::load(account_key_path(db), false).of(tapid);
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) {
        out.first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out.second = sqlite3_column_int(st, 1);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return out;
}

// kill -9 while players rename themselves, change portraits and cultivate as fast as the server
// answers, 20 rounds: after each kill every acknowledged name and portrait is in the file (a
// change sent but not yet answered may or may not be).
TEST(ServerBinary, AKillLosesNothingAcknowledged) {
  constexpr int kRounds = 20;
  constexpr int kPlayers = 8;
  constexpr int kAcksPerRound = 150;  // answers seen over all players before the kill
  TempDir dir;
  const std::string db = dir.file("server.db");
  struct Acked {
    std::string name;  // the last name acknowledged; "" before the account is acknowledged
    std::string name_sent;
    int portrait = 0;  // a new account's
    int portrait_sent = -1;
  };
  std::vector<Acked> acked(kPlayers);
  int missing = 0;
  for (int round = 0; round < kRounds; ++round) {
    ServerProcess p(db, dir.file("log" + std::to_string(round)), "info", 0, "--threads=4");
    ASSERT_NE(p.port(), 0);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kPlayers; ++i) {
      clients.push_back(std::make_unique<Client>(p.port()));
      const auto f = fields_of(clients.back()->login("kill" + std::to_string(i)));
      ASSERT_GE(f.size(), 3u);
      acked[static_cast<std::size_t>(i)].name = f[2];
    }
    std::atomic<int> acks{0};
    std::atomic<int> stopped{0};
    std::vector<std::thread> load;
    for (int i = 0; i < kPlayers; ++i) {
      load.emplace_back([&, i] {
        Client& c = *clients[static_cast<std::size_t>(i)];
        Acked& a = acked[static_cast<std::size_t>(i)];
        for (int k = 0;; ++k) {
          std::string keyword = "xiulian";
          if (k % 3 == 0) {
            keyword = "change_name";
            a.name_sent = "r" + std::to_string(round) + "p" + std::to_string(i) + "k" +
                          std::to_string(k);
            c.request("change_name|" + a.name_sent);
          } else if (k % 3 == 1) {
            keyword = "touxiang_xz";
            a.portrait_sent = (k / 3 + round) % rules::kPortraitCount;
            c.request("touxiang_xz|" + std::to_string(a.portrait_sent));
          } else {
            c.request("xiulian|");
          }
          const auto f = fields_of(c.next_of(keyword, 10000));
          if (f.size() < 2) {  // killed
            ++stopped;
            return;
          }
          if (keyword == "change_name") a.name = f[1];
          if (keyword == "touxiang_xz") a.portrait = std::stoi(f[1]);
          ++acks;
        }
      });
    }
    while (acks < kAcksPerRound && stopped == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    p.signal_and_wait(SIGKILL);
    for (auto& t : load) t.join();
    ASSERT_EQ(integrity(db), "ok") << "round " << round;
    for (int i = 0; i < kPlayers; ++i) {
      const Acked& a = acked[static_cast<std::size_t>(i)];
      const auto [name, portrait] = stored_name_and_portrait(db, "kill" + std::to_string(i));
      const bool kept = (name == a.name || name == a.name_sent) &&
                        (portrait == a.portrait || portrait == a.portrait_sent);
      if (!kept) ++missing;
      EXPECT_TRUE(kept) << "round " << round << " player " << i << ": acknowledged " << a.name
                        << "/" << a.portrait << ", stored " << name << "/" << portrait;
    }
  }
  EXPECT_EQ(missing, 0);
}

// --test-battles: the heart-demon challenge starts a battle, and the log keeps its seed.
TEST(ServerBinary, TestBattlesFlag) {
  TempDir dir;
  const std::string log = dir.file("server.log");
  ServerProcess server(dir.file("server.db"), log, "info", 0, "--test-battles");
  ASSERT_NE(server.port(), 0);
  Client c(server.port());
  c.login("12345678");
  c.send("xinmobat||" + c.password + "|" + c.id);
  EXPECT_EQ(c.next_of("ss_a2"), "ss_a2|xmbat");
  EXPECT_TRUE(wait_for_log(log, 0, {"test battles on", "battle xmbat seed "}));
}

// Out of file descriptors, a failing accept backs off and says so once, not ten times a second;
// once descriptors are free again, players get in.
TEST(ServerBinary, AcceptFailuresBackOffAndAreLoggedSparingly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizer runtimes need descriptors of their own (UBSan probes memory through a pipe),
  // so with none left they report errors that are not there.
  GTEST_SKIP() << "not meaningful under sanitizers";
#endif
  TempDir dir;
  const std::string log = dir.file("log");
  ServerProcess p(dir.file("server.db"), log, "info", /*max_files=*/48);
  ASSERT_NE(p.port(), 0);
  std::vector<std::unique_ptr<Client>> flood;
  for (int i = 0; i < 80; ++i) flood.push_back(std::make_unique<Client>(p.port()));
  ASSERT_TRUE(wait_for_log(log, 0, {"accept failed"}));
  std::this_thread::sleep_for(std::chrono::seconds(2));  // many retries, all failing
  {
    std::ifstream f(log);
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t lines = 0;
    for (auto pos = all.find("accept failed"); pos != std::string::npos;
         pos = all.find("accept failed", pos + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << all;
  }
  flood.clear();
  Client c(p.port());
  EXPECT_EQ(fields_of(c.login("12345678", "login", 15000)).size(), 7u);
}

TEST(ServerBinary, HelpAndBadArguments) {
  auto run = [](const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(XIUXIAN_SERVER_BIN));
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(XIUXIAN_SERVER_BIN, argv.data());
      std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_EQ(run({"--bogus"}), 2);
  EXPECT_EQ(run({"--listen", "nonsense"}), 2);
  EXPECT_EQ(run({"--listen", "127.0.0.1:99999"}), 2);
  EXPECT_EQ(run({"--log-level", "loud"}), 2);
  for (const char* n : {"0", "257", "four", ""}) EXPECT_EQ(run({"--threads", n}), 2) << n;
}
#endif

}  // namespace
}  // namespace xxs

// The real client against the real server: login, cultivation cycles, chat with a second
// player, a restart of both on the same files, and a server that dies under a running client.
// The headless client's time moves only by console commands, so the server runs with --fast:
// cycles packed into fewer wall-clock seconds are still credited.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "data/formulas.h"
#include "e2e/binaries.h"
#include "server/server_test_util.h"
#include "store/store.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_certs.h"
#include "support/test_clock.h"
#include "support/test_store.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: sanitizer builds run many times slower. Nothing asserts on how long things take.

using support::read_file;

size_t count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t p = haystack.find(needle); p != std::string::npos;
       p = haystack.find(needle, p + needle.size()))
    ++n;
  return n;
}

// The session credential is 32 lower-case hex digits; no output may carry one.
bool holds_credential_like(const std::string& text) {
  size_t run = 0;
  for (char c : text) {
    run = (std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) ? run + 1 : 0;
    if (run == 32) return true;
  }
  return false;
}

using support::bound_port;

// Where the player stands: a level-up empties the points, so compare level first.
struct Progress {
  int level = 0;
  long long jy = 0;
  auto operator<=>(const Progress&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Progress& p) {
  return os << "level " << p.level << " jy " << p.jy;
}

class Server {
 public:
  Server(fs::path db, fs::path dir) : db_(std::move(db)), dir_(std::move(dir)) {}

  // Starts on `port` (0: any free one) and waits until it is bound.
  void start(int port = 0) {
    // One log file per run, so that a failing test shows the whole story.
    logs_.push_back(dir_ / ("server-" + std::to_string(logs_.size() + 1) + ".log"));
    proc_ = std::make_unique<support::Process>(
        kServer,
        support::on_test_clock(support::with_store(
            args_with({"--fast", "--exempt-loopback", "--listen",
                       "127.0.0.1:" + std::to_string(port), "--clock-offset",
                       std::to_string(clock_offset_s), "--seed",
                       std::to_string(seed + logs_.size())}),
            db_)),
        std::vector<std::string>{}, logs_.back().string());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while ((port_ = bound_port(read_file(logs_.back()))) == 0) {
      if (auto status = proc_->wait(0ms))
        throw std::runtime_error("server ended before listening (status " +
                                 std::to_string(*status) + "):\n" + log());
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("server never said where it listens");
      std::this_thread::sleep_for(10ms);
    }
    if (port != 0 && port_ != port) throw std::runtime_error("server bound another port");
    if (!extra_args.empty())
      tls_port_ = support::bound_port(read_file(logs_.back()), "listening with TLS on");
  }

  // Sends `sig` and returns the exit status.
  std::optional<int> stop(int sig) {
    ::kill(proc_->pid(), sig);
    auto status = proc_->wait(kPatience);
    proc_.reset();
    return status;
  }

  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  // Further arguments of the next start (the TLS listener).
  std::vector<std::string> extra_args;
  // The game clock of the next start runs this many seconds ahead of the test calendar.
  long long clock_offset_s = 0;
  // The game's rolls: the n-th start of the server rolls from seed + n, the same in every run.
  std::uint64_t seed = 0;
  // Everything the server has logged, over all its runs.
  std::string log() const {
    std::string all;
    for (const auto& f : logs_) all += read_file(f);
    return all;
  }

 private:
  fs::path db_, dir_;
  std::vector<fs::path> logs_;
  std::unique_ptr<support::Process> proc_;
  int port_ = 0;
  int tls_port_ = 0;

  std::vector<std::string> args_with(std::vector<std::string> args) const {
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    return args;
  }
};

class Client {
 public:
  // `run` names the stderr file, so that a second client leaves the first one's log in place.
  // `config`: further settings of the config file.
  Client(const support::TempDir& tmp, int port, int run = 1, const std::string& host = "127.0.0.1",
         const std::string& config = "")
      : stderr_file_(tmp / ("client-" + std::to_string(run) + ".err")) {
    std::ofstream(tmp / "config.yaml") << "contact: e2e\n" << config;
    proc_ = std::make_unique<support::Process>(
        kClient,
        support::client_on_test_clock({"--headless", "--server", host + ":" + std::to_string(port),
                                       "--data-dir", (tmp / "data").string(), "--config",
                                       (tmp / "config.yaml").string(), "--assets",
                                       std::string(XIUXIAN_SOURCE_DIR) + "/assets"}),
        support::client_env(), stderr_file_.string());
  }

  json cmd(const std::string& line) {
    auto out = proc_->request(line, kPatience);
    if (!out) throw std::runtime_error("no answer to '" + line + "'");
    json j = json::parse(*out, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("not JSON: " + *out);
    if (holds_credential_like(*out)) ADD_FAILURE() << "'" << line << "' answered a credential";
    return j;
  }
  json ok(const std::string& line) {
    json j = cmd(line);
    EXPECT_EQ(j.value("ok", false), true) << line << " -> " << j.dump();
    return j;
  }
  json state() { return cmd("state"); }
  // The locally made account identifier: kept in the store; `state` only says there is one.
  std::string tapid() {
    EXPECT_EQ(state()["globle"]["tapid_set"], true);
    return cmd("prefs")["texts"].value("tapid", "");
  }

  // Pumps until `done(state)` holds; false when it never does.
  template <class Pred>
  bool pump_until(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      if (done(state())) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      ok("pump 100");
    }
  }

  // From the entry scene to a logged-in main screen with the cultivation timer armed.
  void log_in() {
    ASSERT_EQ(cmd("scene")["scene"], "begin");
    ok("step 1");  // the entry scene hands over at once when no login service is configured
    ASSERT_EQ(cmd("scene")["scene"], "zhuye");
    ASSERT_TRUE(pump_until([](const json& s) {
      return s["globle"]["password_set"] == true && s["zhuye"]["xiu_send"] == true;
    })) << "no login reply";
  }

  static Progress progress(const json& s) {
    return {s["globle"]["level"].get<int>(), std::stoll(s["globle"]["jy"].get<std::string>())};
  }

  // Runs the timer up to the cultivation request and waits for its reply; returns the state.
  json cycle() {
    json s = state();
    EXPECT_EQ(s["zhuye"]["xiu_send"], true) << "timer not armed";
    const size_t lines = s["zhuye"]["list_str_lt"].size();
    const int left = 250 - static_cast<int>(s["zhuye"]["xiu_int"].get<double>());
    ok("step " + std::to_string(left));
    // The request is out and the bar stays full until a reply arms the timer again.
    s = state();
    EXPECT_EQ(s["zhuye"]["xiu_send"], false);
    EXPECT_EQ(cmd("get image:0")["fill"], 1.0);
    EXPECT_TRUE(pump_until([&](const json& st) {
      return st["zhuye"]["list_str_lt"].size() > lines && st["zhuye"]["xiu_send"] == true;
    })) << "no cycle reply";
    return state();
  }

  std::optional<int> quit() {
    EXPECT_EQ(cmd("quit")["ok"], true);
    return proc_->wait(kPatience);
  }

 private:
  fs::path stderr_file_;
  std::unique_ptr<support::Process> proc_;
};

struct PlayE2e : ::testing::Test {
  support::TempDir tmp;
  Server server{tmp / "s.db", tmp.path()};

  void SetUp() override { server.start(); }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "--- server log ---\n"
                << server.log() << "--- client stderr ---\n"
                << client_logs();
    }
  }

  // Neither side lets the credential out, and the server never logs the account identifier.
  void expect_no_secrets_in_logs(const std::string& tapid) {
    const std::string slog = server.log();
    EXPECT_FALSE(holds_credential_like(slog));
    EXPECT_EQ(slog.find(tapid), std::string::npos) << "the server logged the account identifier";
    EXPECT_FALSE(holds_credential_like(client_logs()));
  }

  std::string client_logs() const {
    std::string all;
    for (int run = 1; fs::exists(tmp / ("client-" + std::to_string(run) + ".err")); ++run)
      all += read_file(tmp / ("client-" + std::to_string(run) + ".err"));
    return all;
  }
};

TEST_F(PlayE2e, LogsInCultivatesTwiceAndShowsTheMainScreen) {
  Client client(tmp, server.port());
  client.log_in();
  if (HasFatalFailure()) return;

  json s = client.state();
  const json& g = s["globle"];
  const std::string tapid = client.tapid();
  EXPECT_TRUE(tapid.size() == 8 && tapid[0] != '0' &&
              tapid.find_first_not_of("0123456789") == std::string::npos)
      << tapid;
  EXPECT_FALSE(g.contains("tapid"));
  const std::string id = g["id"];
  EXPECT_EQ(g["username"], "修士" + id);
  EXPECT_EQ(g["level"], 1);
  EXPECT_EQ(g["jy"], "0");
  EXPECT_FALSE(g.contains("password"));
  EXPECT_EQ(s["zhuye"]["connected"], true);
  EXPECT_EQ(client.cmd("get text:0")["text"], "凡人一阶");
  EXPECT_EQ(client.cmd("get text:1")["text"], "修为:0/20");
  EXPECT_EQ(count(server.log(), "login player " + id + " (new account)"), 1u);

  // Two cycles: each adds a line to the shared log and moves the player on.
  Progress before = Client::progress(s);
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i));
    s = client.cycle();
    const Progress now = Client::progress(s);
    EXPECT_GT(now, before);
    before = now;
    EXPECT_LT(client.cmd("get image:0")["fill"].get<double>(), 1.0) << "bar did not restart";
  }
  const std::string log = client.cmd("get text:28")["text"];
  EXPECT_EQ(count(log, "修仙漫漫无归途"), 2u) << log;
  EXPECT_EQ(count(log, "\n"), 2u) << log;
  EXPECT_EQ(count(log, "修士" + id + ":"), 2u) << log;
  EXPECT_EQ(s["zhuye"]["list_str_lt"].size(), 2u);
  EXPECT_EQ(client.cmd("get text:30")["text"], "当前修炼速度:10修为/次");
  // The server had nothing to refuse or warn about.
  EXPECT_EQ(server.log().find("Z warn"), std::string::npos);
  EXPECT_EQ(server.log().find("Z error"), std::string::npos);
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";

  // The main screen as drawn offscreen: a PNG of the portrait canvas.
  const fs::path png = tmp / "main.png";
  json shot = client.cmd("screenshot " + png.string());
  EXPECT_EQ(shot["ok"], true) << shot.dump();
  const std::string bytes = read_file(png);
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  EXPECT_EQ(be32(16), 540u);
  EXPECT_EQ(be32(20), 960u);

  auto status = client.quit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  expect_no_secrets_in_logs(tapid);
  // At the default level the terminal carries no debug lines.
  EXPECT_EQ(client_logs().find("[debug]"), std::string::npos) << client_logs();
}

TEST_F(PlayE2e, RestartOfBothKeepsThePlayer) {
  json first;
  std::string first_tapid;
  {
    Client client(tmp, server.port());
    client.log_in();
    if (HasFatalFailure()) return;
    first = client.cycle();
    first_tapid = client.tapid();
    auto status = client.quit();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  auto status = server.stop(SIGTERM);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_NE(server.log().find("0 failed"), std::string::npos) << "shutdown did not save cleanly";

  server.start();
  Client client(tmp, server.port(), 2);
  client.log_in();
  if (HasFatalFailure()) return;
  json again = client.state();
  const std::string id = first["globle"]["id"];
  EXPECT_EQ(client.tapid(), first_tapid);
  EXPECT_EQ(again["globle"]["id"], id);
  EXPECT_EQ(again["globle"]["username"], first["globle"]["username"]);
  EXPECT_GE(Client::progress(again), Client::progress(first));
  // The second login found the account rather than making one.
  EXPECT_EQ(count(server.log(), "login player " + id + " (new account)"), 1u);
  EXPECT_EQ(count(server.log(), "login player " + id), 2u);
  status = client.quit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  expect_no_secrets_in_logs(first_tapid);
}

TEST_F(PlayE2e, ClientReconnectsToARestartedServerAndCyclesGoOn) {
  Client client(tmp, server.port());
  client.log_in();
  if (HasFatalFailure()) return;
  client.cycle();
  const int port = server.port();
  const std::string id = client.state()["globle"]["id"];

  // A crash: no save at exit, the connection simply drops.
  auto status = server.stop(SIGKILL);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status));
  // The receive thread notices on its own; no steps, so the timer does not reach its request
  // while nobody listens.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (client.state()["zhuye"]["connected"] == true) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "client never noticed the loss";
    std::this_thread::sleep_for(20ms);
  }

  server.start(port);
  // The controller rejoins by itself: a "login2" on a new connection, whose login reply arms
  // the timer again; nothing on screen calls it a fault.
  // "connected" turns true with the connection, before the login reply, and the timer's flag
  // is still set from before the crash: the server's own line says the login was taken.
  ASSERT_TRUE(client.pump_until([&](const json& st) {
    return st["zhuye"]["connected"] == true && st["zhuye"]["xiu_send"] == true &&
           count(server.log(), "login2 player " + id) > 0;
  })) << "no login reply after reconnecting\n" << server.log();
  EXPECT_EQ(count(server.log(), "login2 player " + id), 1u) << server.log();
  EXPECT_EQ(client.cmd("get name:connection_status/status")["text"], "");
  json s = client.state();
  const Progress at_reconnect = Client::progress(s);
  const size_t lines = s["zhuye"]["list_str_lt"].size();

  s = client.cycle();
  EXPECT_EQ(s["zhuye"]["list_str_lt"].size(), lines + 1);
  // The crash may have cost the server its last unsaved cycle, which the client's mirror still
  // shows, so the new cycle need not pass it.
  EXPECT_GE(Client::progress(s), at_reconnect);
  EXPECT_EQ(s["globle"]["id"], id);
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  const std::string tapid = client.tapid();
  status = client.quit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  expect_no_secrets_in_logs(tapid);
}

// Two clients on one data directory: the second says the directory is taken and never writes
// the store, so the account identifier survives both, and the next start uses it again.
TEST_F(PlayE2e, TwoClientsOnOneDataDirectoryKeepTheAccount) {
  Client first(tmp, server.port());
  first.log_in();
  if (HasFatalFailure()) return;
  const std::string tapid = first.tapid();
  const std::string store = read_file(tmp / "data" / "prefs.txt");
  ASSERT_NE(store.find(tapid), std::string::npos);
  {
    Client second(tmp, server.port(), 2);
    EXPECT_EQ(second.cmd("prefs")["texts"]["tapid"], tapid);
    second.ok("step 1");
    auto status = second.quit();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  EXPECT_NE(read_file(tmp / "client-2.err").find("another client is using"), std::string::npos)
      << read_file(tmp / "client-2.err");
  EXPECT_EQ(read_file(tmp / "data" / "prefs.txt"), store) << "the second client wrote the store";
  auto status = first.quit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  Client again(tmp, server.port(), 3);
  EXPECT_EQ(again.cmd("prefs")["texts"]["tapid"], tapid);
  EXPECT_EQ(read_file(tmp / "client-3.err").find("another client"), std::string::npos);
  again.quit();
}

// A port nobody listens on yet (free a moment ago; the server takes it later).
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(a.sin_port);
}

struct LateServerE2e : PlayE2e {
  void SetUp() override {}  // the client comes first
};

// Started before its server, and through a host name: the main screen comes up with the status
// line instead of the error panel, a tap is refused as offline, and once the server is up the
// client logs in with "login", so the whole login chain runs, and cultivation goes on.
TEST_F(LateServerE2e, ClientStartedBeforeItsServerLogsInWhenItComes) {
  const int port = free_port();
  Client client(tmp, port, 1, "localhost");
  ASSERT_EQ(client.cmd("scene")["scene"], "begin");
  client.ok("step 100");
  ASSERT_EQ(client.cmd("scene")["scene"], "zhuye");
  json s = client.state();
  EXPECT_EQ(s["zhuye"]["connected"], false);
  EXPECT_EQ(client.cmd("get name:connection_status/status")["text"], "正在连接服务器…");
  EXPECT_EQ(client.cmd("get name:connection_status")["effective_alpha"], 1) << "the strip shows";
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";

  client.ok("tap button2:17");  // the profile
  client.ok("type input:1 离线的名字");
  client.ok("tap button2:19");  // change the name: refused while offline
  EXPECT_EQ(client.cmd("get row:xinxi_list:0/text:1")["text"], "网络未连接,请稍后再试");

  server.start(port);
  ASSERT_TRUE(client.pump_until([](const json& st) {
    return st["globle"]["password_set"] == true && st["zhuye"]["xiu_send"] == true;
  })) << "never logged in";
  s = client.state();
  const std::string id = s["globle"]["id"];
  const std::string tapid = client.tapid();
  EXPECT_EQ(count(server.log(), "login player " + id + " (new account)"), 1u);
  EXPECT_EQ(count(server.log(), "login2"), 0u);
  EXPECT_EQ(server.log().find("离线的名字"), std::string::npos) << "an offline request was sent";
  EXPECT_EQ(client.cmd("get name:connection_status/status")["text"], "");
  const Progress before = Client::progress(s);
  s = client.cycle();
  EXPECT_GT(Client::progress(s), before);
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  auto status = client.quit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  expect_no_secrets_in_logs(tapid);
}

// Chat between the headless client and a second player on a raw connection: the broadcast shows
// in the client's inbound queue before a step takes it, and the sender gets its own copy.
// The server also listens with TLS, on a certificate for localhost that the test made.
struct TlsE2e : PlayE2e {
  void SetUp() override {
    const std::string cert =
        support::make_test_certificate({"localhost"}).write((tmp / "server.pem").string());
    server.extra_args = {"--tls-listen", "127.0.0.1:0", "--tls-cert",
                         cert,           "--tls-key",   cert + ".key"};
    server.start();
    ASSERT_NE(server.tls_port(), 0) << server.log();
  }
  std::string tls_config(const std::string& ca) const {
    return "server_tls: true\nserver_tls_ca: " + ca + "\n";
  }
};

TEST_F(TlsE2e, AWholeSessionPlaysOverAVerifiedCertificate) {
  const std::string pinned = (tmp / "server.pem").string();
  Client client(tmp, server.tls_port(), 1, "localhost", tls_config(pinned));
  client.log_in();
  if (HasFatalFailure()) return;
  const json s = client.state();
  EXPECT_EQ(s["zhuye"]["tls"], true);
  EXPECT_EQ(s["zhuye"]["status_line"], "");
  const Progress before = Client::progress(s);
  EXPECT_GT(Client::progress(client.cycle()), before);
  EXPECT_EQ(count(server.log(), "(new account)"), 1u);
  expect_no_secrets_in_logs(client.tapid());
  EXPECT_EQ(client.quit(), 0);
}

TEST_F(TlsE2e, ACertificateThatDoesNotVerifyShowsOnTheMainScreenAndNothingIsSent) {
  const std::string other =
      support::make_test_certificate({"localhost"}).write((tmp / "other.pem").string());
  Client client(tmp, server.tls_port(), 1, "localhost", tls_config(other));
  ASSERT_EQ(client.cmd("scene")["scene"], "begin");
  client.ok("step 1");
  ASSERT_TRUE(client.pump_until([](const json& st) { return st["zhuye"]["tls_refused"] == true; }))
      << "no refusal";
  const json s = client.state();
  EXPECT_EQ(s["zhuye"]["status_line"], "无法建立安全连接:服务器证书未通过验证,正在重试…");
  EXPECT_EQ(s["zhuye"]["connected"], false);
  EXPECT_EQ(s["globle"]["password_set"], false);
  // It keeps trying, as when the server is down, and no attempt gets past the handshake.
  ASSERT_TRUE(client.pump_until([&](const json&) {
    return count(server.log(), "TLS handshake failed") >= 2;
  })) << server.log();
  EXPECT_EQ(server.log().find("login player"), std::string::npos);
  EXPECT_EQ(client.quit(), 0);
}

TEST_F(PlayE2e, TwoPlayersChat) {
  Client client(tmp, server.port());
  client.log_in();
  if (HasFatalFailure()) return;
  const std::string tapid = client.tapid();

  constexpr int kWaitMs = 120000;
  const std::string peer_tapid = "e2e-chat-peer";
  xxs::test::Client peer(static_cast<std::uint16_t>(server.port()));
  const auto reply = xxs::test::fields_of(peer.login(peer_tapid, "login", kWaitMs));
  ASSERT_EQ(reply.size(), 7u);
  const std::string peer_name = reply[2];
  EXPECT_EQ(peer_name, "修士" + peer.id);
  EXPECT_NE(peer.id, client.state()["globle"]["id"]);

  const std::string chat = "chat|" + peer_name + "|道友请留步|1";
  peer.request("lt_send|道友请留步");
  EXPECT_EQ(peer.next_of("chat", kWaitMs), chat) << "no copy for the sender";

  auto queued = [&chat](const json& s) {
    for (const auto& m : s["zhuye"]["message"])
      if (m == chat) return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  bool arrived = false;
  while (!(arrived = queued(client.state())) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(arrived) << "the client never received the chat";

  // Taken off the queue like any message; nothing goes wrong on the client's side.
  ASSERT_TRUE(client.pump_until([&](const json& st) { return !queued(st); }));
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  EXPECT_EQ(server.log().find("Z warn"), std::string::npos);

  auto status = client.quit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  expect_no_secrets_in_logs(tapid);
  EXPECT_EQ(server.log().find(peer_tapid), std::string::npos);
}

// Two headless clients: chat both ways, a sect founded by one and joined by the other, both
// seeing the members, and leaving.
struct SocialE2e : PlayE2e {
  support::TempDir tmp2;
  // Pumps both clients until `done()` holds.
  template <class Pred>
  bool pump_both(Client& a, Client& b, Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a.ok("pump 50");
      b.ok("pump 50");
    }
    return true;
  }
  static std::string text_of(Client& c, const std::string& sel) {
    return c.cmd("get " + sel)["text"].get<std::string>();
  }
  static std::string last_chat(Client& c) {
    return c.state()["zhuye"]["list_str_lt2"].back()["nr"].get<std::string>();
  }
};

TEST_F(SocialE2e, TwoPlayersChatAndShareASect) {
  Client a(tmp, server.port());
  a.log_in();
  Client b(tmp2, server.port(), 2);
  b.log_in();
  if (HasFatalFailure()) return;
  const std::string name_a = a.state()["globle"]["username"];
  const std::string name_b = b.state()["globle"]["username"];
  const std::string tapid_a = a.tapid();

  // Chat both ways: each line reaches the log and the last row of both.
  a.ok("tap name:menu/social");
  a.ok("tap name:menu_social/box/grid/chat_button");
  b.ok("tap name:menu/social");
  b.ok("tap name:menu_social/box/grid/chat_button");
  a.ok("type input:0 乙道友好");
  a.ok("tap button:50");
  ASSERT_TRUE(
      pump_both(a, b, [&] { return last_chat(a) == "乙道友好" && last_chat(b) == "乙道友好"; }));
  b.ok("type input:0 <color=red>甲道友好");
  b.ok("tap button:50");
  ASSERT_TRUE(pump_both(a, b, [&] {
    return last_chat(a).find("甲道友好") != std::string::npos &&
           last_chat(b).find("甲道友好") != std::string::npos;
  }));
  for (Client* c : {&a, &b}) {
    EXPECT_EQ(text_of(*c, "row:list_button_lt:13/text:1"), "乙道友好");
    EXPECT_EQ(text_of(*c, "row:list_button_lt:14/text:0"), "【凡人一阶】 " + name_b);
    const std::string log = text_of(*c, "text:28");
    EXPECT_NE(log.find(name_a + ":</color><color=white>乙道友好"), std::string::npos) << log;
    EXPECT_EQ(log.find("<color=red>"), std::string::npos) << log;  // never mark-up
  }
  a.ok("tap name:chat_panel");
  b.ok("tap name:chat_panel");

  // A founds the sect; B finds it in the list and joins.
  a.ok("tap name:menu/social");
  a.ok("tap button:30");
  a.ok("tap button:37");
  a.ok("type input:5 青云宗");
  a.ok("tap button:40");
  ASSERT_TRUE(
      pump_both(a, b, [&] { return text_of(a, "text:27").find("青云宗") != std::string::npos; }));
  b.ok("tap name:menu/social");
  b.ok("tap button:30");
  ASSERT_TRUE(pump_both(a, b, [&] { return b.state()["zhuye"]["xm_id"][0] != "-1"; }));
  EXPECT_EQ(text_of(b, "button:33/text:0"), "  ①  青云宗");
  b.ok("tap button:33");
  b.ok("tap button2:12");
  ASSERT_TRUE(
      pump_both(a, b, [&] { return text_of(b, "text:27").find("青云宗") != std::string::npos; }));
  for (Client* c : {&a, &b}) {
    c->ok("tap button:46");
    ASSERT_TRUE(pump_both(
        a, b, [&] { return text_of(*c, "row:list_Image_lmcy:1/text:1") == "成员:" + name_b; }));
    EXPECT_EQ(text_of(*c, "row:list_Image_lmcy:0/text:1"), "盟主:" + name_a);
    EXPECT_EQ(text_of(*c, "text:60"), "成员:2/20");
  }
  // B leaves through the dialog; A's next look shows A alone.
  b.ok("tap button2:84");
  b.ok("tap button:9");
  ASSERT_TRUE(pump_both(a, b, [&] { return b.cmd("get button:31")["alpha"] == 0; }));
  a.ok("tap button:47");
  a.ok("tap button:46");
  ASSERT_TRUE(pump_both(a, b, [&] { return text_of(a, "text:60") == "成员:1/20"; }));
  EXPECT_EQ(a.cmd("get row:list_Image_lmcy:1")["effective_alpha"], 0);

  for (Client* c : {&a, &b}) {
    EXPECT_EQ(c->cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
    auto status = c->quit();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  expect_no_secrets_in_logs(tapid_a);
}

// A claim pays once, a second tap before its reply claims nothing more; the realm ranking lists
// both players, the one further on first.
TEST_F(SocialE2e, MailPaysOnceAndTheRealmRankingOrdersBothPlayers) {
  Client a(tmp, server.port());
  a.log_in();
  Client b(tmp2, server.port(), 2);
  b.log_in();
  if (HasFatalFailure()) return;
  // The message lines A was shown, in the order the pool made them.
  auto notices = [](Client& c) {
    std::vector<std::string> out;
    for (int k = 0;; ++k) {
      json j = c.cmd("get row:xinxi_list:" + std::to_string(k) + "/text:1");
      if (!j.contains("text")) return out;
      out.push_back(j["text"]);
    }
  };
  a.ok("tap name:menu/social");
  a.ok("tap button2:25");
  ASSERT_TRUE(a.pump_until([](const json& s) { return !s["zhuye"]["list_youjian_id"].empty(); }));
  a.ok("tap button2:27");
  a.ok("tap button2:27");  // before the reply: the only mail is claimed already
  ASSERT_TRUE(a.pump_until([&](const json& s) { return s["zhuye"]["list_youjian_id"].empty(); }));
  a.ok("pump 300");
  EXPECT_EQ(notices(a), (std::vector<std::string>{"邮件领取成功."}));
  // Listed again, the box is empty: the welcome mail was paid and removed.
  a.ok("tap button2:26");
  a.ok("tap name:menu/social");
  a.ok("tap button2:25");
  a.ok("pump 300");
  EXPECT_EQ(a.cmd("get row:list_Image_youjian:0")["effective_alpha"], 0);
  a.ok("tap button2:26");

  b.cycle();  // B moves ahead of A
  const std::string name_a = a.state()["globle"]["username"];
  const std::string name_b = b.state()["globle"]["username"];
  a.ok("tap name:menu/social");
  a.ok("tap button2:5");
  ASSERT_TRUE(a.pump_until([](const json& s) { return s["zhuye"]["list_paihang"].size() >= 2; }));
  const json ranks = a.state()["zhuye"]["list_paihang"];
  EXPECT_EQ(ranks[0]["name"], name_b);
  EXPECT_EQ(ranks[1]["name"], name_a);
  EXPECT_EQ(a.cmd("get row:list_Image_paihang:1/text:1")["text"], name_a);
  EXPECT_EQ(a.cmd("get row:list_Image_paihang:0/text:2")["text"], "凡人一阶");
  for (Client* c : {&a, &b}) {
    auto status = c->quit();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

// Companions: the first is met from the start; a talk raises the intimacy, and a stranger
// answers that she does not know the player.
TEST_F(SocialE2e, TalkingToACompanion) {
  Client a(tmp, server.port());
  a.log_in();
  if (HasFatalFailure()) return;
  a.ok("tap name:menu/social");
  a.ok("tap button2:68");
  ASSERT_TRUE(a.pump_until([](const json& s) { return !s["zhuye"]["list_xianlv_all"].empty(); }));
  EXPECT_EQ(a.state()["zhuye"]["list_xianlv_all"], json::array({0}));
  a.ok("tap row:list_Image_daolv:0/button:0");
  ASSERT_TRUE(
      a.pump_until([&](const json&) { return a.cmd("get text:72")["text"] == "亲密度:0"; }));
  a.ok("tap button2:75");
  ASSERT_TRUE(
      a.pump_until([&](const json&) { return a.cmd("get text:72")["text"] == "亲密度:10"; }));
  EXPECT_NE(a.cmd("get text:71")["text"].get<std::string>().find("亲密度+10"), std::string::npos);
  a.ok("tap button2:71");
  a.ok("tap row:list_Image_daolv:1/button:0");  // companion 1: not met yet
  a.ok("pump 300");
  a.ok("tap button2:75");
  ASSERT_TRUE(a.pump_until([&](const json&) {
    return a.cmd("get text:71")["text"].get<std::string>().find("素不相识") != std::string::npos;
  }));
  EXPECT_EQ(a.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  auto status = a.quit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// Two players fill a demon-boss room: each sees the other in it, the owner's level reaches
// both, and the fight the second one starts plays on both boards.
TEST_F(SocialE2e, TwoPlayersFillABossRoomAndBothSeeTheFight) {
  Client a(tmp, server.port());
  a.log_in();
  Client b(tmp2, server.port(), 2);
  b.log_in();
  if (HasFatalFailure()) return;
  const std::string name_a = a.state()["globle"]["username"];
  const std::string name_b = b.state()["globle"]["username"];
  a.ok("tap name:menu/adventures");
  a.ok("tap button2:41");
  ASSERT_TRUE(pump_both(a, b, [&] { return a.cmd("get image:30")["alpha"] == 1; }));
  a.ok("tap button2:43");
  ASSERT_TRUE(pump_both(a, b, [&] { return text_of(a, "image:33/text:0") == name_a; }));
  EXPECT_EQ(a.cmd("get image:31")["alpha"], 1);
  EXPECT_EQ(text_of(a, "image:34/text:0"), "空");
  b.ok("tap name:menu/adventures");
  b.ok("tap button2:41");
  ASSERT_TRUE(pump_both(a, b, [&] {
    return b.cmd("get row:list_Image_mjrooms:0/text:1").value("text", "") == name_a + "的房间";
  }));
  EXPECT_EQ(b.cmd("screenshot " + (tmp / "boss_rooms.png").string())["ok"], true);
  b.ok("tap row:list_Image_mjrooms:0/button:0");
  ASSERT_TRUE(pump_both(a, b, [&] {
    return text_of(a, "image:34/text:0") == name_b && text_of(b, "image:34/text:0") == name_b;
  }));
  EXPECT_EQ(text_of(b, "image:33/text:0"), name_a);
  EXPECT_EQ(b.cmd("get image:33")["sprite"], "juese01");
  // The owner sets level 23 on the sliders; both rooms show it, confirmed.
  a.ok("scroll scrollbar:5 0.25");
  a.ok("scroll scrollbar:6 0.34");
  EXPECT_EQ(text_of(a, "text:63"), "魔界Boss Lv23");
  a.ok("tap button2:46");
  ASSERT_TRUE(pump_both(a, b, [&] {
    return b.state()["zhuye"]["mojieBoss_level"] == 23 && text_of(b, "text:63") == "魔界Boss Lv23";
  }));
  EXPECT_EQ(a.cmd("screenshot " + (tmp / "boss_room.png").string())["ok"], true);
  b.ok("tap button2:45");
  ASSERT_TRUE(pump_both(a, b, [&] {
    for (Client* c : {&a, &b}) {
      const json s = c->state();
      if (s["globle"]["bat_sty"] != "mojiebat" || s["globle"]["ss_bat_juese"].size() != 3u)
        return false;
    }
    return true;
  }));
  for (Client* c : {&a, &b}) {
    EXPECT_EQ(c->cmd("get image:4")["alpha"], 1) << "the battle panel opened";
    const json roster = c->state()["globle"]["ss_bat_juese"];
    EXPECT_EQ(roster[0]["name"], name_b);  // the one who asked leads
    EXPECT_EQ(roster[1]["name"], name_a);
    EXPECT_EQ(roster[2]["name"], "魔界Boss");
    EXPECT_EQ(c->cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  }
  for (Client* c : {&a, &b}) {
    auto status = c->quit();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

// An arena match between two players of close points moves both players' points, and the
// points ranking shows it.
TEST_F(SocialE2e, AnArenaMatchChangesBothPlayersPointsInTheRanking) {
  {
    Client a(tmp, server.port());
    a.log_in();
    Client b(tmp2, server.port(), 2);
    b.log_in();
    if (HasFatalFailure()) return;
    ASSERT_EQ(WEXITSTATUS(*a.quit()), 0);
    ASSERT_EQ(WEXITSTATUS(*b.quit()), 0);
  }
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  {
    const auto spec = support::store_for(tmp / "s.db");
    xxs::Store store(spec.db, spec.zone, spec.key);
    auto all = store.load_all();
    ASSERT_EQ(all.size(), 2u);
    std::vector<xxs::PlayerSave> saves;
    for (auto& p : all) {
      p.social.points = 100;
      saves.push_back({p, xxs::kDirtyAll});
    }
    store.save(saves);
  }
  server.start();
  Client a(tmp, server.port(), 3);
  a.log_in();
  Client b(tmp2, server.port(), 4);
  b.log_in();
  if (HasFatalFailure()) return;
  const std::string name_a = a.state()["globle"]["username"];
  const std::string name_b = b.state()["globle"]["username"];
  a.ok("tap name:menu/adventures");
  a.ok("tap button2:14");
  ASSERT_TRUE(pump_both(a, b, [&] { return text_of(a, "text:61") == "剩余战斗次数:5"; }));
  EXPECT_EQ(a.cmd("screenshot " + (tmp / "arena.png").string())["ok"], true);
  a.ok("tap button2:16");
  ASSERT_TRUE(pump_both(a, b, [&] { return a.state()["globle"]["bat_sty"] == "jjcbat"; }));
  EXPECT_EQ(a.cmd("get button2:15")["alpha"], 0) << "the battle closed the arena";
  // The points are settled with the fight: the ranking shows them at once.
  a.ok("tap name:menu/social");
  a.ok("tap button2:5");
  a.ok("tap button2:24");
  ASSERT_TRUE(pump_both(
      a, b, [&] { return text_of(a, "row:list_Image_paihang:1/text:2").rfind("积分:", 0) == 0; }));
  const std::string first = text_of(a, "row:list_Image_paihang:0/text:1");
  EXPECT_TRUE(first == name_a || first == name_b) << first;
  EXPECT_EQ(text_of(a, "row:list_Image_paihang:0/text:2"), "积分:120");
  EXPECT_EQ(text_of(a, "row:list_Image_paihang:1/text:1"), first == name_a ? name_b : name_a);
  EXPECT_EQ(text_of(a, "row:list_Image_paihang:1/text:2"), "积分:90");
  a.ok("tap button2:6");
  a.ok("tap name:menu/adventures");
  a.ok("tap button2:14");
  ASSERT_TRUE(pump_both(a, b, [&] { return text_of(a, "text:61") == "剩余战斗次数:4"; }));
  for (Client* c : {&a, &b}) {
    EXPECT_EQ(c->cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
    auto status = c->quit();
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

}  // namespace

// The bag, equipment, skills and skins of a real player, through the console.
namespace items {

// Changes the one player of a stopped server's database.
void seed(const fs::path& db, const std::function<void(xxs::PlayerData&)>& change) {
  const auto spec = support::store_for(db);
  xxs::Store store(spec.db, spec.zone, spec.key);
  auto all = store.load_all();
  ASSERT_EQ(all.size(), 1u);
  change(all[0]);
  store.save({{all[0], xxs::kDirtyAll}});
}

// Position of the first stack of kind wid (and level) in the client's list, or -1.
int stack_at(const json& s, int wid, int level) {
  const json& list = s["zhuye"]["list_wupin"];
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]["wid"] == wid && list[i]["level"] == level) return static_cast<int>(i);
  return -1;
}
int count_of(const json& s, int wid, int level) {
  const int i = stack_at(s, wid, level);
  return i < 0 ? 0 : s["zhuye"]["list_wupin"][static_cast<size_t>(i)]["count"].get<int>();
}

std::string text_of(Client& c, const std::string& sel) {
  return c.cmd("get " + sel).value("text", std::string("<none>"));
}

// The texts of the message lines on screen or gone, in order.
std::string notices(Client& c) {
  std::string all;
  for (int k = 0;; ++k) {
    json j = c.cmd("get row:xinxi_list:" + std::to_string(k) + "/text:1");
    if (j.contains("error")) return all;
    all += j.value("text", std::string()) + "\n";
  }
}

}  // namespace items

TEST_F(PlayE2e, LoginChainEndsWithTheQuestAndTheOfflineGains) {
  Client client(tmp, server.port());
  client.log_in();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(client.pump_until([&](const json&) {
    return client.cmd("get text:53")["text"].get<std::string>().rfind("离线时间:", 0) == 0;
  })) << "the offline-gains summary never came";
  // A brand-new player gained nothing offline: no dialog to close.
  EXPECT_EQ(client.cmd("get button2:13")["effective_alpha"], 0);
  const json s = client.state();
  // getwupin, then the equipment, skills and skins the chain asked for.
  EXPECT_FALSE(s["zhuye"]["list_wupin"].empty());
  EXPECT_EQ(client.cmd("get text:24")["text"],
            std::to_string(items::count_of(s, 0, 0)));  // the header's spirit stones
  EXPECT_EQ(client.cmd("get text:25")["text"], std::to_string(items::count_of(s, 1, 0)));
  const std::string quest = client.cmd("get text:49")["text"];
  EXPECT_NE(quest.find(" 进度:"), std::string::npos) << quest;
  EXPECT_EQ(client.cmd("get button2:9/text:0")["text"], quest);
  EXPECT_FALSE(client.cmd("get text:50")["text"].get<std::string>().empty());
  EXPECT_EQ(client.cmd("get text:54")["text"].get<std::string>().rfind("X", 0), 0u);
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  const std::string tapid = client.tapid();
  auto status = client.quit();
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  expect_no_secrets_in_logs(tapid);
}

// Sign-in pays once a day, a boost refresh the player cannot pay changes nothing, the spirit
// pool rises for the 玄冰石 of the sign-in, and the next day (on the server's clock) the
// sign-in pays again and the refresh goes through.
TEST_F(PlayE2e, SignInBoostRefreshAndTheSpiritPoolOverTwoDays) {
  using items::count_of;
  using items::text_of;
  {
    Client first(tmp, server.port());
    first.log_in();
    if (HasFatalFailure()) return;
    ASSERT_EQ(WEXITSTATUS(*first.quit()), 0);
  }
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  // A worn treasure of level 25 (three boost slots) and 1,000 spirit stones.
  items::seed(tmp / "s.db", [](xxs::PlayerData& p) {
    p.items = {{p.next_item_id++, 0, 1000, 0}};
    p.treasures = {xxs::Treasure{p.next_item_id++, "青锋", 1, 25, {1, 2, 3, 1}, {}}};
  });
  if (HasFatalFailure()) return;
  server.start();
  int run = 2;
  auto client = std::make_unique<Client>(tmp, server.port(), run);
  client->log_in();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(client->pump_until([](const json& st) {
    return count_of(st, 0, 0) == 1000 && st["zhuye"]["fabao_level"] == 25;
  }));

  // Signing in twice on one day pays once.
  client->ok("tap name:menu/cultivation");
  client->ok("tap button:96");
  ASSERT_TRUE(client->pump_until(
      [](const json& st) { return count_of(st, 0, 0) == 3000 && count_of(st, 11, 0) == 15; }));
  client->ok("tap name:menu/cultivation");
  client->ok("tap button:96");
  client->ok("pump 300");
  EXPECT_EQ(count_of(client->state(), 0, 0), 3000);
  EXPECT_EQ(count_of(client->state(), 11, 0), 15);
  // Both notices, the second maybe after waiting its turn behind the first.
  EXPECT_TRUE(client->pump_until([&](const json&) {
    const std::string said = items::notices(*client);
    return said.find("签到成功！") != std::string::npos &&
           said.find("今日已签到,明日再来") != std::string::npos;
  })) << items::notices(*client);

  // Three boost slots; a refresh with 3,000 stones is refused and changes nothing.
  client->ok("tap name:menu/cultivation");
  client->ok("tap button2:63");
  ASSERT_TRUE(client->pump_until(
      [](const json& st) { return st["zhuye"]["list_Image_zengyi"].size() == 3; }));
  EXPECT_EQ(text_of(*client, "row:list_Image_zengyi:2/text:0"), "请刷新来增加灵气获得");
  client->ok("tap row:list_Image_zengyi:2");
  EXPECT_EQ(text_of(*client, "text:6"), "刷新增益");
  client->ok("tap button:9");
  client->ok("pump 300");
  EXPECT_TRUE(client->pump_until([&](const json&) {
    return items::notices(*client).find("灵石不足") != std::string::npos;
  })) << items::notices(*client);
  EXPECT_EQ(count_of(client->state(), 0, 0), 3000);
  EXPECT_EQ(text_of(*client, "row:list_Image_zengyi:2/text:0"), "请刷新来增加灵气获得");
  client->ok("screenshot " + (tmp / "boosts.png").string());
  client->ok("tap button2:64");

  // The spirit pool: level 0 costs the 15 玄冰石 of the sign-in.
  client->ok("tap name:menu/cultivation");
  client->ok("tap button2:80");
  ASSERT_TRUE(client->pump_until(
      [&](const json&) { return text_of(*client, "image:45/text:0") == "15/15"; }));
  EXPECT_EQ(text_of(*client, "image:44/text:0"), "等级: 0级");
  EXPECT_EQ(text_of(*client, "image:44/text:1"), "掉落灵石玄铁加成:  0%");
  client->ok("tap button2:82");
  ASSERT_TRUE(client->pump_until(
      [&](const json&) { return text_of(*client, "image:44/text:0") == "等级: 1级"; }));
  EXPECT_EQ(text_of(*client, "image:44/text:2"), "下一级掉落加成: 20%");
  EXPECT_EQ(text_of(*client, "image:45/text:0"), "30/0");
  EXPECT_EQ(count_of(client->state(), 11, 0), 0);
  client->ok("screenshot " + (tmp / "spirit_pool.png").string());
  client->ok("tap button2:81");
  ASSERT_EQ(WEXITSTATUS(*client->quit()), 0);

  // A day later on the server's clock: the sign-in pays again, and 5,000 stones buy a boost.
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  server.clock_offset_s = 86400;
  server.start();
  client = std::make_unique<Client>(tmp, server.port(), ++run);
  client->log_in();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(client->pump_until([](const json& st) {
    return count_of(st, 0, 0) == 3000 && st["zhuye"]["fabao_level"] == 25;
  }));
  client->ok("tap name:menu/cultivation");
  client->ok("tap button:96");
  ASSERT_TRUE(client->pump_until([](const json& st) { return count_of(st, 0, 0) == 5000; }));
  client->ok("tap name:menu/cultivation");
  client->ok("tap button2:63");
  ASSERT_TRUE(client->pump_until(
      [](const json& st) { return st["zhuye"]["list_Image_zengyi"].size() == 3; }));
  client->ok("tap row:list_Image_zengyi:2");
  client->ok("tap button:9");
  ASSERT_TRUE(client->pump_until([&](const json& st) {
    // The notice may wait its turn behind a line still rising.
    return count_of(st, 0, 0) == 0 &&
           text_of(*client, "row:list_Image_zengyi:2/text:0").rfind("[", 0) == 0 &&
           items::notices(*client).find("刷新成功") != std::string::npos;
  })) << text_of(*client, "row:list_Image_zengyi:2/text:0")
      << items::notices(*client);
  EXPECT_EQ(client->cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  client->ok("screenshot " + (tmp / "boosts2.png").string());
  client->ok("tap button2:64");
  // The search box, for a look.
  client->ok("tap name:menu/adventures");
  client->ok("tap name:menu_adventures/box/grid/search_button");
  client->ok("type input:4 无此人");
  client->ok("tap button2:85");
  client->ok("pump 300");
  EXPECT_TRUE(client->pump_until([&](const json&) {
    return items::notices(*client).find("未找到此道友的仙府") != std::string::npos;
  })) << items::notices(*client);
  client->ok("screenshot " + (tmp / "search.png").string());
  const std::string tapid = client->tapid();
  ASSERT_EQ(WEXITSTATUS(*client->quit()), 0);
  expect_no_secrets_in_logs(tapid);
}

TEST_F(PlayE2e, ForgeReforgeWearSellUpgradeSkillsAndDevourASkin) {
  using items::text_of;
  // A first login makes the account; the stopped server's database then gets what the test
  // spends: two sword blueprints of tier 2, one of tier 17, black iron for two pieces and one
  // skill level, spirit stones, skin material and six skills.
  {
    Client first(tmp, server.port());
    first.log_in();
    if (HasFatalFailure()) return;
    ASSERT_EQ(WEXITSTATUS(*first.quit()), 0);
  }
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  items::seed(tmp / "s.db", [](xxs::PlayerData& p) {
    p.items.clear();
    p.items.push_back({p.next_item_id++, 0, 100000, 0});
    p.items.push_back({p.next_item_id++, 1, 900, 0});
    p.items.push_back({p.next_item_id++, 3, 2, 2});
    p.items.push_back({p.next_item_id++, 3, 1, 17});
    p.items.push_back({p.next_item_id++, 10, 1000, 0});
    p.equipment.clear();
    p.skins.clear();
    p.skills.clear();
    for (int jid = 0; jid < 6; ++jid) p.skills.push_back({jid, 1, 1, 0});
  });
  if (HasFatalFailure()) return;
  server.start();
  Client client(tmp, server.port(), 2);
  client.log_in();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(client.pump_until([](const json& st) {
    return st["zhuye"]["list_pifu"].is_array() && st["globle"]["list_jineng"].size() == 6;
  }));
  json s = client.state();
  const std::string tapid = client.tapid();
  auto settle = [&] { client.ok("pump 300"); };

  // Forge two pieces from the tier-2 blueprints: bag, the blueprint's slot, forge, OK.
  client.ok("tap name:menu/items");
  client.ok("tap button:2");
  for (int n = 0; n < 2; ++n) {
    s = client.state();
    const int slot = items::stack_at(s, 3, 2);
    ASSERT_GE(slot, 0);
    client.ok("tap row:list_button:" + std::to_string(slot));
    client.ok("tap button:7");
    EXPECT_EQ(text_of(client, "text:6"), "锻造装备 X 1");
    EXPECT_EQ(text_of(client, "text:8"), "锻造此数量装备会消耗玄铁:200");
    client.ok("tap button:9");
    settle();
  }
  s = client.state();
  ASSERT_EQ(s["zhuye"]["list_wuqi"].size(), 2u);
  EXPECT_EQ(items::count_of(s, 1, 0), 500);
  EXPECT_EQ(items::stack_at(s, 3, 2), -1) << "both blueprints spent";
  EXPECT_EQ(client.cmd("get text:25")["text"], "500");

  // Open the first piece, lock its first two attributes and reforge.
  client.ok("tap button:12");
  EXPECT_EQ(text_of(client, "row:list_button:0/text:0"), "剑*练气");
  client.ok("tap row:list_button:0");
  settle();
  const std::string rage = text_of(client, "text:11"), health = text_of(client, "text:12");
  EXPECT_EQ(text_of(client, "text:20"), "当前洗练消耗灵石:200");
  client.ok("tap button:17");
  client.ok("tap button:18");
  settle();
  EXPECT_EQ(client.cmd("get button:17")["sprite"], "lock");
  EXPECT_EQ(client.cmd("get button:18")["sprite"], "lock");
  EXPECT_EQ(text_of(client, "text:20"), "当前洗练消耗灵石:600");
  for (int n = 0; n < 3; ++n) {
    client.ok("tap button:14");
    settle();
    EXPECT_EQ(text_of(client, "text:11"), rage) << "a locked attribute changed";
    EXPECT_EQ(text_of(client, "text:12"), health) << "a locked attribute changed";
  }
  EXPECT_EQ(items::count_of(client.state(), 0, 0), 100000 - 3 * 600);
  // Wear it: the detail closes and the tab marks it.
  client.ok("tap button:15");
  settle();
  EXPECT_EQ(text_of(client, "row:list_button:0/text:2"), "戴");
  EXPECT_EQ(client.cmd("get button:16")["effective_alpha"], 0);
  // Sell the other one.
  client.ok("tap row:list_button:1");
  settle();
  client.ok("tap button:13");
  EXPECT_EQ(text_of(client, "text:8"), "出售武器可以获得灵石:400个");
  client.ok("tap button:9");
  settle();
  s = client.state();
  ASSERT_EQ(s["zhuye"]["list_wuqi"].size(), 1u);
  EXPECT_EQ(s["zhuye"]["list_wuqi"][0]["shiyong"], 1);
  EXPECT_EQ(text_of(client, "row:list_button:1/text:0"), "");
  const int stones_after_sale = items::count_of(s, 0, 0);
  EXPECT_EQ(stones_after_sale, 100000 - 1800 + 400);
  client.ok("tap button:3");

  // A forge the black iron does not cover is refused with the server's notice.
  client.ok("tap name:menu/items");
  client.ok("tap button:2");
  const int tier17 = items::stack_at(s, 3, 17);
  ASSERT_GE(tier17, 0);
  client.ok("tap row:list_button:" + std::to_string(tier17));
  client.ok("tap button:7");
  client.ok("tap button:9");
  settle();
  EXPECT_TRUE(client.pump_until([&](const json&) {
    return items::notices(client).find("玄铁不足") != std::string::npos;
  })) << items::notices(client);
  s = client.state();
  EXPECT_EQ(s["zhuye"]["list_wuqi"].size(), 1u);
  EXPECT_EQ(items::count_of(s, 3, 17), 1);
  EXPECT_EQ(items::count_of(s, 1, 0), 500);
  client.ok("tap button:3");

  // Skills: upgrade the first, mark five for use.
  client.ok("tap name:menu/items");
  client.ok("tap button:61");
  ASSERT_EQ(text_of(client, "row:list_Image_jineng:0/text:4"), "神罚 Lv1");
  client.ok("tap row:list_Image_jineng:0/button:1");
  settle();
  EXPECT_EQ(text_of(client, "row:list_Image_jineng:0/text:4"), "神罚 Lv2");
  EXPECT_EQ(text_of(client, "row:list_Image_jineng:0/text:3"), "1000玄铁");
  EXPECT_EQ(client.cmd("get text:25")["text"], "0");
  for (int i = 0; i < 5; ++i)
    client.ok("tap row:list_Image_jineng:" + std::to_string(i) + "/button:0");
  settle();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(text_of(client, "row:list_Image_jineng:" + std::to_string(i) + "/text:1"), "卸下")
        << i;
  EXPECT_EQ(text_of(client, "row:list_Image_jineng:5/text:1"), "使用");
  // Not enough black iron for the next level: refused, nothing changes.
  client.ok("tap row:list_Image_jineng:0/button:1");
  settle();
  EXPECT_EQ(text_of(client, "row:list_Image_jineng:0/text:4"), "神罚 Lv2");
  client.ok("tap button:62");

  // Skins: forge two from the material (quantity 2 on the slider), then devour one.
  client.ok("tap name:menu/items");
  client.ok("tap button:2");
  s = client.state();
  const int material = items::stack_at(s, 10, 0);
  ASSERT_GE(material, 0);
  client.ok("tap row:list_button:" + std::to_string(material));
  client.ok("scroll scrollbar:0 0.0025");
  EXPECT_EQ(text_of(client, "text:5"), "选择数量:2");
  client.ok("tap button:6");
  EXPECT_EQ(text_of(client, "text:6"), "打造皮肤");
  client.ok("tap button:9");
  settle();
  client.ok("tap button:3");
  ASSERT_EQ(client.state()["zhuye"]["list_pifu"].size(), 2u);
  client.ok("tap name:menu/items");
  client.ok("tap name:menu_items/box/grid/skins_button");
  client.ok("tap row:list_Button_pifu:0");
  settle();
  EXPECT_EQ(client.cmd("get button2:29")["effective_alpha"], 1);
  EXPECT_EQ(text_of(client, "image:29/text:2"), "1");
  client.ok("tap button2:35");
  client.ok("tap row:list_Image_tunshiXz:0/button:0");
  settle();
  s = client.state();
  ASSERT_EQ(s["zhuye"]["list_pifu"].size(), 1u);
  EXPECT_EQ(text_of(client, "image:29/text:2"), "2");
  EXPECT_TRUE(client.pump_until([&](const json&) {
    return items::notices(client).find("成功继承") != std::string::npos;
  })) << items::notices(client);
  const json skin = s["zhuye"]["list_pifu"][0];
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  ASSERT_EQ(WEXITSTATUS(*client.quit()), 0);

  // After a restart of both, everything is still there.
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  server.start();
  Client again(tmp, server.port(), 3);
  again.log_in();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(
      again.pump_until([](const json& st) { return st["zhuye"]["list_pifu"].size() == 1; }));
  again.ok("tap name:menu/items");
  again.ok("tap button:2");
  again.ok("tap button:12");
  EXPECT_EQ(text_of(again, "row:list_button:0/text:0"), "剑*练气");
  EXPECT_EQ(text_of(again, "row:list_button:0/text:2"), "戴");
  again.ok("tap row:list_button:0");
  again.ok("pump 300");
  EXPECT_EQ(text_of(again, "text:11"), rage);
  EXPECT_EQ(text_of(again, "text:12"), health);
  EXPECT_EQ(again.cmd("get button:17")["sprite"], "lock");
  again.ok("tap button:16");
  again.ok("tap button:3");
  again.ok("tap name:menu/items");
  again.ok("tap button:61");
  EXPECT_EQ(text_of(again, "row:list_Image_jineng:0/text:4"), "神罚 Lv2");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(text_of(again, "row:list_Image_jineng:" + std::to_string(i) + "/text:1"), "卸下")
        << i;
  again.ok("tap button:62");
  // The header shows the stones held (quest rewards may have added some since the sale).
  const int stones = items::count_of(again.state(), 0, 0);
  EXPECT_GE(stones, stones_after_sale);
  EXPECT_EQ(again.cmd("get text:24")["text"], data::return_str(stones));
  const json kept = again.state()["zhuye"]["list_pifu"][0];
  EXPECT_EQ(kept["id"], skin["id"]);
  EXPECT_EQ(kept["pname"], skin["pname"]);
  ASSERT_EQ(WEXITSTATUS(*again.quit()), 0);
  expect_no_secrets_in_logs(tapid);
}

// Alchemy, the herb fields and a treasure, over server restarts that move its clock.
TEST_F(PlayE2e, BrewPlantHarvestAndATreasureThatMakesSpiritEnergy) {
  using items::count_of;
  using items::text_of;
  {
    Client first(tmp, server.port());
    first.log_in();
    if (HasFatalFailure()) return;
    ASSERT_EQ(WEXITSTATUS(*first.quit()), 0);
  }
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  items::seed(tmp / "s.db", [](xxs::PlayerData& p) {
    for (int wid = 4; wid <= 7; ++wid) p.items.push_back({p.next_item_id++, wid, 1200, 0});
    p.items.push_back({p.next_item_id++, 9, 100, 0});  // 天灵珠 for one treasure
    p.items.push_back({p.next_item_id++, 16, 50, 0});  // 法宝碎片 for level 2
    p.items.push_back({p.next_item_id++, 15, 1, 0});   // 炼器丹
    p.alchemist_rank = 10;                             // every brew succeeds
  });
  if (HasFatalFailure()) return;
  server.start();
  int run = 2;
  auto client = std::make_unique<Client>(tmp, server.port(), run);
  client->log_in();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(client->pump_until(
      [](const json& st) { return count_of(st, 4, 0) == 1200 && count_of(st, 9, 0) == 100; }));

  // Brew one 炼器丹: choose the recipe, start, and the furnace bar ends in the request.
  client->ok("tap name:menu/crafting");
  client->ok("tap button:80");
  client->ok("tap button:83");
  client->ok("tap row:list_Image_danyao:3/button:0");
  EXPECT_EQ(text_of(*client, "text:38"), "1200/1200");
  client->ok("tap button:84");
  EXPECT_EQ(client->state()["zhuye"]["danyao_start"], 1);
  client->ok("step 501");
  EXPECT_EQ(client->state()["zhuye"]["danyao_start"], 0);
  ASSERT_TRUE(client->pump_until([](const json& st) {
    return count_of(st, 15, 0) == 2 && count_of(st, 4, 0) == 0;
  })) << "no pill in the bag";
  EXPECT_EQ(text_of(*client, "image:18/text:0"), "十品炼丹师 1/55");
  client->ok("screenshot " + (tmp / "alchemy.png").string());
  client->ok("tap button:81");

  // Forge a treasure from the bag's 天灵珠 and wear it.
  client->ok("tap name:menu/items");
  client->ok("tap button:2");
  ASSERT_TRUE(client->pump_until([](const json& st) { return items::stack_at(st, 9, 0) >= 0; }));
  const int pos = items::stack_at(client->state(), 9, 0);
  client->ok("tap row:list_button:" + std::to_string(pos));
  client->ok("tap button:6");  // the first action: forge
  EXPECT_EQ(text_of(*client, "text:6"), "打造法宝");
  client->ok("tap button:9");
  ASSERT_TRUE(client->pump_until([](const json& st) { return count_of(st, 9, 0) == 0; }));
  client->ok("tap button:3");
  client->ok("tap name:menu/crafting");
  client->ok("tap button2:50");
  ASSERT_TRUE(
      client->pump_until([](const json& st) { return st["zhuye"]["list_fabao"].size() == 1; }));
  client->ok("tap row:list_Button_fabao:0");
  client->ok("pump 200");
  client->ok("tap button2:60");
  ASSERT_TRUE(client->pump_until(
      [](const json& st) { return st["zhuye"]["list_fabao"][0]["shiyong"] == 1; }));
  client->ok("pump 200");
  client->ok("tap button2:62");
  EXPECT_EQ(text_of(*client, "text:6"), "升级法宝");
  client->ok("tap button:9");
  ASSERT_TRUE(client->pump_until([](const json& st) { return st["zhuye"]["fabao_level"] == 2; }));
  EXPECT_EQ(text_of(*client, "image:36/text:0"), "2级法宝");
  // Worn for a cultivation cycle: the main screen shows its spirit energy.
  client->cycle();
  client->ok("pump 200");
  EXPECT_EQ(text_of(*client, "image:36/text:5").rfind("灵气:", 0), 0u);
  client->ok("screenshot " + (tmp / "treasure.png").string());
  client->ok("tap button2:51");

  // Plant two plots.
  client->ok("tap name:menu/crafting");
  client->ok("tap button:71");
  client->ok("pump 200");
  for (int seed : {1, 2}) {
    // An empty plot opens the seeds.
    client->ok("tap image:" + std::to_string(8 + seed) + "/button:0");
    client->ok("tap button:" + std::to_string(75 + seed));
    client->ok("pump 200");
  }
  ASSERT_EQ(client->state()["zhuye"]["list_tian"].size(), 2u);
  EXPECT_EQ(client->state()["zhuye"]["list_tian"][0]["time"], 86400);
  ASSERT_EQ(WEXITSTATUS(*client->quit()), 0);

  // Twelve hours later on the server's clock: the first plot is harvested early for half.
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  server.clock_offset_s = 43200;
  server.start();
  client = std::make_unique<Client>(tmp, server.port(), ++run);
  client->log_in();
  if (HasFatalFailure()) return;
  // The offline gains count what the worn treasure made while the server was away, and the
  // main screen's summary shows the treasure from the login chain on.
  ASSERT_TRUE(client->pump_until([&](const json&) {
    return text_of(*client, "text:53").find("获得法宝灵气:") != std::string::npos;
  }));
  const std::string offline = text_of(*client, "text:53");
  EXPECT_EQ(offline.find("获得法宝灵气:0"), std::string::npos) << offline;
  EXPECT_EQ(text_of(*client, "image:36/text:0"), "2级法宝");
  EXPECT_EQ(text_of(*client, "image:36/text:1"), "每5秒产生20点灵气");
  client->ok("tap name:menu/crafting");
  client->ok("tap button:71");
  ASSERT_TRUE(client->pump_until([](const json& st) {
    return st["zhuye"]["list_tian"].size() == 2 && st["zhuye"]["list_tian"][0]["time"] <= 43200;
  }));
  client->ok("tap image:9/button:0");
  EXPECT_EQ(text_of(*client, "text:37").rfind("提前收获材料数量约为:", 0), 0u);
  client->ok("tap button:79");
  ASSERT_TRUE(client->pump_until([](const json& st) { return count_of(st, 5, 0) > 0; }));
  const int early = count_of(client->state(), 5, 0);
  EXPECT_GE(early, 5990);
  EXPECT_LE(early, 6000);
  EXPECT_TRUE(client->pump_until([&](const json&) {
    return items::notices(*client).find("成功收获:龙灵果 X ") != std::string::npos;
  })) << items::notices(*client);
  ASSERT_EQ(WEXITSTATUS(*client->quit()), 0);

  // A day after planting: the other plot is ripe and pays in full; the treasure and the pill
  // are still there, and the energy made offline shows.
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  server.clock_offset_s = 86400 + 60;
  server.start();
  client = std::make_unique<Client>(tmp, server.port(), ++run);
  client->log_in();
  if (HasFatalFailure()) return;
  client->ok("pump 300");
  client->ok("tap name:menu/crafting");
  client->ok("tap button:71");
  ASSERT_TRUE(client->pump_until([](const json& st) {
    return st["zhuye"]["list_tian"].size() == 1 && st["zhuye"]["list_tian"][0]["time"] == 0;
  }));
  client->ok("step 2");
  EXPECT_EQ(text_of(*client, "image:9/text:0"), "已成熟");
  client->ok("screenshot " + (tmp / "fields.png").string());
  client->ok("tap image:9/button:0");  // ripe: harvested at once
  ASSERT_TRUE(client->pump_until([](const json& st) { return count_of(st, 6, 0) == 12000; }));
  client->ok("tap button:72");
  client->ok("tap name:menu/crafting");
  client->ok("tap button2:50");
  ASSERT_TRUE(client->pump_until([](const json& st) {
    return st["zhuye"]["list_fabao"].size() == 1 && st["zhuye"]["fabao_level"] == 2;
  }));
  // 12 hours' worth at 20 per 5 s at least, credited while away.
  const std::string energy = text_of(*client, "image:36/text:5");
  ASSERT_EQ(energy.rfind("灵气:", 0), 0u) << energy;
  EXPECT_GE(std::stoll(energy.substr(std::string("灵气:").size())), 12 * 3600 / 5 * 20);
  EXPECT_EQ(count_of(client->state(), 15, 0), 1);
  EXPECT_EQ(client->cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  const std::string tapid = client->tapid();
  ASSERT_EQ(WEXITSTATUS(*client->quit()), 0);
  expect_no_secrets_in_logs(tapid);
}

// A new player is carried to the full first tribulation level by half a day of offline gains
// (held there by the bottleneck) and fails the breakthrough with the starter tribulation pill,
// which costs the pill and half of need_jy; the next half day refills it and the retry without
// pills passes.
TEST_F(PlayE2e, NewPlayerCultivatesToTenAndPassesTheTribulation) {
  using items::text_of;
  int run = 1;
  auto client = std::make_unique<Client>(tmp, server.port(), run);
  client->log_in();
  if (HasFatalFailure()) return;
  const std::int64_t need10 = 4290;
  // Twelve hours away on the server's clock: the offline gains fill level 10.
  auto away_half_a_day = [&] {
    ASSERT_EQ(WEXITSTATUS(*client->quit()), 0);
    ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
    server.clock_offset_s += 12 * 3600;
    server.start();
    client = std::make_unique<Client>(tmp, server.port(), ++run);
    client->log_in();
    if (HasFatalFailure()) return;
    // The offline reply raises the level; the next cycle brings the cultivation figure.
    const json at_login = client->state();
    const int left = 250 - static_cast<int>(at_login["zhuye"]["xiu_int"].get<double>());
    if (left > 0) client->ok("step " + std::to_string(left));
    ASSERT_TRUE(client->pump_until([&](const json& s) {
      const Progress p = Client::progress(s);
      return p.level == 10 && p.jy >= need10;
    })) << Client::progress(client->state());
    if (client->cmd("get name:offline_dialog")["effective_alpha"] == 1)
      client->ok("tap name:offline_dialog");
  };
  away_half_a_day();
  if (HasFatalFailure()) return;
  EXPECT_EQ(client->cmd("get text:0")["text"], "凡人巅峰");
  ASSERT_EQ(items::count_of(client->state(), 14, 0), 1) << "the starter kit has one pill";

  client->ok("tap name:menu/cultivation");
  client->ok("tap button:87");
  EXPECT_EQ(client->cmd("get button:88")["effective_alpha"], 1);
  EXPECT_EQ(text_of(*client, "text:44"), "60%(使用渡劫丹可以增加成功率)");
  EXPECT_EQ(text_of(*client, "text:45"), "若失败降低修为:2145");
  client->ok("tap button:90");
  client->ok("scroll scrollbar:1 1");
  EXPECT_EQ(text_of(*client, "text:46"), "选择数量:1");
  client->ok("tap button:92");
  EXPECT_EQ(text_of(*client, "text:44"), "70%(使用渡劫丹可以增加成功率)");

  // The servers' seeds make the first attempt, with the pill at 70 %, fail and the retry
  // half a day later, without pills at 60 %, pass: both outcomes in every run.
  auto attempt = [&](const char* outcome) {
    client->ok("tap button:89");
    // Either outcome moves the progress off the full level 10.
    ASSERT_TRUE(client->pump_until([&](const json& s) {
      const Progress p = Client::progress(s);
      return p.level != 10 || p.jy < need10;
    }));
    EXPECT_EQ(client->cmd("get image:20")["effective_alpha"], 1);
    EXPECT_EQ(client->cmd("get image:21")["effective_alpha"], 0);
    ASSERT_EQ(text_of(*client, "button:93/text:0"), outcome);
  };
  attempt("渡劫失败");
  if (HasFatalFailure()) return;
  EXPECT_EQ(text_of(*client, "button:93/text:2"), "渡劫失败损失修为:2145");
  EXPECT_EQ(items::count_of(client->state(), 14, 0), 0) << "the pill was spent on the failure";
  client->ok("tap button:88");  // closes the panel
  away_half_a_day();
  if (HasFatalFailure()) return;
  client->ok("tap name:menu/cultivation");
  client->ok("tap button:87");  // the pill is gone: reopening chooses none again
  EXPECT_EQ(client->state()["zhuye"]["dijie_int"], 0);
  EXPECT_EQ(text_of(*client, "text:44"), "60%(使用渡劫丹可以增加成功率)");
  attempt("渡劫成功");
  if (HasFatalFailure()) return;
  EXPECT_EQ(text_of(*client, "button:93/text:1"), "10 → 11");
  ASSERT_TRUE(client->pump_until([&](const json& s) {
    return Client::progress(s).level == 11 && text_of(*client, "text:0") == "出世一阶";
  })) << "no jingjie with the next realm";
  EXPECT_EQ(client->cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
}

// The turntable and the event shop of a real player: the wheel stops on the prize the server
// paid, a purchase the stones do not cover changes nothing, one within the limit pays once.
TEST_F(PlayE2e, TurntableSpinAndEventShopPurchases) {
  using items::count_of;
  using items::text_of;
  {
    Client first(tmp, server.port());
    first.log_in();
    if (HasFatalFailure()) return;
    ASSERT_EQ(WEXITSTATUS(*first.quit()), 0);
  }
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  items::seed(tmp / "s.db", [](xxs::PlayerData& p) {
    std::erase_if(p.items, [](const xxs::ItemStack& s) { return s.wid == 0; });
    p.items.push_back({p.next_item_id++, 0, 4500, 0});
  });
  if (HasFatalFailure()) return;
  server.start();
  Client client(tmp, server.port(), 2);
  client.log_in();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(client.pump_until([](const json& st) { return count_of(st, 0, 0) == 4500; }));

  // One spin: the prize is the one stack that grew (every cell's kind and amount differ).
  struct Cell {
    int wid, amount;
  };
  const Cell cells[14] = {{4, 2000}, {5, 2000}, {6, 2000}, {7, 2000}, {8, 200},
                          {9, 10},   {9, 50},   {10, 10},  {10, 50},  {11, 1},
                          {11, 5},   {0, 100},  {0, 1000}, {0, 50000}};
  const json before = client.state();
  client.ok("tap name:menu/items");
  client.ok("tap button2:98");
  EXPECT_EQ(client.cmd("get button2:99")["effective_alpha"], 1);
  EXPECT_EQ(text_of(client, "image:48/text:13"), "灵石X50000");
  client.ok("screenshot " + (tmp / "turntable_before.png").string());
  client.ok("tap button2:100");
  ASSERT_TRUE(client.pump_until([&](const json&) {
    return text_of(client, "text:76") == "积分:10";
  })) << "no spin reply";
  const json after = client.state();
  int cell = -1;
  for (int c = 0; c < 14; ++c) {
    const bool stones_ok = count_of(after, 0, 0) == 4500 - 2000 + (c >= 11 ? cells[c].amount : 0);
    const bool item_ok = c >= 11 || count_of(after, cells[c].wid, 0) ==
                                        count_of(before, cells[c].wid, 0) + cells[c].amount;
    if (stones_ok && item_ok) cell = c;
  }
  ASSERT_NE(cell, -1) << after["zhuye"]["list_wupin"].dump();
  // A second spin is refused while the wheel still turns. Headless time stands still between
  // commands, so the wheel cannot finish between the look and the tap; a spin that landed on
  // an early cell may be revealed already.
  if (const json pending = after["globle"]["zhuanpan_sz"]; !pending.empty()) {
    EXPECT_EQ(pending, json::array({cell}));
    client.ok("tap button2:100");
    EXPECT_TRUE(client.pump_until([&](const json&) {
      return items::notices(client).find("转盘转动中") != std::string::npos;
    })) << items::notices(client);
  }
  client.ok("step 120");
  client.ok("screenshot " + (tmp / "turntable_spinning.png").string());
  ASSERT_TRUE(
      client.pump_until([](const json& st) { return st["globle"]["zhuanpan_sz"].empty(); }));
  const std::string prize = text_of(client, "image:48/text:19");
  EXPECT_EQ(prize, text_of(client, "image:48/text:" + std::to_string(cell)))
      << "the reveal names the cell's own prize";
  EXPECT_EQ(client.cmd("get image:48/image:" + std::to_string(2 * cell + 1))["color"],
            json::array({1, 0, 0, 1}))
      << "the light rests on cell " << cell;
  client.ok("screenshot " + (tmp / "turntable.png").string());
  client.ok("tap button2:99");  // closes the panel

  // The shop: discounts arrive for every row.
  client.ok("tap name:menu/items");
  client.ok("tap button2:94");
  ASSERT_TRUE(
      client.pump_until([](const json& st) { return st["zhuye"]["list_zhekou"].size() == 8; }));
  client.ok("screenshot " + (tmp / "shop.png").string());
  const json zhekou = client.state()["zhuye"]["list_zhekou"];
  for (int k = 0; k < 8; ++k) {
    const int d = zhekou[static_cast<size_t>(k)].get<int>();
    EXPECT_EQ(text_of(client, "row:list_Button_shangpin:" + std::to_string(k) + "/text:1"),
              d == 0 ? std::string() : std::to_string(d) + "折");
  }
  // 玄冰石 costs at least 50000: not enough stones, and nothing changes.
  const json rich = client.state();
  const int stones = count_of(rich, 0, 0);
  ASSERT_LT(stones, 50000);
  client.ok("tap row:list_Button_shangpin:7");
  EXPECT_EQ(text_of(client, "text:6"), "玄冰石");
  client.ok("tap button:9");
  ASSERT_TRUE(client.pump_until(
      [&](const json&) { return items::notices(client).find("灵石不足") != std::string::npos; }));
  client.ok("pump 300");
  EXPECT_EQ(client.state()["zhuye"]["list_wupin"], rich["zhuye"]["list_wupin"]);
  // A 仙主*剑 blueprint at today's price (2500 at most): paid once, one blueprint.
  client.ok("tap row:list_Button_shangpin:2");
  const std::string line = text_of(client, "text:7");
  const int price = std::stoi(line.substr(0, line.find("灵石")));
  const int d = zhekou[2].get<int>();
  EXPECT_EQ(price, d == 0 ? 2500 : 2500 * d / 10);
  client.ok("tap button:9");
  ASSERT_TRUE(client.pump_until([&](const json& st) { return count_of(st, 3, 17) == 1; }));
  client.ok("pump 300");
  const json bought = client.state();
  EXPECT_EQ(count_of(bought, 3, 17), 1);
  EXPECT_EQ(count_of(bought, 0, 0), stones - price);
  EXPECT_TRUE(client.pump_until([&](const json&) {
    return items::notices(client).find("购买成功!") != std::string::npos;
  })) << items::notices(client);
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
  if (const char* keep = std::getenv("XIUXIAN_KEEP_SCREENSHOTS"))
    for (const char* f :
         {"turntable_before.png", "turntable_spinning.png", "turntable.png", "shop.png"})
      fs::copy_file(tmp / f, fs::path(keep) / f, fs::copy_options::overwrite_existing);
}

namespace {
// Health on the attribute panel (its text 12), as a number; -1 before it is drawn.
long long health_shown(Client& c) {
  const std::string t = items::text_of(c, "button:85/text:12");
  return t.rfind("血量:", 0) == 0 ? std::stoll(t.substr(std::string("血量:").size())) : -1;
}
}  // namespace

TEST_F(PlayE2e, SpiritRootPointsRaiseHealthUntilNoneAreLeft) {
  using items::text_of;
  Client client(tmp, server.port());
  client.log_in();
  if (HasFatalFailure()) return;
  client.ok("tap name:menu/cultivation");
  client.ok("tap button:86");
  ASSERT_TRUE(client.pump_until([&](const json&) { return health_shown(client) > 0; }));
  const long long before = health_shown(client);
  client.ok("tap button:85");  // closes it

  // Level 1 holds two points; each goes in through the dialog of 金.
  client.ok("tap name:menu/cultivation");
  client.ok("tap button:54");
  EXPECT_EQ(client.cmd("get button:60")["effective_alpha"], 1);
  ASSERT_TRUE(client.pump_until(
      [&](const json&) { return text_of(client, "text:36") == "当前剩余灵根:2"; }));
  for (const char* left : {"当前剩余灵根:1", "当前剩余灵根:0"}) {
    client.ok("tap button:55");
    EXPECT_EQ(text_of(client, "text:6"), "金属性");
    client.ok("tap button:9");
    ASSERT_TRUE(client.pump_until([&](const json&) { return text_of(client, "text:36") == left; }))
        << left;
  }
  EXPECT_EQ(text_of(client, "text:31"), "血量增加:+0.4%");

  // A third point is refused with a notice and nothing changes.
  client.ok("tap button:56");
  client.ok("tap button:9");
  ASSERT_TRUE(client.pump_until([&](const json&) {
    return items::notices(client).find("剩余灵根不足") != std::string::npos;
  }));
  client.ok("tap button:60");
  client.ok("tap name:menu/cultivation");
  client.ok("tap button:54");
  client.ok("pump 300");
  EXPECT_EQ(text_of(client, "text:32"), "基础修炼获得修为:+0");
  EXPECT_EQ(text_of(client, "text:36"), "当前剩余灵根:0");
  client.ok("tap button:60");

  client.ok("tap name:menu/cultivation");
  client.ok("tap button:86");
  ASSERT_TRUE(client.pump_until([&](const json&) { return health_shown(client) > before; }))
      << "health stayed at " << before;
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
}

TEST_F(PlayE2e, AReincarnationAtTheTopGoesBackToLevelOneWithASkillPoint) {
  using items::text_of;
  {
    Client first(tmp, server.port());
    first.log_in();
    if (HasFatalFailure()) return;
    // Below the top the server refuses and the realm stays.
    first.ok("tap name:menu/cultivation");
    first.ok("tap button2:86");
    first.ok("tap button2:88");
    ASSERT_TRUE(first.pump_until(
        [&](const json&) { return items::notices(first).find("方可转生") != std::string::npos; }));
    EXPECT_EQ(Client::progress(first.state()).level, 1);
    ASSERT_EQ(WEXITSTATUS(*first.quit()), 0);
  }
  ASSERT_EQ(WEXITSTATUS(*server.stop(SIGTERM)), 0);
  items::seed(tmp / "s.db", [](xxs::PlayerData& p) {
    p.level = 180;
    p.jy = 100;
  });
  if (HasFatalFailure()) return;
  server.start();
  Client client(tmp, server.port(), 2);
  client.log_in();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Client::progress(client.state()).level, 180);

  client.ok("tap name:menu/cultivation");
  client.ok("tap button2:86");
  EXPECT_EQ(client.cmd("get button2:87")["effective_alpha"], 1);
  ASSERT_TRUE(
      client.pump_until([&](const json&) { return text_of(client, "text:74") == "当前转生:+0"; }));
  const std::string points_before = text_of(client, "text:75");
  ASSERT_EQ(points_before, "剩余技能点:0");
  client.ok("tap button2:88");
  ASSERT_TRUE(
      client.pump_until([&](const json&) { return text_of(client, "text:74") == "当前转生:+1"; }));
  EXPECT_EQ(text_of(client, "text:75"), "剩余技能点:1");
  const json s = client.state();
  EXPECT_EQ(Client::progress(s), (Progress{1, 0}));
  EXPECT_EQ(text_of(client, "text:1"), "修为:0/20");
  EXPECT_EQ(text_of(client, "text:0"), "凡人一阶");
  // The attribute panel counts it too.
  client.ok("tap name:menu/cultivation");
  client.ok("tap button:86");
  ASSERT_TRUE(client.pump_until(
      [&](const json&) { return text_of(client, "button:85/text:4") == "转生:1"; }));
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
}

TEST_F(PlayE2e, ACultivationPillFromTheBagShowsItsGainAndTheNewProgress) {
  using items::text_of;
  Client client(tmp, server.port());
  client.log_in();
  if (HasFatalFailure()) return;
  // The starter kit's three grade-1 增元丹: one is 1 x 300 x 1 cultivation at level 1.
  client.ok("tap name:menu/items");
  client.ok("tap button:2");
  const int pill = items::stack_at(client.state(), 12, 1);
  ASSERT_GE(pill, 0);
  client.ok("tap row:list_button:" + std::to_string(pill));
  client.ok("scroll scrollbar:0 0.34");
  EXPECT_EQ(text_of(client, "text:5"), "选择数量:1");
  client.ok("tap button:6");  // a graded pill is used at once, without the dialog
  ASSERT_TRUE(client.pump_until([&](const json&) {
    return items::notices(client).find("获得修为:300") != std::string::npos;
  }));
  const Progress p = Client::progress(client.state());
  EXPECT_GT(p.level, 1);
  EXPECT_EQ(text_of(client, "text:1"),
            "灵气:" + std::to_string(p.jy) + "/" + std::to_string(data::need_jy(p.level)));
  EXPECT_EQ(items::count_of(client.state(), 12, 1), 2);
  EXPECT_EQ(client.cmd("get endbutton")["effective_alpha"], 0) << "the error panel is up";
}

// The secret realm, the real client against the real server. The server runs with --fast (the
// headless client's time moves by console commands) and --test-battles: floors 1 to 3 are
// held by feeble guards and floor 4 by hopeless ones, so that the climb wins three floors by
// itself, loses the fourth and stops.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "e2e/binaries.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/test_store.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::read_file;

using support::bound_port;

// Drives real headless clients over line commands with JSON answers, against one server process,
// to check a refused ally and an unattended climb. Each client is started with its own data
// directory, and the checks read the client's reported state and widgets instead of its memory.
// The first player only logs in and quits, so that the second finds somebody to ask for help.
// Waiting is done by sending further commands until a condition holds or a deadline passes. The
// server's log has the last word on how many battles were fought.
class RealmPlayer {
 public:
  // The config stream is a temporary, so the file is flushed and closed before the client that
  // reads it is started.
  RealmPlayer(const support::TempDir& tmp, const std::string& name, int port) {
    const fs::path dir = tmp / name;
    fs::create_directories(dir);
    std::ofstream(dir / "config.yaml") << "contact: e2e\n";
    proc_ = std::make_unique<support::Process>(
        kClient,
        support::client_on_test_clock(
            {"--headless", "--server", "127.0.0.1:" + std::to_string(port), "--data-dir",
             (dir / "data").string(), "--config", (dir / "config.yaml").string(), "--assets",
             std::string(XIUXIAN_SOURCE_DIR) + "/assets"}),
        support::client_env(), (dir / "stderr.txt").string());
  }
  // Parsing with exceptions off yields a discarded value, which lets the error carry the raw
  // answer. Both failures throw because a function that returns a value cannot use ASSERT.
  json cmd(const std::string& line) {
    auto out = proc_->request(line, kPatience);
    if (!out) throw std::runtime_error("no answer to '" + line + "'");
    json j = json::parse(*out, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("not JSON: " + *out);
    return j;
  }
  void ok(const std::string& line) {
    json j = cmd(line);
    EXPECT_EQ(j.value("ok", false), true) << line << " -> " << j.dump();
  }
  std::string text(const std::string& sel) { return cmd("get " + sel).value("text", ""); }
  // The fallback of -1 keeps an answer without an alpha from passing as hidden (0) or shown (1).
  double alpha(const std::string& sel) { return cmd("get " + sel).value("alpha", -1.0); }
  // The condition is tested before the clock, so it gets at least one try, and one more after the
  // last pump.
  template <class Pred>
  bool pump_until(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      ok("pump 100");
    }
  }
  void log_in() {
    ok("step 1");
    ASSERT_EQ(cmd("scene")["scene"], "zhuye");
    ASSERT_TRUE(pump_until([&] { return cmd("state")["globle"]["password_set"] == true; }));
  }
  void quit() {
    ok("quit");
    EXPECT_TRUE(proc_->wait(30s).has_value());
  }

 private:
  std::unique_ptr<support::Process> proc_;
};

TEST(RealmE2e, AnAllyWithoutPillsIsRefusedThenTheClimbRunsThreeFloorsByItselfAndStops) {
  support::TempDir tmp;
  const fs::path log = tmp / "server.log";
  support::Process server(
      kServer,
      support::on_test_clock(support::with_store(
          {"--fast", "--test-battles", "--exempt-loopback", "--listen", "127.0.0.1:0"},
          tmp / "server.db")),
      {}, log.string());
  // The server was told to listen on port 0, so the system picks the port and the log is where it
  // can be read; 0 here means not logged yet.
  int port = 0;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while ((port = bound_port(read_file(log))) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << read_file(log);
    std::this_thread::sleep_for(10ms);
  }

  // A second player to ask for help.
  {
    RealmPlayer b(tmp, "b", port);
    b.log_in();
    b.quit();
  }
  RealmPlayer a(tmp, "a", port);
  a.log_in();
  const std::string me = a.cmd("state")["globle"]["username"];

  // The auto-battle toggle among the boss controls, on and off again: the server keeps it.
  a.ok("tap name:menu/adventures");
  a.ok("tap button2:41");
  // The first tap must give zd_shoudon_2 and the second zd_shoudon; waiting for each sprite keeps
  // the second tap from overtaking the first.
  for (const char* sprite : {"zd_shoudon_2", "zd_shoudon"}) {
    a.ok("tap button2:40");
    EXPECT_TRUE(a.pump_until([&] { return a.cmd("get button2:40")["sprite"] == sprite; }))
        << sprite;
  }
  a.ok("key escape");
  ASSERT_EQ(a.alpha("button2:42"), 0) << "the boss panel stayed open";

  a.ok("tap name:menu/adventures");
  a.ok("tap button2:1");
  ASSERT_TRUE(a.pump_until([&] { return a.text("text:48") == "秘境 1 层"; }));
  EXPECT_EQ(a.text("button2:65/text:0"), me);
  EXPECT_EQ(a.text("button2:66/text:0"), "点击求援");
  a.ok("tap button2:66");
  ASSERT_TRUE(a.pump_until([&] { return a.alpha("button2:67") == 1; })) << "no ally list";
  const json rows = a.cmd("state")["zhuye"]["list_paihang"];
  ASSERT_EQ(rows.size(), 2u);
  // The order of the two rows is not assumed: with this player in row 0 the ally is row 1,
  // otherwise row 0. The same index picks the row to tap, and the name shown afterwards confirms
  // the match.
  const int other = rows[0]["name"] == me ? 1 : 0;
  a.ok("screenshot " + (tmp / "ally_list.png").string());
  a.ok("tap row:list_Image_qiuyuan:" + std::to_string(other) + "/button:0");
  EXPECT_EQ(a.text("button2:66/text:0"), rows[other]["name"].get<std::string>());
  a.ok("screenshot " + (tmp / "secret_realm.png").string());
  a.ok("tap button2:4");
  ASSERT_TRUE(a.pump_until([&] { return a.cmd("state")["zhuye"]["yuanzhu_int"] == -1; }))
      << "no refusal for want of 求援丹";
  EXPECT_EQ(a.alpha("image:4"), 0) << "no battle";
  EXPECT_EQ(a.text("button2:66/text:0"), "点击求援");

  // Alone now: the challenge, then the climb by itself until the fourth floor is lost.
  a.ok("tap name:menu/adventures");
  a.ok("tap button2:1");
  a.ok("tap button2:4");
  std::vector<std::string> floors;
  // One deadline covers the whole climb, not each floor.
  const auto climb_deadline = std::chrono::steady_clock::now() + 5 * kPatience;
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), climb_deadline) << "the climb stalled";
    a.ok("pump 20");
    a.ok("step 25");
    const std::string floor = a.text("text:48");
    // A label is kept only when it changes, so readings of 1, 1, 2, 3, 3, 4 leave 1, 2, 3, 4.
    if (floors.empty() || floors.back() != floor) floors.push_back(floor);
    // A won floor does not end the loop; only the fully shown button reading 失败 does.
    if (a.alpha("button:27") == 1 && a.text("button:27/text:0") == "失败") break;
    EXPECT_EQ(a.alpha("endbutton"), 0) << "an error on the way";
  }
  EXPECT_EQ(floors.back(), "秘境 4 层");
  EXPECT_NE(std::find(floors.begin(), floors.end(), "秘境 2 层"), floors.end());
  EXPECT_NE(std::find(floors.begin(), floors.end(), "秘境 3 层"), floors.end());
  a.ok("screenshot " + (tmp / "lost.png").string());
  // Lost: no countdown, no further floor.
  a.ok("step 700");
  a.ok("pump 200");
  EXPECT_EQ(a.cmd("state")["globle"]["jjc"], false);
  EXPECT_EQ(a.alpha("button:27"), 1);
  EXPECT_EQ(a.text("text:48"), "秘境 4 层");
  a.ok("tap button:27");
  EXPECT_EQ(a.alpha("image:4"), 0);
  a.quit();
  const std::string server_log = read_file(log);
  // Four lines stand for floors 1 to 4. A fifth would mean that the refused challenge, or
  // something after the loss, had started a battle too.
  size_t battles = 0;
  for (size_t p = server_log.find("battle mijing seed"); p != std::string::npos;
       p = server_log.find("battle mijing seed", p + 1))
    ++battles;
  EXPECT_EQ(battles, 4u) << "three floors won, one lost, nothing after";
  // Reached only when no ASSERT has ended the test; the target directory must already exist, since
  // copy_file does not create it.
  if (const char* keep = std::getenv("XIUXIAN_KEEP_SHOTS"))
    for (const char* f : {"ally_list.png", "secret_realm.png", "lost.png"})
      fs::copy_file(tmp / f, fs::path(keep) / f, fs::copy_options::overwrite_existing);
}

}  // namespace

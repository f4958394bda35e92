// The real client binary, headless, with the shipped scenes: a stand-in server sends a whole
// arena battle over the wire; the board plays it to the result, the exit leaves it.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "e2e/binaries.h"
#include "support/fake_peer.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/test_store.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The real client, headless, against the server on `port`.
support::Process start_client(const support::TempDir& tmp, int port) {
  std::ofstream(tmp / "config.yaml") << "contact: test\n";
  return support::Process(
      kClient,
      support::client_on_test_clock({"--headless", "--data-dir", (tmp / "data").string(),
                                     "--config", (tmp / "config.yaml").string(), "--assets",
                                     XIUXIAN_SOURCE_DIR "/assets", "--server",
                                     "127.0.0.1:" + std::to_string(port)}),
      support::client_env(), (tmp / "stderr.txt").string());
}

// One console command and its JSON answer; a missing answer fails the test.
json ask(support::Process& client, std::string_view line) {
  auto out = client.request(line, 120s);
  if (!out) {
    ADD_FAILURE() << "no answer to '" << line << "'";
    return json{{"error", "no answer"}};
  }
  return json::parse(*out, nullptr, false);
}

TEST(BattleE2e, AWholeBattleFromTheWirePlaysToItsResultAndTheExitLeavesIt) {
  support::FakePeer peer;
  support::TempDir tmp;
  support::Process client = start_client(tmp, peer.port());
  auto cmd = [&](std::string_view line) { return ask(client, line); };
  cmd("step 1");  // the entry scene hands over to the main scene
  ASSERT_EQ(cmd("scene")["scene"], "zhuye");
  cmd("step 1");
  ASSERT_TRUE(peer.wait_connection());
  peer.send_raw(
      "ss_a2|jjcbat;ss_a|1[1[青云子[juese01|2[1[白鹤[juese02|13[1[对手甲[juese05|14[1[对手乙["
      "juese06;"
      "ss_b|0|2|300]1]0.4]0]0]20]10]-1|0;ss_b|2|1|120]0.4]0.7]1]0]30]20]-1|0;"
      "ss_rep|0[1]1]0]20]0]1;ss_b|1|3|900]0.7]0]-1]0]40]10]-1|0;"
      "ss_js|2|竞技场胜利|积分 +12;ss_b|0|2|500]1]0]-2]0]40]10]-1|0;");
  ASSERT_EQ(cmd("pump 300")["ok"], true);
  EXPECT_EQ(cmd("get image:4")["alpha"], 1) << "the battle panel opened";
  json s = cmd("state");
  EXPECT_EQ(s["globle"]["ss_bat_juese"].size(), 4u);
  EXPECT_EQ(s["globle"]["bat_jg"], 2);

  int waited = 0;
  while (cmd("get button:27")["alpha"] != 1 && waited < 1000) {
    cmd("step 10");
    waited += 10;
  }
  ASSERT_LT(waited, 1000) << "the result never came";
  EXPECT_EQ(cmd("get button:27/text:0")["text"], "胜利");
  EXPECT_EQ(cmd("get button:27/text:1")["text"], "竞技场胜利");
  EXPECT_EQ(cmd("get row:list_Image_ss:0")["alpha"], 0) << "the panels are hidden";
  EXPECT_EQ(cmd("get endbutton")["alpha"], 0) << "no error on the way";
  EXPECT_EQ(cmd("screenshot " + (tmp / "result.png").string())["ok"], true);

  EXPECT_EQ(cmd("tap button:27")["ok"], true);
  EXPECT_EQ(cmd("get button:27")["alpha"], 0);
  EXPECT_EQ(cmd("get image:4")["alpha"], 0) << "the exit closed the battle";
  EXPECT_EQ(cmd("quit")["ok"], true);
  EXPECT_TRUE(client.wait(30s).has_value());
}

// The real server: the skill-bar button in a heart-demon trial casts the player's skill. The
// engine would cast it by itself at some turns too, so the server's log tells a tap taken
// apart; tapping all through the battle lands taps before every turn of the player.
TEST(BattleE2e, TheSkillBarCastsInABattleAgainstTheRealServer) {
  support::TempDir tmp;
  const fs::path log = tmp / "server.log";
  support::Process server(
      kServer,
      support::on_test_clock(support::with_store(
          {"--fast", "--exempt-loopback", "--listen", "127.0.0.1:0"}, tmp / "server.db")),
      {}, log.string());
  int port = 0;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while ((port = support::bound_port(support::read_file(log))) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << support::read_file(log);
    std::this_thread::sleep_for(10ms);
  }
  support::Process client = start_client(tmp, port);
  auto cmd = [&](std::string_view line) { return ask(client, line); };
  cmd("step 1");
  ASSERT_EQ(cmd("scene")["scene"], "zhuye");
  for (int i = 0; i < 600 && cmd("state")["globle"]["list_jineng"].empty(); ++i) cmd("pump 10");
  ASSERT_EQ(cmd("state")["globle"]["list_jineng"].size(), 1u) << "a new player's one skill";

  ASSERT_EQ(cmd("tap name:menu/adventures")["ok"], true);
  ASSERT_EQ(cmd("tap button:97")["ok"], true);
  ASSERT_EQ(cmd("tap button2:0")["ok"], true);
  bool cooling_shown = false;
  const auto battle_deadline = std::chrono::steady_clock::now() + 120s;
  while (cmd("get button:27")["alpha"] != 1) {
    ASSERT_LT(std::chrono::steady_clock::now(), battle_deadline) << "the battle never ended";
    if (cmd("state")["globle"]["jn_sz"].size() == 1) cmd("tap button:66");
    cmd("step 5");
    if (!cooling_shown && cmd("get button:66/image:2")["fill"] > 0.5) {
      cooling_shown = true;
      EXPECT_EQ(cmd("screenshot " + (tmp / "cast.png").string())["ok"], true);
    }
  }
  EXPECT_EQ(cmd("get button:66/text:0")["text"], "神罚");
  EXPECT_TRUE(cooling_shown) << "the cast never ran the slot's cooldown ring";
  EXPECT_NE(support::read_file(log).find("casts skill 0 at turn"), std::string::npos)
      << "no tap was taken";
  EXPECT_EQ(cmd("get endbutton")["alpha"], 0) << "no error on the way";
  EXPECT_EQ(cmd("quit")["ok"], true);
  EXPECT_TRUE(client.wait(30s).has_value());
}

}  // namespace

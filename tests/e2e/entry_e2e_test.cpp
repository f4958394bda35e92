// The real client's entry scene and ad panel against the real server, with the platform
// services played from the console (scripted providers) or absent (none providers).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "e2e/binaries.h"
#include "server/server_test_util.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/test_store.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The closing checks search the client's output for this exact text, so it must be nothing the
// client would print for another reason.
constexpr const char* kOpenId = "oE2E_open-ID.7+x=/";

using support::read_file;

// SetUp brings up the server and learns its port; each test then calls start_client with its own
// config, and only after that may cmd and the helpers built on it run.
struct EntryE2e : ::testing::Test {
  support::TempDir tmp;
  // Declared after tmp, so both processes are destroyed before the directory holding their files,
  // the client ahead of the server.
  std::unique_ptr<support::Process> server, client;
  int port = 0;
  std::string answers;  // every console answer, to check what left the client

  // Listening on port 0 lets the system pick a free port, so the real number has to be read back
  // from the server's log.
  void SetUp() override {
    server = std::make_unique<support::Process>(
        kServer,
        support::on_test_clock(support::with_store(
            {"--fast", "--exempt-loopback", "--listen", "127.0.0.1:0"}, tmp / "s.db")),
        std::vector<std::string>{}, (tmp / "server.log").string());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    const std::string mark = "listening on 127.0.0.1:";
    for (;;) {
      const std::string log = read_file(tmp / "server.log");
      const size_t at = log.find(mark);
      // The log may be read while the line is half written: without the newline check, port 41873
      // could be taken as 41.
      if (at != std::string::npos && log.find('\n', at) != std::string::npos) {
        port = std::stoi(log.substr(at + mark.size()));
        break;
      }
      // A fatal failure here makes gtest skip the test body, so no client is started with port 0.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "server never listened";
      std::this_thread::sleep_for(10ms);
    }
  }

  void TearDown() override {
    if (HasFailure())
      std::cerr << "--- client stderr ---\n"
                << read_file(tmp / "client.err") << "--- server ---\n"
                << read_file(tmp / "server.log");
  }

  void start_client(const std::string& config) {
    // The temporary stream closes at the end of this statement, so the config is complete on disk
    // before the client starts.
    std::ofstream(tmp / "config.yaml") << config;
    client = std::make_unique<support::Process>(
        kClient,
        support::client_on_test_clock(
            {"--headless", "--server", "127.0.0.1:" + std::to_string(port), "--data-dir",
             (tmp / "data").string(), "--config", (tmp / "config.yaml").string(), "--assets",
             std::string(XIUXIAN_SOURCE_DIR) + "/assets"}),
        support::client_env(), (tmp / "client.err").string());
  }

  json cmd(const std::string& line) {
    auto out = client->request(line, kPatience);
    // ASSERT macros need a void function, so an exception ends the test instead; gtest records it
    // as a failure and still runs TearDown.
    if (!out) throw std::runtime_error("no answer to '" + line + "'");
    // Kept before parsing, so even an answer that is not JSON is among those searched at the end.
    answers += *out + "\n";
    json j = json::parse(*out, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("not JSON: " + *out);
    return j;
  }
  void ok(const std::string& line) {
    json j = cmd(line);
    // An answer without "ok" counts as false and is printed whole; the test goes on after the
    // failure.
    EXPECT_EQ(j.value("ok", false), true) << line << " -> " << j.dump();
  }
  // Completes a service call and runs the step that delivers it.
  void deliver(const std::string& line) {
    ok(line);
    ok("step");
  }
  std::string text(const std::string& sel) { return cmd("get " + sel).value("text", "?"); }
  std::string scene() { return cmd("scene")["scene"]; }
  // Polls until the state reports a password set, pumping the client between looks; false means
  // kPatience ran out.
  bool logged_in() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      json s = cmd("state");
      if (s["globle"]["password_set"] == true) return true;
      ok("pump 100");
    }
    return false;
  }
};

TEST_F(EntryE2e, ScriptedServicesFromLoginThroughTheCheckToAnAdClosed) {
  start_client(
      "denglu: true\nshiming: true\nlogin_provider: scripted\nad_provider: scripted\n"
      "login_client_id: app-1\nad_slot_id: slot-9\n");
  ASSERT_EQ(scene(), "begin");
  ok("step");  // the entry scene starts
  // Nothing has been tapped yet, so there is no call to complete; the same command succeeds later,
  // once a tap has opened one.
  EXPECT_EQ(cmd("login ok")["error"], "no login call is waiting");
  ok("tap name:start");
  EXPECT_TRUE(cmd("tap name:start").contains("error")) << "the start button stays on";
  EXPECT_EQ(cmd("services")["login"]["client_id"], "app-1");

  // A login error is shown and the profile still asked for; then a minor is refused.
  deliver("login error 1001 网络 异常");
  EXPECT_EQ(text("name:status"), "网络 异常");
  deliver(std::string("profile ok ") + kOpenId);
  EXPECT_EQ(text("name:status"), "等待实名验证");
  EXPECT_EQ(cmd("services")["compliance"]["started"], 1);
  deliver("compliance 1030");
  EXPECT_EQ(text("name:status"), "未成年玩家无法进入游戏");
  EXPECT_EQ(scene(), "begin");

  // Tapped again: an adult enters.
  ok("tap name:start");
  deliver("login ok");
  EXPECT_EQ(text("name:status"), "登陆成功");
  deliver(std::string("profile ok ") + kOpenId);
  deliver("compliance 500 19");
  ASSERT_EQ(scene(), "zhuye");
  ASSERT_TRUE(logged_in()) << "no login reply";
  // Saved now because the raw login at the end needs it after the client has quit.
  const std::string id = cmd("state")["globle"]["id"];
  // One, though the check ran for two attempts: the refused one did not count as an entry.
  EXPECT_EQ(cmd("services")["compliance"]["entered"], 1);

  // The ad service: initialised, then the offer's whole round.
  deliver("ad init true ready");
  ok("tap button:94");
  EXPECT_EQ(cmd("services")["ads"]["last_request"]["code_id"], "slot-9");
  // Tapped before any ad has loaded, this only reports that; the same button shows the ad after
  // "ad cached".
  ok("tap button2:101");
  EXPECT_EQ(text("information"), "广告未加载,刷新一下");
  deliver("ad loaded");
  deliver("ad cached");
  EXPECT_EQ(text("information"), "广告就绪:可以观看");
  ok("tap button2:101");
  // Exactly one show, so the early tap was not counted or queued.
  EXPECT_EQ(cmd("services")["ads"]["ad"]["shows"], 1);
  deliver("ad shown");
  EXPECT_EQ(text("information"), "rewardVideoAd show");
  deliver("ad off_main skipped");  // off the main thread a callback only logs
  EXPECT_EQ(text("information"), "rewardVideoAd show");
  deliver("ad verify true 10 0 1.5 灵石");
  // The console's order is verify, amount, type, propose, name: "true 10 0 1.5 灵石" gives amount
  // 10, type 0 and propose 1.5.
  EXPECT_EQ(text("information"), "verify:True amount:10 name:灵石 rewardType:0 rewardPropose:1.5");
  deliver("ad again arrived false 2");
  EXPECT_EQ(text("information"),
            "again OnRewardArrived verify:False rewardType:2 extraInfo: on main thread: True");
  deliver("ad download paused");
  EXPECT_EQ(text("information"), "下载暂停，点击下载区域继续");
  deliver("ad closed");
  // Closing lets go of the ad, so the next tap gives the not-loaded message again and a late "ad
  // shown" is refused.
  EXPECT_EQ(cmd("state")["zhuye"]["rewardAd"], false);
  ok("tap button2:101");
  EXPECT_EQ(text("information"), "广告未加载,刷新一下");
  EXPECT_EQ(cmd("ad shown")["error"], "the ad has been released");
  // An unknown event, a word that is no boolean, a word that is no number and a missing argument:
  // each must be answered with an error, since silence would make cmd throw.
  for (const char* bad : {"ad bogus", "ad verify maybe 1 2 3", "compliance x", "profile"})
    EXPECT_TRUE(cmd(bad).contains("error")) << bad;
  ok("tap button2:93");
  EXPECT_EQ(cmd("get button:95")["alpha"], 0);

  // The open identifier is the account's: a raw login with it finds the same player.
  const json log = cmd("log");
  // dump() leaves UTF-8 unescaped by default, so the Chinese text can be searched for directly.
  EXPECT_NE(log.dump().find("`````````````````初始化``````True-----ready"), std::string::npos);
  EXPECT_NE(log.dump().find("rewardVideoAd skip  on main thread: False"), std::string::npos);
  ok("quit");
  // The client must be gone before its stderr and prefs are read, so that they are final.
  client->wait(kPatience);
  xxs::test::Client raw(static_cast<std::uint16_t>(port));
  ASSERT_EQ(xxs::test::fields_of(raw.login(kOpenId, "login", 120000)).size(), 7u);
  // Equal ids show that the client logged in under the identifier from the profile reply, not one
  // of its own making.
  EXPECT_EQ(raw.id, id);
  // ...and it never left the client: not in an answer, the log or the store.
  EXPECT_EQ(answers.find(kOpenId), std::string::npos);
  EXPECT_EQ(read_file(tmp / "client.err").find(kOpenId), std::string::npos);
  EXPECT_EQ(read_file(tmp / "data" / "prefs.txt").find(kOpenId), std::string::npos);
}

// The config names no providers, so the entry scene reports the missing login service, yet a tap
// on start still leads into the game and to a login reply.
TEST_F(EntryE2e, WithoutServicesTheGameIsPlayableAndSaysWhatIsMissing) {
  start_client("denglu: true\n");
  ASSERT_EQ(scene(), "begin");
  ok("step");
  EXPECT_EQ(text("name:status"), "登录服务不可用:此版本未接入账号登录服务");
  // Refused for a different reason than in the scripted test: here no scripted provider exists to
  // take the command.
  EXPECT_EQ(cmd("login ok")["error"], "login_provider is not scripted");
  ok("tap name:start");
  ok("step");
  ASSERT_EQ(scene(), "zhuye");
  ASSERT_TRUE(logged_in()) << "no login reply";
  EXPECT_EQ(text("text:0"), "凡人一阶");
  // The ad button still responds without a provider and puts the reason in the information text.
  ok("tap button:94");
  ok("step");
  EXPECT_EQ(text("information"), "广告服务不可用:此版本未接入广告服务");
  ok("quit");
}

}  // namespace

// Drives the real client binary headless through its console: stdin in, one JSON line out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "e2e/binaries.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct HeadlessClient : ::testing::Test {
  support::TempDir tmp;
  std::unique_ptr<support::Process> client;

  void SetUp() override {
    // A scene of its own, so the test does not move with the game's screens.
    fs::create_directories(tmp / "assets" / "scenes");
    std::ofstream(tmp / "assets" / "scenes" / "begin.yaml") << R"(objects:
  - name: shop
    components: [group]
    children:
      - name: buy
        slot: button 0
        components: [image, button]
        children:
          - {name: label, components: [{text: {text: "购买"}}]}
      - name: volume
        slot: scrollbar 2
        components: [scrollbar]
      - name: chat
        slot: input 0
        components: [input]
  - name: endbutton
    slot: endbutton
    rect: {stretch: true}
    components:
      - image
      - button
      - group: {alpha: 0, interactable: false, hit: false}
    children:
      - {name: message, components: [text]}
)";
    std::ofstream(tmp / "config.yaml") << "contact: test\n";
    client = std::make_unique<support::Process>(
        kClient,
        support::client_on_test_clock({"--headless", "--data-dir", (tmp / "data").string(),
                                       "--assets", (tmp / "assets").string(), "--config",
                                       (tmp / "config.yaml").string(), "--server", "127.0.0.1:1"}),
        support::client_env(), (tmp / "stderr.txt").string());
  }

  json cmd(std::string_view line) {
    auto out = client->request(line, 30s);
    if (!out) {
      ADD_FAILURE() << "no answer to '" << line << "'";
      return json{{"error", "no answer"}};
    }
    json j = json::parse(*out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not JSON: " << *out;
    return j;
  }
};

TEST_F(HeadlessClient, AnswersEveryCommandWithOneJsonLineAndQuits) {
  EXPECT_EQ(cmd("scene")["scene"], "begin");
  json end = cmd("get endbutton");
  EXPECT_EQ(end["kind"], "button");
  EXPECT_EQ(end["effective_alpha"], 0);
  EXPECT_EQ(end["interactable"], false);
  EXPECT_TRUE(cmd("tap endbutton").contains("error"));
  EXPECT_EQ(cmd("tap button:0")["ok"], true);
  EXPECT_EQ(cmd("get button:0/text:0")["text"], "购买");
  EXPECT_EQ(cmd("scroll scrollbar:2 0.5")["ok"], true);
  EXPECT_EQ(cmd("get scrollbar:2")["value"], 0.5);
  EXPECT_EQ(cmd("type input:0 道友 你好")["ok"], true);
  EXPECT_EQ(cmd("get input:0")["text"], "道友 你好");
  EXPECT_EQ(cmd("step 25")["ok"], true);
  EXPECT_EQ(cmd("pump 40")["ok"], true);

  // Bad input is answered and the client goes on.
  EXPECT_TRUE(cmd("fly away").contains("error"));
  EXPECT_TRUE(cmd("").contains("error"));
  EXPECT_TRUE(cmd("step many").contains("error"));
  EXPECT_TRUE(cmd(std::string(100000, 'x')).contains("error"));
  EXPECT_EQ(cmd("scene")["scene"], "begin");

  EXPECT_TRUE(cmd("log")["entries"].is_array());
  EXPECT_EQ(cmd("prefs"), json::parse(R"({"floats":{},"texts":{}})"));
  // No controller in this scene; the shared fields are there, the credential only as a flag.
  json state = cmd("state");
  EXPECT_EQ(state["zhuye"], json::object());
  EXPECT_EQ(state["globle"]["password_set"], false);
  EXPECT_FALSE(state["globle"].contains("password"));
  EXPECT_EQ(cmd("quit")["ok"], true);
  auto status = client->wait(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(HeadlessClient, EndOfInputEndsTheClient) {
  EXPECT_EQ(cmd("step")["ok"], true);
  client->close_stdin();
  auto status = client->wait(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// Frames are drawn only when something on screen changed: a static screen draws its first
// frame and then none over many steps; a text change draws one.
TEST_F(HeadlessClient, AStaticScreenDrawsNothingAndATextChangeDrawsOneFrame) {
  EXPECT_EQ(cmd("step")["ok"], true);
  EXPECT_EQ(cmd("frames"), json::parse(R"({"frames":1,"drawn":1,"drawn_whole":1})"));
  EXPECT_EQ(cmd("step 500")["ok"], true);
  EXPECT_EQ(cmd("frames"), json::parse(R"({"frames":501,"drawn":1,"drawn_whole":1})"));
  EXPECT_EQ(cmd("type input:0 道友")["ok"], true);
  EXPECT_EQ(cmd("step 100")["ok"], true);
  json f = cmd("frames");
  EXPECT_EQ(f["frames"], 601);
  EXPECT_EQ(f["drawn"], 2);
  EXPECT_EQ(f["drawn_whole"], 1) << "an input field's text is bounded by the field";
}

// SIGINT (Ctrl-C) and SIGTERM end the client cleanly, settings saved, wherever the signal
// lands: it is read on the main thread even while that thread waits for console input.
TEST_F(HeadlessClient, InterruptAndTerminateQuitCleanlyAndSave) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::remove_all(tmp / "data");
    if (sig != SIGINT) SetUp();
    EXPECT_EQ(cmd("step 5")["ok"], true);
    ::kill(client->pid(), sig);
    auto status = client->wait(30s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(fs::exists(tmp / "data" / "prefs.txt"));
    std::ifstream in(tmp / "stderr.txt");
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("received: quitting"), std::string::npos) << err;
  }
}

TEST(ClientCommandLine, BadArgumentsFailWithUsageAndNothingOnStdout) {
  support::TempDir tmp;
  const std::vector<std::string> bad[] = {
      {"--bogus"},
      {"--server"},
      {"--server", "host:99999"},
      {"--server", "bad host"},
      {"--headless=yes"},
      {"--headless", "--config", (tmp / "missing.yaml").string()},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(args.back());
    support::Process p(kClient, args, {}, (tmp / "stderr.txt").string());
    EXPECT_FALSE(p.read_line(30s));  // stdout closes without a line
    auto status = p.wait(30s);
    ASSERT_TRUE(status);
    EXPECT_NE(WEXITSTATUS(*status), 0);
  }
}

}  // namespace

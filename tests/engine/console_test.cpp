/*
 * Drives the text console the way an outside script would: one command line in, one line of JSON
 * out. The fixture builds a small scene, hands it to a runtime and puts a console with a fake
 * backend on top; its cmd helper sends a line and parses the answer. Tests then compare the answer
 * with what the scene's widgets, listeners and counters recorded. Selectors such as
 * button:3/text:0 start at a scene slot and go on to a numbered part of that widget. The splitter
 * that cuts incoming bytes into command lines is tested on its own, without a scene.
 */
#include "engine/console.h"

#include <gtest/gtest.h>

#include "engine/layout.h"
#include "engine/prefs.h"
#include "engine/scroll_view.h"
#include "support/temp_dir.h"

namespace {

using json = nlohmann::json;
using namespace eng;

struct Counter : BehaviourOf<Counter> {
  std::string_view kind() const override { return "counter"; }
  int steps = 0, frames = 0, escapes = 0;
  void fixed_step() override { ++steps; }
  // Counts before it throws, so a test can tell a handler that ran and failed from one that was
  // not reached.
  void key_pressed(Key k) override {
    if (k == Key::escape) ++escapes;
    if (throw_on_key) throw std::runtime_error("key handler failed");
  }
  bool throw_on_key = false;
  void frame(float) override { ++frames; }
};

// Stands in for a window: it draws nothing and records the screenshot paths it is given. The path
// /fail.png throws, which gives the console a backend failure to answer.
class FakeBackend : public Backend {
 public:
  bool pump_events(Runtime&) override { return true; }
  void present(const Scene&) override {}
  void screenshot(const Scene&, const std::string& path) override {
    if (path == "/fail.png") throw std::runtime_error("cannot write");
    shots.push_back(path);
  }
  std::vector<std::string> shots;
};

// A small scene: a panel (group) holding a button with a label and an icon, a scroll bar,
// an input field and a hidden error panel.
struct ConsoleTest : ::testing::Test {
  // The runtime and backend come before the console, which is built from both; members are
  // destroyed in reverse, so the console goes first.
  Runtime rt;
  FakeBackend backend;
  Console console{rt, &backend};
  // Plain pointers into the scene. The runtime owns the scene after SetUp, so they hold only as
  // long as it keeps it.
  Object* panel = nullptr;
  Object* btn = nullptr;
  Counter* counter = nullptr;
  int taps = 0;
  std::vector<float> scrolled;

  void SetUp() override {
    rt.log().set_stderr_enabled(false);
    auto s = std::make_unique<Scene>("zhuye");
    panel = s->root().create_child("panel");
    // The button has no group of its own, so its effective alpha comes from this one.
    panel->add<CanvasGroup>()->alpha = 0.5f;
    btn = panel->create_child("buy");
    btn->position = {10, 20, 0};
    auto* im = btn->add<Image>();
    im->sprite = "lingshi";
    im->set_fill(0.3f);
    btn->add<Button>()->add_listener([this] { ++taps; });
    Object* label = btn->create_child("label");
    label->add<Text>()->text = "购买";
    Object* icon = btn->create_child("icon");
    icon->add<Image>();
    // The icon carries a text as well as an image, so the button has two texts below it, numbered
    // 0 (label) and 1 (icon).
    icon->add<Text>()->text = "second";
    icon->add<Animator>()->set_integer("glow", 1);
    // A slot is a kind and an index; the console reaches this one as button:3.
    s->slots.set("button", 3, btn);
    s->slots.set("text", 0, label);

    Object* bar = s->root().create_child("bar");
    bar->add<ScrollBar>()->add_listener([this](float v) { scrolled.push_back(v); });
    s->slots.set("scrollbar", 2, bar);
    Object* input = s->root().create_child("name");
    input->add<InputField>()->character_limit = 4;
    s->slots.set("input", 0, input);

    Object* end = s->root().create_child("endbutton");
    end->add<Button>();
    auto* g = end->add<CanvasGroup>();
    g->alpha = 0;
    g->interactable = false;
    g->blocks_raycasts = false;
    // Index 0 lets the selector leave the number out, as in "get endbutton".
    s->slots.set("endbutton", 0, end);
    counter = s->root().add<Counter>();
    // Only the owning pointer moves, not the objects, so the pointers kept above stay valid.
    rt.set_scene(std::move(s));
  }

  // An answer has to be a single line, since the newline marks its end for the reader. Text that
  // is not JSON makes parse throw and fails the test.
  json cmd(std::string_view line) {
    std::string out = console.handle(line);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    return json::parse(out);
  }
};

TEST_F(ConsoleTest, StepRunsFixedStepsEachWithAFrame) {
  EXPECT_EQ(cmd("step"), json::parse(R"({"ok":true})"));
  EXPECT_EQ(cmd("step 5")["ok"], true);
  // One step from the bare command, which defaults to 1, and five from the second.
  EXPECT_EQ(counter->steps, 6);
  EXPECT_EQ(counter->frames, 6);
}

TEST_F(ConsoleTest, GetDescribesTheWidgetAndItsParts) {
  json j = cmd("get button:3");
  EXPECT_EQ(j["kind"], "button");
  EXPECT_EQ(j["name"], "buy");
  EXPECT_EQ(j["sprite"], "lingshi");
  // The stored value is the float 0.3f, about 0.3000000119. Equality with the double 0.3 holds
  // only if the console writes the short decimal.
  EXPECT_EQ(j["fill"], 0.3);
  EXPECT_EQ(j["effective_alpha"], 0.5);
  EXPECT_EQ(j["interactable"], true);
  EXPECT_EQ(j["hit_testing"], true);
  EXPECT_EQ(j["active"], true);
  EXPECT_EQ(j["position"], json::parse("[10,20,0]"));
  EXPECT_EQ(j["scale"], json::parse("[1,1,1]"));
  EXPECT_EQ(j["children"], 2);
  EXPECT_FALSE(j.contains("text"));  // the label is a child; reach it with /text:0

  EXPECT_EQ(cmd("get button:3/text:0")["text"], "购买");
  EXPECT_EQ(cmd("get button:3/text:1")["text"], "second");
  // The button's own image counts as 0, so the icon's is number 1.
  json icon = cmd("get button:3/image:1");
  EXPECT_EQ(icon["kind"], "image");
  EXPECT_EQ(icon["name"], "icon");
  EXPECT_EQ(icon["sprite"], nullptr);
  EXPECT_EQ(cmd("get button:3/animator:0")["params"], json::parse(R"({"glow":1})"));
  // The path runs through object names from below the root.
  EXPECT_EQ(cmd("get name:panel/buy/label")["text"], "购买");
  EXPECT_EQ(cmd("get text:0")["color"].size(), 4u);
  EXPECT_EQ(cmd("get name:panel")["alpha"], 0.5);

  json end = cmd("get endbutton");
  EXPECT_EQ(end["alpha"], 0);
  EXPECT_EQ(end["interactable"], false);
  EXPECT_EQ(end["hit_testing"], false);
}

TEST_F(ConsoleTest, TapFiresListenersOnlyWhenATapCould) {
  EXPECT_EQ(cmd("tap button:3")["ok"], true);
  EXPECT_EQ(taps, 1);
  // Counting starts at the widget itself, so button:0 under button:3 is the same button.
  EXPECT_EQ(cmd("tap button:3/button:0")["ok"], true);
  EXPECT_EQ(taps, 2);

  // The flag is on the parent's group, yet it closes the button inside.
  panel->get<CanvasGroup>()->blocks_raycasts = false;
  json j = cmd("tap button:3");
  EXPECT_NE(j["error"].get<std::string>().find("hit-testable"), std::string::npos) << j;
  panel->get<CanvasGroup>()->blocks_raycasts = true;
  panel->get<CanvasGroup>()->interactable = false;
  EXPECT_TRUE(cmd("tap button:3").contains("error"));
  EXPECT_TRUE(cmd("tap endbutton").contains("error"));
  EXPECT_TRUE(cmd("tap text:0").contains("error"));  // no button there
  // The count is unchanged, so none of the refused taps reached a listener.
  EXPECT_EQ(taps, 2);
}

TEST_F(ConsoleTest, TapThatThrowsIsAnsweredAndLogged) {
  btn->get<Button>()->add_listener([] { throw std::runtime_error("handler broke"); });
  // The tap itself was delivered, so the answer is ok; the listener's failure goes to the log
  // instead.
  EXPECT_EQ(cmd("tap button:3")["ok"], true);
  json log = cmd("log");
  ASSERT_EQ(log["entries"].size(), 1u);
  EXPECT_EQ(log["entries"][0]["type"], "exception");
  EXPECT_EQ(log["entries"][0]["text"], "handler broke");
  EXPECT_TRUE(log["entries"][0].contains("trace"));
  EXPECT_TRUE(cmd("log")["entries"].empty());  // only what is new
  EXPECT_EQ(cmd("step")["ok"], true);
}

TEST_F(ConsoleTest, ScrollAndTypeActAsTheUserWould) {
  // 0.75 is exact in binary, so it compares equal as float and as double.
  EXPECT_EQ(cmd("scroll scrollbar:2 0.75")["value"], 0.75);
  EXPECT_EQ(cmd("scroll scrollbar:2 0.75")["ok"], true);
  EXPECT_EQ(scrolled, std::vector<float>{0.75f});  // no change, no notification
  EXPECT_EQ(cmd("get scrollbar:2")["value"], 0.75);

  EXPECT_EQ(cmd("type input:0 道友 你好")["ok"], true);
  // The limit counts characters, not bytes: two characters, the space and one more make four,
  // though each Chinese one takes three bytes in UTF-8.
  EXPECT_EQ(cmd("get input:0")["text"], "道友 你");  // four characters at most
  // Quotes keep the leading space, and \" inside them stands for a quote.
  EXPECT_EQ(cmd(R"(type input:0 " a\"b")")["ok"], true);
  EXPECT_EQ(cmd("get input:0")["text"], " a\"b");
  // With nothing after the selector the field is emptied.
  EXPECT_EQ(cmd("type input:0")["ok"], true);
  EXPECT_EQ(cmd("get input:0")["text"], "");
}

TEST_F(ConsoleTest, WheelScrollsAListAndTapBringsARowIntoViewFirst) {
  // Four rows of 100 in a view 200 high.
  Object* list = rt.scene()->root().create_child("list");
  list->rect.size_delta = {400, 200};
  list->add<LayoutGroup>();
  list->add<ScrollView>()->step = 30;
  std::vector<int> rows_tapped;
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value because the loop variable is gone when a tap comes.
    Object* row = list->create_child("row" + std::to_string(i));
    row->rect.size_delta = {400, 100};
    row->add<Button>()->add_listener([&rows_tapped, i] { rows_tapped.push_back(i); });
  }
  rt.scene()->slots.set("container", 1, list);
  // The rows have to be laid out before the offsets below mean anything. Content is 4 * 100 = 400
  // in a view of 200, which leaves a range of 200.
  apply_layout(*list);

  EXPECT_EQ(cmd("get container:1")["offset"], 0);
  EXPECT_EQ(cmd("get container:1")["range"], 200);
  // A negative wheel moves down the list: 2 notches * 30 = 60. The -100 below would ask for 60 +
  // 3000 and stops at 200; one notch back gives 200 - 30 = 170.
  EXPECT_EQ(cmd("wheel container:1 -2")["offset"], 60);
  EXPECT_EQ(cmd("wheel name:list/row0 -100")["offset"], 200);  // a row speaks for its list
  EXPECT_EQ(cmd("wheel container:1 1")["offset"], 170);

  EXPECT_EQ(cmd("tap name:list/row0")["ok"], true);  // out of view above: scrolled to first
  EXPECT_EQ(cmd("get container:1")["offset"], 0);
  // Row 3 covers 300 to 400, so 200 is the offset that shows it whole.
  EXPECT_EQ(cmd("tap name:list/row3")["ok"], true);
  EXPECT_EQ(cmd("get container:1")["offset"], 200);
  EXPECT_EQ(rows_tapped, (std::vector<int>{0, 3}));

  EXPECT_TRUE(cmd("wheel button:3 1").contains("error"));  // in no view
  EXPECT_TRUE(cmd("wheel container:1 down").contains("error"));
  EXPECT_TRUE(cmd("wheel container:1").contains("error"));
  // A refused wheel leaves the list where the last tap put it.
  EXPECT_EQ(cmd("get container:1")["offset"], 200);
}

TEST_F(ConsoleTest, BadInputAnswersAnErrorAndChangesNothing) {
  // The lines cover missing, extra, malformed and out-of-range arguments, unknown commands and
  // selectors, widgets of the wrong type and a backend that throws.
  const char* bad[] = {
      "",
      "   ",
      "fly",
      "step x",
      "step -1",
      "step 1 2",
      "step 99999999",
      "pump 40000",
      "get",
      "get text:x",
      "get text:99",
      "get nothing:1",
      "get name:",
      "get button:3/text:9",
      "get button:3/text:-1",
      "tap",
      "scroll scrollbar:2",
      "scroll scrollbar:2 1.5",
      "scroll scrollbar:2 nan",
      "scroll scrollbar:2 0.1x",
      "scroll button:3 0.5",
      "type button:3 hi",
      "type input:0 \"unterminated",
      "screenshot",
      "screenshot /fail.png",
      "quit now",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    json j = cmd(line);
    ASSERT_TRUE(j.contains("error")) << j;
    EXPECT_FALSE(j["error"].get<std::string>().empty());
  }
  // The state is checked after the whole list: a command like "step 1 2" must not run its first
  // part before it finds the rest wrong, and "quit now" must not quit.
  EXPECT_EQ(counter->steps, 0);
  EXPECT_TRUE(scrolled.empty());
  EXPECT_EQ(cmd("get input:0")["text"], "");
  EXPECT_FALSE(console.quit_requested());
  // One byte over the longest line accepted.
  std::string huge(Console::kMaxLine + 1, 'x');
  EXPECT_TRUE(cmd(huge).contains("error"));
}

// The JSON library throws by default when asked to write text that is not UTF-8, so the console
// has to deal with the bad bytes; the readable part must still come through.
TEST_F(ConsoleTest, InvalidUtf8InAWidgetStillGivesValidJson) {
  btn->find("label")->get<Text>()->text = "bad \xff\xfe bytes";
  json j = cmd("get text:0");
  EXPECT_NE(j["text"].get<std::string>().find("bad"), std::string::npos);
}

TEST_F(ConsoleTest, GameHooksAndRegisteredSelectors) {
  // Without a hook both parts are present but empty, so a reader finds the same keys either way.
  EXPECT_EQ(cmd("state"), json::parse(R"({"zhuye":{},"globle":{}})"));
  console.state = [] {
    return json{{"zhuye", {{"xiu_int", 3}}}, {"globle", {{"password_set", true}}}};
  };
  EXPECT_EQ(cmd("state")["zhuye"]["xiu_int"], 3);

  AudioSource music;
  music.volume = 0.5f;
  music.play();
  // Captures a local by reference, so the hook may be asked only while this test body runs.
  console.sound_sources = [&] {
    return std::vector<std::pair<std::string, AudioSource*>>{{"music", &music}};
  };
  json s = cmd("sound");
  EXPECT_EQ(s["sources"]["music"]["playing"], true);
  EXPECT_EQ(s["sources"]["music"]["volume"], 0.5);
  EXPECT_EQ(s["sources"]["music"]["loop"], false);

  // The selector gets what follows the first colon up to the slash, here "list:0" with its own
  // colon. Returning null makes the command answer an error.
  console.register_selector(
      "row", [this](std::string_view arg) -> Object* { return arg == "list:0" ? btn : nullptr; });
  console.register_selector("board", [this](std::string_view) { return panel; });
  EXPECT_EQ(cmd("get row:list:0/text:0")["text"], "购买");
  EXPECT_TRUE(cmd("get row:list:1").contains("error"));
  EXPECT_EQ(cmd("get board")["name"], "panel");
  EXPECT_EQ(cmd("scene")["scene"], "zhuye");

  // Game commands get the rest of the line; what they throw is the answer.
  console.register_command("echo", "echo TEXT", [](std::string_view rest) -> json {
    if (rest.empty()) throw std::runtime_error("usage: echo TEXT");
    return {{"said", std::string(rest)}};
  });
  // The double space survives: the rest of the line is passed on as it is, not split into words.
  EXPECT_EQ(cmd("echo two  words")["said"], "two  words");
  EXPECT_EQ(cmd("echo")["error"], "usage: echo TEXT");
  EXPECT_EQ(cmd("help")["commands"].back(), "echo TEXT");
  // A built-in name cannot be taken over by a game command.
  EXPECT_THROW(console.register_command("step", "step", [](std::string_view) { return json(); }),
               std::logic_error);
}

TEST_F(ConsoleTest, PrefsScreenshotAndQuit) {
  support::TempDir tmp;
  Prefs prefs(tmp.path());
  prefs.set_float("soundA", 0.3f);
  prefs.set_string("tapid", "abc");
  // The store already has values, but the runtime does not point to it yet, so the answer is empty
  // and not an error.
  EXPECT_EQ(cmd("prefs"), json::parse(R"({"floats":{},"texts":{}})"));
  rt.prefs = &prefs;
  EXPECT_EQ(cmd("prefs"), json::parse(R"({"floats":{"soundA":0.3},"texts":{"tapid":"abc"}})"));
  // The path is the whole rest of the line, so it may hold spaces without quotes.
  EXPECT_EQ(cmd("screenshot /tmp/shot one.png")["ok"], true);
  EXPECT_EQ(backend.shots, std::vector<std::string>{"/tmp/shot one.png"});
  // Quitting only raises a flag that the owner of the console reads.
  EXPECT_EQ(cmd("quit")["ok"], true);
  EXPECT_TRUE(console.quit_requested());
}

TEST_F(ConsoleTest, PumpStepsUntilTheQueueIsDrainedAndQuiet) {
  size_t queued = 5;
  uint64_t received = 5;
  counter->steps = 0;
  // Each step takes one message off, as the controller does.
  struct Drain : BehaviourOf<Drain> {
    std::string_view kind() const override { return "drain"; }
    size_t* q = nullptr;
    void fixed_step() override {
      // The check keeps the unsigned count from wrapping round at zero.
      if (*q) --*q;
    }
  };
  rt.scene()->root().add<Drain>()->q = &queued;
  // The console learns the queue's state only through these two hooks. The received count stands
  // still here, so nothing new seems to arrive while it pumps.
  console.inbound_pending = [&] { return queued; };
  console.inbound_received_count = [&] { return received; };
  json j = cmd("pump 0");
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(queued, 0u);
  // Five queued messages at one a step make five steps, with none added after the queue is empty.
  EXPECT_EQ(j["steps"], 5);
}

// Bytes may arrive cut anywhere: "get te" waits for the "xt:0" of the next feed, and the \r before
// a newline is dropped.
TEST(LineSplitterTest, SplitsLinesAndBoundsLongOnes) {
  LineSplitter s;
  s.feed("step 1\r\nget te");
  s.feed("xt:0\n");
  EXPECT_EQ(s.next()->text, "step 1");
  EXPECT_EQ(s.next()->text, "get text:0");
  EXPECT_FALSE(s.next());
  std::string big(Console::kMaxLine + 10, 'y');
  // Two oversized pieces without a newline are still one line. It comes out once, marked overlong,
  // and the line after it is unharmed.
  s.feed(big);
  s.feed(big);
  s.feed("\nquit");
  auto l = s.next();
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->overlong);
  EXPECT_FALSE(s.next());
  // The last line has no newline, so next holds it back and finish hands it over, once.
  EXPECT_EQ(s.finish()->text, "quit");
  EXPECT_FALSE(s.finish());
}

// Escape reaches the scene's started behaviours inside the exception boundary; other keys are
// refused and change nothing.
TEST_F(ConsoleTest, KeyEscapeReachesTheBehavioursAndAFailureIsLogged) {
  // One step starts the behaviours; the key would not reach the counter before that.
  console.handle("step");
  EXPECT_EQ(json::parse(console.handle("key escape")), json({{"ok", true}}));
  EXPECT_EQ(counter->escapes, 1);
  EXPECT_TRUE(json::parse(console.handle("key enter")).contains("error"));
  EXPECT_TRUE(json::parse(console.handle("key escape now")).contains("error"));
  EXPECT_EQ(counter->escapes, 1);
  counter->throw_on_key = true;
  // Empties the log, so what the last check finds was written by the failing key press.
  console.handle("log");
  EXPECT_EQ(json::parse(console.handle("key escape")), json({{"ok", true}}));
  // The handler counted before it threw, so the key did arrive, and the command was still answered
  // with ok.
  EXPECT_EQ(counter->escapes, 2);
  EXPECT_NE(console.handle("log").find("key handler failed"), std::string::npos);
}

}  // namespace

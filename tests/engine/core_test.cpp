// The engine core as the game leans on it: child counting, template copies, group opacity,
// scroll-bar notification and the exception boundary.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/group.h"
#include "engine/lookup.h"
#include "engine/runtime.h"

namespace {

using namespace eng;

// The sketch below gives the tree. Images and texts are added in differing order on the objects,
// and each type is counted for itself.
TEST(ChildCounting, OwnComponentFirstThenDepthFirstPreOrder) {
  // row (image, text "r")
  //   a (text "a")
  //     a1 (text "a1", image)
  //   b (image, text "b")
  Object row("row");
  row.add<Image>();
  row.add<Text>()->text = "r";
  Object* a = row.create_child("a");
  a->add<Text>()->text = "a";
  Object* a1 = a->create_child("a1");
  a1->add<Text>()->text = "a1";
  Image* a1_image = a1->add<Image>();
  Object* b = row.create_child("b");
  Image* b_image = b->add<Image>();
  b->add<Text>()->text = "b";

  std::vector<std::string> order;
  // Past the last text the lookup returns null, which ends the loop.
  for (size_t k = 0; Text* t = child_text(&row, k); ++k) order.push_back(t->text);
  EXPECT_EQ(order, (std::vector<std::string>{"r", "a", "a1", "b"}));
  EXPECT_EQ(child_image(&row, 0), row.get<Image>());
  EXPECT_EQ(child_image(&row, 1), a1_image);  // a1 comes before its uncle b
  EXPECT_EQ(child_image(&row, 2), b_image);
  EXPECT_EQ(child_image(&row, 3), nullptr);
  EXPECT_EQ(child_text(a, 0)->text, "a");  // counting starts at the widget itself
  EXPECT_EQ(first_child_button(&row), nullptr);
  // A null widget gives null, so lookups can be chained without a check between them.
  EXPECT_EQ(child_text(nullptr, 0), nullptr);
}

// Holds one reference of each sort a copy must handle: an object inside the template, an object
// outside it and a component.
struct Follow : BehaviourOf<Follow> {
  std::string_view kind() const override { return "follow"; }
  Object* inside = nullptr;
  Object* outside = nullptr;
  Text* label = nullptr;
  int steps = 0;
  void fixed_step() override { ++steps; }
  // Runs on the copy, whose fields still hold the template's pointers. The map turns a pointer
  // into the template into its counterpart in the copy and gives any other back unchanged. A
  // reference left out here would keep pointing into the template.
  void remap(const CloneMap& m) override {
    inside = m.map(inside);
    outside = m.map(outside);
    label = m.map(label);
  }
};

TEST(Instantiate, ReferencesInsideTheTemplateFollowTheCopyOutsideOnesStay) {
  Object canvas("canvas");
  Object* world = canvas.create_child("world");
  auto tmpl = std::make_unique<Object>("row");
  Object* label = tmpl->create_child("label");
  label->add<Text>()->text = "x";
  // A second text on the same object, so that mapping a component has to keep its place and not
  // just take the first of its type.
  label->add<Text>()->text = "second";
  auto* f = tmpl->add<Follow>();
  f->inside = label;
  // The world object hangs under the canvas, not under the template, so it is not copied.
  f->outside = world;
  f->label = label->get<Text>(1);
  f->steps = 3;

  Object* copy = instantiate(*tmpl, &canvas);
  ASSERT_EQ(copy->parent(), &canvas);
  auto* g = copy->get<Follow>();
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g, f);
  EXPECT_EQ(g->inside, copy->find("label"));
  EXPECT_EQ(g->outside, world);
  EXPECT_EQ(g->label, copy->find("label")->get<Text>(1));  // same place among its kind
  EXPECT_EQ(g->label->text, "second");
  // Plain values come across with the copy; only pointers need remapping.
  EXPECT_EQ(g->steps, 3);
  // The copy begins as not started.
  EXPECT_FALSE(g->started);
  // The template is untouched.
  EXPECT_EQ(f->inside, label);
}

TEST(GroupOpacity, AlphaMultipliesAndAnyClosedGroupBlocksTaps) {
  Object panel("panel");
  auto* pg = panel.add<CanvasGroup>();
  Object* row = panel.create_child("row");
  auto* rg = row->add<CanvasGroup>();
  Object* btn = row->create_child("btn");
  auto* b = btn->add<Button>();
  pg->alpha = 0.5f;
  rg->alpha = 0.5f;
  // The two groups multiply: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(effective_alpha(btn), 0.25f);
  EXPECT_TRUE(can_tap(btn));

  struct Case {
    const char* what;
    std::function<void()> change;
    const char* why;
  };
  // Each case closes one thing on the way from the button up to the panel, and names words that
  // the reason must contain.
  Case cases[] = {
      {"parent not hit-testable", [&] { pg->blocks_raycasts = false; }, "hit-testable"},
      {"own group not interactable", [&] { rg->interactable = false; }, "not interactable"},
      {"button off", [&] { b->interactable = false; }, "button is not interactable"},
      {"inactive parent", [&] { panel.active = false; }, "not active"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // Filled in by can_tap when it refuses; the calls without it ask only for the answer.
    std::string why;
    EXPECT_FALSE(can_tap(btn, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    *pg = CanvasGroup{};
    *rg = CanvasGroup{};
    // Everything is opened again after each case, or the next refusal could come from an earlier
    // change.
    b->interactable = true;
    panel.active = true;
    EXPECT_TRUE(can_tap(btn));
  }
  // Alpha alone does not block: a transparent panel still takes taps unless its flags say so.
  pg->alpha = 0;
  EXPECT_TRUE(can_tap(btn));
}

// Traced: 0.5 fires, its repeat does not; 3 is cut to 1 and fires, so the following 1 is no
// change; the silent 0.2 is stored, which makes the next 0.2 no change either; -1 is cut to 0 and
// fires.
TEST(ScrollBarNotification, FiresOnlyOnChangeAndClamps) {
  ScrollBar s;
  std::vector<float> seen;
  s.add_listener([&](float v) { seen.push_back(v); });
  s.set_value(0.5f);
  s.set_value(0.5f);
  s.set_value(3);
  s.set_value(1);
  s.set_value_silently(0.2f);
  s.set_value(0.2f);
  s.set_value(-1);
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1, 0}));
}

// Fails on demand in either callback. The step is counted before the throw, so the count shows
// that the callback was called even when it failed.
struct Thrower : BehaviourOf<Thrower> {
  std::string_view kind() const override { return "thrower"; }
  bool in_step = false, in_frame = false;
  int steps = 0;
  void fixed_step() override {
    ++steps;
    if (in_step) throw std::out_of_range("index 7 out of range");
  }
  void frame(float) override {
    if (in_frame) throw std::runtime_error("bad frame");
  }
};

// Collects what the runtime logs. The button and the thrower sit on one object, so the three kinds
// of failure share the path canvas/panel/btn, which starts with the root's name.
struct Boundary : ::testing::Test {
  Runtime rt;
  std::vector<LogEntry> entries;
  Thrower* thrower = nullptr;
  Button* button = nullptr;
  void SetUp() override {
    rt.log().set_stderr_enabled(false);
    rt.log().add_receiver([this](const std::string& text, const std::string& trace, LogType t) {
      entries.push_back({t, text, trace});
    });
    auto scene = std::make_unique<Scene>("test");
    Object* o = scene->root().create_child("panel")->create_child("btn");
    button = o->add<Button>();
    thrower = o->add<Thrower>();
    // The scene changes owner here; button and thrower stay valid as long as the runtime keeps it.
    rt.set_scene(std::move(scene));
  }
};

TEST_F(Boundary, ExceptionsInTapStepAndFrameAreLoggedWithTraceAndTheRuntimeGoesOn) {
  int later_listener = 0;
  // Listeners run in the order they were added, so the throwing one comes before the counting one.
  button->add_listener([] { throw std::invalid_argument("not a number: abc"); });
  button->add_listener([&] { ++later_listener; });
  rt.tap(*button);
  thrower->in_step = true;
  rt.fixed_step();
  // Each switch is turned off before the next call, so that each call gives one entry and the
  // order of the entries is known.
  thrower->in_step = false;
  thrower->in_frame = true;
  rt.frame(0.02f);
  thrower->in_frame = false;

  // The loop below indexes three entries, so a wrong count ends the test here.
  ASSERT_EQ(entries.size(), 3u);
  const char* texts[] = {"not a number: abc", "index 7 out of range", "bad frame"};
  const char* wheres[] = {"tap canvas/panel/btn", "fixed step thrower on canvas/panel/btn",
                          "frame thrower on canvas/panel/btn"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].type, LogType::Exception);
    EXPECT_EQ(entries[i].text, texts[i]);
    EXPECT_NE(entries[i].trace.find(wheres[i]), std::string::npos) << entries[i].trace;
  }
  // The trace also names the exception's type, which the message alone does not tell.
  EXPECT_NE(entries[0].trace.find("std::invalid_argument"), std::string::npos);
  EXPECT_EQ(later_listener, 0);  // the tap stopped where it threw

  int before = thrower->steps;
  // Two full steps after the failures: both reach the thrower, so a behaviour that threw is not
  // switched off, and no new entry is logged.
  rt.step();
  rt.step();
  EXPECT_EQ(thrower->steps, before + 2);
  EXPECT_EQ(entries.size(), 3u);
}

}  // namespace

// Which widget a tap lands on, and which button it fires.
#include "engine/pick.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/runtime.h"

namespace {

// Gives each test a runtime with an empty scene and two tap counters, to which the buttons'
// listeners point.
class Pick : public ::testing::Test {
 protected:
  Pick() {
    rt.log().set_stderr_enabled(false);
    auto s = std::make_unique<eng::Scene>("test");
    // The raw pointer is taken before the move, because the runtime owns the scene from then on.
    scene = s.get();
    rt.set_scene(std::move(s));
  }
  // The listener keeps the pointer to the counter, so the counter must live as long as the button
  // may be tapped; the fixture's own members do.
  eng::Object* button(eng::Object& parent, const char* name, eng::Vec3 pos, int* taps) {
    eng::Object* o = parent.create_child(name);
    o->position = pos;
    o->rect.size_delta = {200, 100};
    o->add<eng::Image>();
    o->add<eng::Button>()->add_listener([taps] { ++*taps; });
    return o;
  }
  eng::Runtime rt;
  eng::Scene* scene = nullptr;
  int a = 0, b = 0;
};

TEST_F(Pick, TheTopMostWidgetTakesTheTapAndOnlyInsideItsRect) {
  eng::Object& root = scene->root();
  button(root, "under", {}, &a);
  button(root, "over", {50, 0, 0}, &b);
  // "under" covers x from -100 to 100 and "over" from -50 to 150. At 100 the later sibling wins,
  // at -90 only the first is there, and y = 60 is above both, which end at 50.
  EXPECT_EQ(eng::pick(*scene, {100, 0})->name, "over");
  EXPECT_EQ(eng::pick(*scene, {-90, 0})->name, "under");
  EXPECT_EQ(eng::pick(*scene, {0, 60}), nullptr);
  EXPECT_TRUE(eng::tap_at(rt, {100, 0}));
  EXPECT_EQ(b, 1);
  EXPECT_EQ(a, 0);
}

TEST_F(Pick, HiddenGroupsLetTapsThroughAndDisabledOnesSwallowThem) {
  eng::Object& root = scene->root();
  button(root, "under", {}, &a);
  eng::Object* panel = button(root, "panel", {}, &b);
  auto* g = panel->add<eng::CanvasGroup>();
  g->blocks_raycasts = false;  // hidden: not there for taps
  EXPECT_TRUE(eng::tap_at(rt, {0, 0}));
  EXPECT_EQ(a, 1);
  g->blocks_raycasts = true;
  g->interactable = false;  // shown but disabled: catches the tap, fires nothing
  EXPECT_FALSE(eng::tap_at(rt, {0, 0}));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  // An inactive panel is out of the way altogether, even though its group still blocks raycasts,
  // so the tap reaches "under" again.
  panel->active = false;
  EXPECT_TRUE(eng::tap_at(rt, {0, 0}));
  EXPECT_EQ(a, 2);
}

TEST_F(Pick, ATapOnALabelGoesToTheButtonItSitsOn) {
  eng::Object* btn = button(scene->root(), "btn", {}, &a);
  eng::Object* label = btn->create_child("label");
  label->rect.size_delta = {100, 40};
  label->add<eng::Text>()->text = "确定";
  // Picking gives the topmost widget, here the label, which has no button; the tap then climbs
  // from it to the parent that has one.
  EXPECT_EQ(eng::pick(*scene, {0, 0}), label);
  EXPECT_TRUE(eng::tap_at(rt, {0, 0}));
  EXPECT_EQ(a, 1);
  label->add<eng::CanvasGroup>();
  btn->get<eng::Button>()->interactable = false;
  // The climb meets only a button that is switched off, so the label has no target at all.
  EXPECT_EQ(eng::tap_target(label), nullptr);
}

TEST_F(Pick, ImagesThatAreNoRaycastTargetAreSeenThrough) {
  button(scene->root(), "btn", {}, &a);
  eng::Object* icon = scene->root().create_child("icon");
  // The icon comes after the button and would be picked before it if it took raycasts.
  icon->add<eng::Image>()->raycast_target = false;
  EXPECT_EQ(eng::pick(*scene, {0, 0})->name, "btn");
}

TEST_F(Pick, LayersStackByOrderAndTakeTapsOnlyWithAHitTester) {
  eng::Object& root = scene->root();
  eng::Object* first = button(root, "first", {}, &a);
  button(root, "second", {}, &b);
  auto* layer = first->add<eng::DrawLayer>();
  layer->override_sorting = true;
  layer->order = 1;
  // Drawn on top, but a layer without a hit tester is not seen by taps.
  EXPECT_EQ(eng::pick(*scene, {0, 0})->name, "second");
  first->add<eng::LayerHitTester>();
  EXPECT_EQ(eng::pick(*scene, {0, 0})->name, "first");
  std::vector<eng::DrawItem> items;
  eng::drawing_order(*scene, items);
  // The drawing order runs from back to front, so its last item is the one on top.
  EXPECT_EQ(items.back().object, first);
}

TEST_F(Pick, TurnedScaledAndNestedRectsAreHitWhereTheyAreDrawn) {
  eng::Object* parent = scene->root().create_child("parent");
  parent->position = {300, 300, 0};
  parent->scale = {2, 2, 1};
  eng::Object* bar = button(*parent, "bar", {}, &a);
  bar->rotation = {0, 0, 90};  // now 200 tall (x2 = 400) and 100 wide (x2 = 200)
  bar->rect.pivot = {0, 0.5f};
  // The pivot sits at (300, 300), on the middle of the bar's left edge. Turned by 90 degrees and
  // doubled, the bar rises from there to y = 700 and reaches 100 to each side, so x runs from 200
  // to 400: 390 hits and 420 misses.
  EXPECT_EQ(eng::pick(*scene, {300, 650}), bar);
  EXPECT_EQ(eng::pick(*scene, {300, 250}), nullptr) << "below the pivot: the rect starts there";
  EXPECT_EQ(eng::pick(*scene, {390, 400}), bar);
  EXPECT_EQ(eng::pick(*scene, {420, 400}), nullptr);
}

TEST_F(Pick, AWidgetScaledToNothingTakesNoTaps) {
  eng::Object& root = scene->root();
  button(root, "under", {}, &a);
  eng::Object* popup = button(root, "popup", {400, 400, 0}, &b);
  // Collapsed (as a pop-in starts, or on one axis only): drawn nowhere, so hit nowhere.
  for (eng::Vec3 s : {eng::Vec3{0, 0, 1}, eng::Vec3{1, 0, 1}}) {
    popup->scale = s;
    EXPECT_EQ(eng::pick(*scene, {0, 0})->name, "under");
    // A scale of zero cannot be inverted, so mapping the point back into the popup has no valid
    // answer. This far point, outside "under" as well, shows that such a popup does not match
    // everywhere.
    EXPECT_EQ(eng::pick(*scene, {-500, -900}), nullptr);
  }
  popup->scale = {1, 1, 1};
  EXPECT_EQ(eng::pick(*scene, {400, 400}), popup);
}

TEST_F(Pick, StretchedChildrenTakeTheirParentsSize) {
  eng::Object* panel = scene->root().create_child("panel");
  panel->rect.size_delta = {400, 200};
  eng::Object* fill = button(*panel, "fill", {}, &a);
  fill->rect.anchor_min = {0, 0};
  fill->rect.anchor_max = {1, 1};
  fill->rect.size_delta = {-20, 0};
  std::vector<eng::DrawItem> items;
  eng::drawing_order(*scene, items);
  // With the anchors at the parent's corners, size_delta is added to the parent's size: 400 - 20 =
  // 380 wide and 200 + 0 high. The rect thus ends at x = 190, between the two points picked below.
  EXPECT_EQ(items.back().size, (eng::Vec2{380, 200}));
  EXPECT_EQ(eng::pick(*scene, {185, 90}), fill);
  EXPECT_EQ(eng::pick(*scene, {195, 90}), nullptr);
}

}  // namespace

// Panel helper and the pooled feedback lines.
#include "core/panels.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/lookup.h"
#include "engine/runtime.h"
#include "core/text_dis.h"

namespace {

float alpha(const eng::Object* o) {
  return o->get<eng::CanvasGroup>()->alpha;
}

// A scene holding the line template (hidden, with its float) and the two containers.
class LinePool : public ::testing::Test {
 protected:
  LinePool() {
    rt.log().set_stderr_enabled(false);
    auto s = std::make_unique<eng::Scene>("zhuye");
    eng::Object& root = s->root();
    tmpl = root.create_child("line");
    tmpl->position = {0, -300, 0};
    auto* caption = tmpl->add<eng::Text>();
    set_shown(*tmpl->add<eng::CanvasGroup>(), false);
    tmpl->add<text_dis>()->tt_dis = caption;
    tmpl->create_child("msg")->add<eng::Text>();
    container = root.create_child("container2");
    rt.set_scene(std::move(s));
  }
  eng::Object* show(std::string_view str) { return show_line(pool, *tmpl, *container, str); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) rt.fixed_step();
  }

  eng::Runtime rt;
  eng::Object* tmpl = nullptr;
  eng::Object* container = nullptr;
  std::vector<eng::Object*> pool;
};

TEST_F(LinePool, ThreeMessagesInOneStepMakeThreeLinesAndALaterOneReusesTheFirst) {
  for (const char* m : {"一", "二", "三"}) show(m);
  ASSERT_EQ(pool.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pool[i]->parent(), container);
    EXPECT_EQ(pool[i]->position, (eng::Vec3{0, 80, 0}));
    EXPECT_EQ(alpha(pool[i]), 1);
  }
  EXPECT_EQ(eng::child_text(pool[2], 1)->text, "三");
  steps(119);
  EXPECT_EQ(alpha(pool[0]), 1) << "a line stays on screen for 120 steps";
  steps(1);
  for (auto* l : pool) EXPECT_EQ(alpha(l), 0);
  EXPECT_FALSE(pool[0]->get<eng::CanvasGroup>()->interactable);
  EXPECT_EQ(show("四"), pool[0]);
  EXPECT_EQ(pool.size(), 3u);
  EXPECT_EQ(eng::child_text(pool[0], 1)->text, "四");
}

TEST_F(LinePool, ANewLineRisesFromEightyHoldsAndHidesWhileTheTemplateStaysPut) {
  eng::Object* line = show("修为+10");
  steps(1);
  EXPECT_EQ(line->position.y, 85);
  steps(78);
  EXPECT_EQ(line->position.y, 475);
  steps(40);
  EXPECT_EQ(line->position.y, 475);
  EXPECT_EQ(alpha(line), 1);
  steps(1);
  EXPECT_EQ(alpha(line), 0);
  EXPECT_EQ(line->get<text_dis>()->jc, 0);
  // The template neither moved nor showed, and the copy's float drives the copy only.
  EXPECT_EQ(tmpl->position.y, -300);
  EXPECT_EQ(alpha(tmpl), 0);
  EXPECT_EQ(line->get<text_dis>()->tt_dis, line->get<eng::Text>());
}

TEST_F(LinePool, TheFirstFreeLineIsTakenEvenWhenALaterOneIsFree) {
  for (const char* m : {"a", "b", "c"}) show(m);
  Veil_text_dis(pool[1], 0);
  Veil_text_dis(pool[2], 0);
  EXPECT_EQ(show("d"), pool[1]);
  EXPECT_EQ(alpha(pool[2]), 0);
}

TEST_F(LinePool, AReusedLineRestartsAtEightyWhereverItWas) {
  eng::Object* line = show("a");
  steps(30);
  Veil_text_dis(line, 0);  // hidden from outside mid-flight
  ASSERT_EQ(line->position.y, 230);
  EXPECT_EQ(show("b"), line);
  EXPECT_EQ(line->position.y, 80);
  steps(1);
  EXPECT_EQ(line->position.y, 85) << "the float restarts with the line";
}

TEST_F(LinePool, ThePoolGrowsOnlyWhenEveryLineIsOnScreen) {
  show("a");
  steps(60);
  show("b");
  EXPECT_EQ(pool.size(), 2u);
  steps(60);  // the first has hidden itself, the second is still rising
  EXPECT_EQ(show("c"), pool[0]);
  EXPECT_EQ(pool.size(), 2u);
}

TEST_F(LinePool, AnInactiveTemplateGivesActiveCopies) {
  tmpl->active = false;
  EXPECT_TRUE(show("a")->active_in_hierarchy());
}

TEST(PanelHelper, ShowsAndHidesAllThreeFlagsTogether) {
  using Helper = void (*)(eng::Object*, int32_t);
  for (Helper h : {&Veil_dis, &Veil_image_dis, &Veil_text_dis}) {
    eng::Object o;
    auto* g = o.add<eng::CanvasGroup>();
    for (int32_t sz : {1, -7, 1}) {
      h(&o, sz);
      EXPECT_EQ(g->alpha, 1);
      EXPECT_TRUE(g->interactable);
      EXPECT_TRUE(g->blocks_raycasts);
    }
    for (int i = 0; i < 2; ++i) {
      h(&o, 0);
      EXPECT_EQ(g->alpha, 0);
      EXPECT_FALSE(g->interactable);
      EXPECT_FALSE(g->blocks_raycasts);
    }
  }
}

TEST(PanelHelper, HidingAPanelLeavesItsRowsAsTheyWere) {
  eng::Object panel("panel");
  panel.add<eng::CanvasGroup>();
  eng::Object* shown_row = panel.create_child("row0");
  set_shown(*shown_row->add<eng::CanvasGroup>(), true);
  eng::Object* hidden_row = panel.create_child("row1");
  set_shown(*hidden_row->add<eng::CanvasGroup>(), false);
  Veil_dis(&panel, 0);
  Veil_dis(&panel, 1);
  EXPECT_EQ(alpha(shown_row), 1);
  EXPECT_EQ(alpha(hidden_row), 0);
  EXPECT_FALSE(hidden_row->get<eng::CanvasGroup>()->interactable);
}

TEST(PanelHelper, AWidgetWithoutAGroupIsASceneErrorNamingIt) {
  eng::Object root("canvas");
  eng::Object* o = root.create_child("bare");
  try {
    Veil_dis(o, 1);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("canvas/bare"), std::string::npos);
  }
  EXPECT_THROW(Veil_dis(nullptr, 1), std::invalid_argument);
}

}  // namespace

// Panel helper and the pooled feedback lines.
#include "core/panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/lookup.h"
#include "engine/runtime.h"
#include "core/text_dis.h"

namespace {

// The object must carry a CanvasGroup: the result of get is dereferenced unchecked.
float alpha(const eng::Object* o) {
  return o->get<eng::CanvasGroup>()->alpha;
}

// A scene holding the line template (hidden, with its float) and the two containers.
class LinePool : public ::testing::Test {
 protected:
  LinePool() {
    rt.log().set_stderr_enabled(false);
    build();
  }
  // A new scene: a fresh template, container and pool.
  void build() {
    pool.clear();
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
  // Non-owning pointers in creation order; show_line receives this same vector on every call, so
  // reuse depends on what earlier calls left in it.
  std::vector<eng::Object*> pool;
};

// Lines 40 high: a waiting line starts once the newest has risen 40, eight steps of 5.
constexpr int kStepsApart = 8;

TEST_F(LinePool, MessagesOfOneStepFloatOneLineApartInOrderAndRepeatsShowOnce) {
  const struct {
    const char* what;
    std::vector<std::string> sent;   // all in one step
    std::vector<std::string> shown;  // the lines that float, bottom one last
  } cases[] = {
      {"one", {"一"}, {"一"}},
      {"three", {"一", "二", "三"}, {"一", "二", "三"}},
      {"a repeat waiting", {"一", "二", "二"}, {"一", "二"}},
      {"a repeat showing", {"一", "一", "二"}, {"一", "二"}},
      {"a repeat later", {"一", "二", "一", "三"}, {"一", "二", "三"}},
  };
  for (const auto& c : cases) {
    build();
    tmpl->rect.size_delta = {600, 40};
    for (const auto& m : c.sent) show(m);
    // Every line that will float, in the order started, and never two within one height.
    std::vector<std::string> started;
    for (int step = 0; step < 200; ++step) {
      for (eng::Object* l : pool) {
        if (alpha(l) != 1 || l->position.y != 80) continue;
        started.push_back(eng::child_text(l, 1)->text);
      }
      for (eng::Object* a : pool)
        for (eng::Object* b : pool) {
          if (a == b || alpha(a) != 1 || alpha(b) != 1 || a->position.y > b->position.y) continue;
          EXPECT_GE(b->position.y - a->position.y, 40) << c.what << " at step " << step;
        }
      steps(1);
    }
    EXPECT_EQ(started, c.shown) << c.what;
  }
}

TEST_F(LinePool, AWaitingLineStartsWhenTheNewestHasRisenOneHeight) {
  tmpl->rect.size_delta = {600, 40};
  eng::Object* first = show("一");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(show("二"), nullptr) << "waits";
  EXPECT_EQ(show("一"), first) << "already showing";
  steps(kStepsApart);
  ASSERT_EQ(pool.size(), 1u);
  EXPECT_EQ(first->position.y, 120);
  steps(1);
  ASSERT_EQ(pool.size(), 2u);
  EXPECT_EQ(eng::child_text(pool[1], 1)->text, "二");
  EXPECT_EQ(pool[1]->position.y, 80);
  // Far apart in time, a line starts at once.
  steps(40);
  EXPECT_NE(show("三"), nullptr);
  // Once its line has hidden itself, the same text shows again.
  steps(200);
  EXPECT_NE(show("一"), nullptr);
}

TEST_F(LinePool, ALaterMessageReusesAHiddenLine) {
  for (const char* m : {"一", "二", "三"}) show(m);
  steps(300);  // all three have floated and hidden
  ASSERT_EQ(pool.size(), 3u);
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
  // 79 steps of 5 units have now run: 80 + 79 * 5 = 475. The line then holds that height for 40
  // steps and hides on step 120.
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
  // The copy's tt_dis must point at the copy's own Text; left pointing at the template's caption,
  // it would tie the two together.
  EXPECT_EQ(line->get<text_dis>()->tt_dis, line->get<eng::Text>());
}

TEST_F(LinePool, TheFirstFreeLineIsTakenEvenWhenALaterOneIsFree) {
  tmpl->rect.size_delta = {600, 40};
  for (const char* m : {"a", "b", "c"}) {
    show(m);
    steps(10);
  }
  ASSERT_EQ(pool.size(), 3u);
  Veil_text_dis(pool[1], 0);
  Veil_text_dis(pool[2], 0);
  EXPECT_EQ(show("d"), pool[1]);
  EXPECT_EQ(alpha(pool[2]), 0);
}

TEST_F(LinePool, AReusedLineRestartsAtEightyWhereverItWas) {
  eng::Object* line = show("a");
  steps(30);
  Veil_text_dis(line, 0);  // hidden from outside mid-flight
  // 30 steps of 5 above the start: 80 + 150 = 230.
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
  // The first line has had its 120 steps; the second has had 60 and stands at 380.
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
    // Any nonzero value shows, negative ones included, and repeating a call changes nothing.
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

// One row starts shown and the other hidden, so a helper that also wrote to child groups would
// fail on one of them, whichever way it was called last.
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
    // The message must hold the widget's path from the root down, not just its own name.
    EXPECT_NE(std::string(e.what()).find("canvas/bare"), std::string::npos);
  }
  // A null object is told apart by the narrower invalid_argument, itself a logic_error.
  EXPECT_THROW(Veil_dis(nullptr, 1), std::invalid_argument);
}

}  // namespace

// A list container as a viewport: its offset stays within the rows, only what shows inside it
// takes taps, and the pointer scrolls it with a wheel or a drag without tapping a row.
#include "engine/scroll_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/layout.h"
#include "engine/pick.h"
#include "engine/pointer_input.h"
#include "engine/runtime.h"

namespace {

class ScrollViewTest : public ::testing::Test {
 protected:
  ScrollViewTest() {
    rt.log().set_stderr_enabled(false);
    auto s = std::make_unique<eng::Scene>("test");
    scene = s.get();
    rt.set_scene(std::move(s));
    eng::Object& root = scene->root();
    root.rect.size_delta = {1080, 1920};
    // Behind the list, as a panel's backdrop: it gets what the list does not show.
    backdrop = root.create_child("backdrop");
    backdrop->rect.size_delta = {1080, 1920};
    backdrop->add<eng::Image>();
    backdrop->add<eng::Button>()->add_listener([this] { tapped.push_back(-1); });
    list = root.create_child("list");
    list->rect.size_delta = {400, 300};  // y from -150 to 150
    list->add<eng::LayoutGroup>();
    view = list->add<eng::ScrollView>();
    view->step = 50;
  }
  // Rows of 100 units from the top of the list: row i spans 150 - 100 i down to 50 - 100 i.
  void fill(int n) {
    for (int i = 0; i < n; ++i) {
      eng::Object* row = list->create_child("row" + std::to_string(i));
      row->rect.size_delta = {400, 100};
      row->add<eng::Image>();
      row->add<eng::Button>()->add_listener([this, i] { tapped.push_back(i); });
      rows.push_back(row);
    }
    eng::apply_layout(*list);
  }
  // What a press and release at a point taps (-1: the backdrop).
  int tap_at(eng::Vec2 p) {
    tapped.clear();
    in.press(rt, p);
    in.release(rt, p);
    return tapped.empty() ? -2 : tapped.back();
  }
  eng::Runtime rt;
  eng::Scene* scene = nullptr;
  eng::Object *backdrop = nullptr, *list = nullptr;
  eng::ScrollView* view = nullptr;
  std::vector<eng::Object*> rows;
  eng::PointerInput in;
  std::vector<int> tapped;
};

TEST_F(ScrollViewTest, OffsetStaysWithinTheRows) {
  struct Case {
    int rows;
    float asked, offset, range;
  };
  for (Case c : {Case{0, 40, 0, 0}, Case{2, 50, 0, 0}, Case{3, 10, 0, 0}, Case{5, 120, 120, 200},
                 Case{5, 900, 200, 200}, Case{5, -10, 0, 200}}) {
    SCOPED_TRACE(c.rows);
    for (auto* r : rows) r->destroy();
    eng::sweep_destroyed(scene->root());
    rows.clear();
    fill(c.rows);
    eng::scroll_to(*list, c.asked);
    EXPECT_FLOAT_EQ(eng::scroll_offset(*list), c.offset);
    EXPECT_FLOAT_EQ(eng::scroll_range(*list), c.range);
  }
}

TEST_F(ScrollViewTest, ARebuiltShorterListKeepsItsOffsetInRange) {
  fill(6);
  eng::scroll_to(*list, 300);
  EXPECT_FLOAT_EQ(view->offset, 300);
  for (size_t i = 2; i < rows.size(); ++i) rows[i]->destroy();
  rt.step();  // swept, laid out and kept in range before anything draws
  EXPECT_FLOAT_EQ(view->offset, 0);
  fill(3);  // five rows now: it can move again, from where it stands
  eng::scroll_wheel(*list, -1);
  EXPECT_FLOAT_EQ(eng::scroll_offset(*list), 50);
}

TEST_F(ScrollViewTest, OnlyTheShownPartOfARowTakesTaps) {
  fill(5);
  struct Case {
    float offset, y;
    int tapped;
  };
  for (Case c : {Case{0, 140, 0}, Case{0, -140, 2}, Case{0, -200, -1}, Case{100, -140, 3},
                 Case{100, 200, -1}, Case{100, 140, 1}, Case{200, -140, 4}}) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.y);
    eng::scroll_to(*list, c.offset);
    EXPECT_EQ(tap_at({0, c.y}), c.tapped);
    // Where code finds a row is where it is drawn.
    EXPECT_FLOAT_EQ(rows[3]->world().ty, -200 + c.offset);
  }
}

TEST_F(ScrollViewTest, WheelScrollsTheListUnderThePointer) {
  fill(5);
  struct Case {
    eng::Vec2 at;
    float notches, offset;
  };
  // Down the list (negative notches), past its end, back up; outside it nothing moves.
  for (Case c : {Case{{0, 0}, -1, 50}, Case{{150, -100}, -10, 200}, Case{{0, 100}, 1, 150},
                 Case{{0, 400}, 3, 150}, Case{{300, 0}, 3, 150}}) {
    in.wheel(rt, c.at, c.notches);
    EXPECT_FLOAT_EQ(eng::scroll_offset(*list), c.offset);
  }
  // A panel opened over the list takes the wheel away from it.
  eng::Object* cover = scene->root().create_child("cover");
  cover->rect.size_delta = {1080, 1920};
  cover->add<eng::Image>();
  in.wheel(rt, {0, 0}, 1);
  EXPECT_FLOAT_EQ(eng::scroll_offset(*list), 150);
}

TEST_F(ScrollViewTest, ADragScrollsWithoutTappingAndAStillPressTaps) {
  fill(5);
  struct Case {
    float moved;  // the pointer's way up from the press on row 0
    int tapped;   // -2: nothing
    float offset;
  };
  for (Case c : {Case{0, 0, 0}, Case{eng::PointerInput::kDragSlop / 2, 0, 0}, Case{80, -2, 80},
                 Case{-60, -2, 0}, Case{500, -2, 200}}) {
    SCOPED_TRACE(c.moved);
    eng::scroll_to(*list, 0);
    tapped.clear();
    in.press(rt, {0, 100});
    in.move(rt, {0, 100 + c.moved / 2});
    in.move(rt, {0, 100 + c.moved});
    in.release(rt, {0, 100 + c.moved});
    EXPECT_EQ(tapped.empty() ? -2 : tapped.back(), c.tapped);
    EXPECT_FLOAT_EQ(eng::scroll_offset(*list), c.offset);
  }
  // A list that fits stays put under a drag, and the drag still taps nothing.
  for (size_t i = 2; i < rows.size(); ++i) rows[i]->destroy();
  eng::sweep_destroyed(scene->root());
  tapped.clear();
  in.press(rt, {0, 100});
  in.move(rt, {0, 200});
  in.release(rt, {0, 200});
  EXPECT_TRUE(tapped.empty());
  EXPECT_FLOAT_EQ(eng::scroll_offset(*list), 0);
}

TEST_F(ScrollViewTest, ScrollIntoViewBringsARowInAsAPlayerWould) {
  fill(5);
  struct Case {
    size_t row;
    float from, to;
  };
  // Below: its bottom edge comes to the bottom; above: its top to the top; shown: no move.
  for (Case c :
       {Case{4, 0, 200}, Case{0, 200, 0}, Case{2, 0, 0}, Case{3, 0, 100}, Case{1, 150, 100}}) {
    SCOPED_TRACE(c.row);
    eng::scroll_to(*list, c.from);
    EXPECT_EQ(eng::scroll_into_view(*rows[c.row]), c.from != c.to);
    EXPECT_FLOAT_EQ(eng::scroll_offset(*list), c.to);
  }
  // A child of a row, inside a nested view, is reached through both.
  eng::Object* inner = rows[4]->create_child("inner");
  inner->rect.size_delta = {400, 100};
  inner->add<eng::ScrollView>();
  eng::Object* deep = inner->create_child("deep");
  deep->rect.size_delta = {400, 50};
  deep->position = {0, -200, 0};  // 150 below the inner view's bottom
  eng::scroll_to(*list, 0);
  EXPECT_TRUE(eng::scroll_into_view(*deep));
  EXPECT_FLOAT_EQ(eng::scroll_offset(*inner), 175);
  EXPECT_FLOAT_EQ(eng::scroll_offset(*list), 200);
}

}  // namespace

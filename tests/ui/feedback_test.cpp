// Where the feedback lines are drawn: centred, rising over the bare screen, and held clear of
// an open dialog's title and text.
#include <gtest/gtest.h>

#include "support/main_scene.h"
#include "ui/feedback.h"
#include "core/panels.h"

namespace {

// Checks where feedback strips go, first on bare numbers and then on the drawn main scene. Strip
// placement and size are tested as plain functions; the fixture then starts the whole scene
// against a fake server, sends lines through the controller and measures their drawn rectangles
// after each step. Rectangles are in canvas units around the middle of the screen, so a centred
// one has x0 = -x1.
TEST(FreeBand, NearestStripThatMeetsNoText) {
  using R = eng::CanvasRect;
  struct Case {
    const char* what;
    std::vector<R> taken;
    float width, want, expect;
  };
  // The strip is 68 high, so at y it covers y - 34 to y + 34. The text from 80 to 120 is centred
  // on the wanted 100, leaving both sides equally far; the upper one is expected, at 160, covering
  // 126 to 194.
  const Case cases[] = {
      {"nothing in the way", {}, 400, 100, 100},
      {"a text beside the strip", {{300, 50, 500, 150}}, 400, 100, 100},
      {"a text under it: just above", {{-100, 80, 100, 120}}, 400, 100, 80 + 40 + 120 - 80},
      {"a title and a text: the gap between",
       {{-300, 200, 300, 260}, {-300, 0, 300, 60}},
       400, 130, 130},
  };
  for (const Case& c : cases) {
    const float y = feedback::free_band(c.taken, c.width, 68, c.want);
    for (const R& t : c.taken)
      EXPECT_FALSE(t.x0 < c.width / 2 && t.x1 > -c.width / 2 && t.y0 < y + 34 && t.y1 > y - 34)
          << c.what << ": strip at " << y;
    // With two texts only the absence of overlap is required, not an exact height.
    if (c.taken.size() < 2) {
      EXPECT_NEAR(y, c.expect, 4) << c.what;
    }
  }
}

// The width follows the text between 320, which even an empty message gets, and 1040. A message
// too long for that grows in height beyond the 68 of a single line.
TEST(StripSize, FollowsTheMessageWithinTheScreen) {
  using feedback::strip_size;
  EXPECT_EQ(strip_size("").x, 320);
  EXPECT_GT(strip_size("网络未连接,请稍后再试").x, strip_size("修为+20").x);
  EXPECT_EQ(strip_size("修为+20").y, 68);
  // A search result with long names: as wide as the screen allows, and a line taller.
  const std::string result = "道友【一个很长很长的名字】的仙府 境界:凡人五阶 仙盟:一个很长的仙盟名字 (在线)";
  EXPECT_EQ(strip_size(result).x, 1040);
  EXPECT_GT(strip_size(result).y, 68);
}

class FeedbackPlace : public ::testing::Test {
 protected:
  void SetUp() override { m.start(); }
  zhuye& z() { return *m.controller; }
  eng::CanvasRect rect_of(const eng::Object* o) { return m.drawn_rect(o); }
  static bool meet(const eng::CanvasRect& a, const eng::CanvasRect& b) {
    return support::MainScene::meet(a, b);
  }
  support::MainScene m;
};

TEST_F(FeedbackPlace, LinesAreCentredAndRiseOverTheBareScreen) {
  z().text_dis_f("修为+20");
  z().xinxi_dis("网络未连接,请稍后再试");
  m.rt.step();
  // The newest line is at the back of its list.
  for (eng::Object* line : {z().texts_list.back(), z().xinxi_list.back()}) {
    const eng::CanvasRect r = rect_of(line);
    EXPECT_NEAR(r.x0, -r.x1, 0.5f) << line->path();
    const float y0 = r.y0;
    m.rt.step();
    EXPECT_GT(rect_of(line).y0, y0) << "rises";
  }
}

// The dialog is opened a step before the lines are sent, so they meet it already laid out.
// Sampling every ten steps over 60 catches a line that starts clear but drifts over a text later,
// or into the other line.
TEST_F(FeedbackPlace, AnOpenDialogKeepsItsTitleAndTextsUncovered) {
  z().text(6).text = "修为";
  z().text(7).text = "6000灵石购买10%当前等级修为.";
  z().text(8).text = "需要一个技能点";
  Veil_dis(&z().button(8), 1);
  m.rt.step();
  z().text_dis_f("修为+10");
  z().xinxi_dis("购买成功");
  m.rt.step();
  eng::Object* gain = z().texts_list.back();
  eng::Object* msg = z().xinxi_list.back();
  for (int step = 0; step < 60; step += 10) {
    for (eng::Object* line : {gain, msg}) {
      const eng::CanvasRect r = rect_of(line);
      EXPECT_NEAR(r.x0, -r.x1, 0.5f);
      for (size_t t : {6, 7, 8})
        EXPECT_FALSE(meet(r, rect_of(z().text(t).object())))
            << line->path() << " over text " << t << " at step " << step;
    }
    EXPECT_FALSE(meet(rect_of(gain), rect_of(msg))) << "the two lines meet";
    for (int k = 0; k < 10; ++k) m.rt.step();
  }
  // Closed: the lines rise again.
  Veil_dis(&z().button(8), 0);
  // A few steps for the line to leave its held place before its rise is measured.
  for (int k = 0; k < 5; ++k) m.rt.step();
  const float y0 = rect_of(gain).y0;
  m.rt.step();
  EXPECT_GT(rect_of(gain).y0, y0);
}

}  // namespace

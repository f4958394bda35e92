// Controls where a player looks for them, measured on the shipped scene as it is drawn.
#include <gtest/gtest.h>

#include "support/main_scene.h"

namespace {

class Layout : public ::testing::Test {
 protected:
  void SetUp() override { m.start(); }
  // The drawn rect of an object, in canvas units (hidden panels are laid out all the same).
  eng::CanvasRect rect(const std::string& path) {
    const eng::Object* o = m.scene->root().find(path);
    if (!o) {
      ADD_FAILURE() << "no object " << path;
      return {};
    }
    return rect(o);
  }
  eng::CanvasRect rect(const eng::Object* o) { return m.drawn_rect(o); }
  static bool meet(const eng::CanvasRect& a, const eng::CanvasRect& b) {
    return support::MainScene::meet(a, b);
  }
  static bool inside(const eng::CanvasRect& a, const eng::CanvasRect& b) {
    return a.x0 >= b.x0 && a.x1 <= b.x1 && a.y0 >= b.y0 && a.y1 <= b.y1;
  }
  support::MainScene m;
};

TEST_F(Layout, ControlsSitApartAndInsideTheirPanels) {
  struct Case {
    const char* a;
    const char* b;
    bool a_inside_b;  // else: a and b do not meet
  };
  const Case cases[] = {
      {"boss_panel/box/auto_battle", "boss_panel/close", false},
      {"boss_panel/box/auto_battle", "boss_panel/box/heading", false},
      {"notice_panel/close", "notice_panel/box", true},
      {"notice_panel/close", "notice_panel/box/body", false},
      {"feedback_panel/close", "feedback_panel/box", true},
      {"feedback_panel/close", "feedback_panel/box/body", false},
  };
  for (const Case& c : cases) {
    const eng::CanvasRect a = rect(c.a), b = rect(c.b);
    if (c.a_inside_b)
      EXPECT_TRUE(inside(a, b)) << c.a << " sticks out of " << c.b;
    else
      EXPECT_FALSE(meet(a, b)) << c.a << " covers " << c.b;
  }
}

TEST_F(Layout, RebirthSkillLabelsAreReadableAndUnderTheirIcons) {
  ASSERT_FALSE(m.controller->list_Button_zs_jineng.empty());
  for (const eng::Object* row : m.controller->list_Button_zs_jineng) {
    const eng::Object* label = row->find("label");
    ASSERT_NE(label, nullptr) << row->path();
    // At the window's half scale a glyph of 26 canvas units is 13 pixels high.
    EXPECT_GE(label->get<eng::Text>()->font_size, 24) << label->path();
    EXPECT_FALSE(meet(rect(label), rect(row))) << label->path() << " lies over its icon";
    EXPECT_FALSE(meet(rect(label), rect("skills_panel/reset_button"))) << label->path();
  }
}

}  // namespace

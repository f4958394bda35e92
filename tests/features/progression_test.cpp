#include "features/progression.h"

#include "data/formulas.h"
#include "items_fixture.h"
#include "ui/panels.h"

namespace {

using items_test::ItemsTest;
using Progression = ItemsTest;

TEST_F(Progression, OpeningShowsBaseOddsAndTheLossAtTheLevel) {
  globle::level = 10;
  z().dijie_int = 2;
  progression::dujie_get(z());
  EXPECT_EQ(z().dijie_int, 0);
  EXPECT_EQ(g.text(44).text, "60%(使用渡劫丹可以增加成功率)");
  EXPECT_EQ(g.text(45).text, "若失败降低修为:2145");
  EXPECT_EQ(child_text(&z().button(90), 0), "0");
  EXPECT_EQ(alpha(*z().image(21).object()), 1);
}

// The chooser: one scale (round(p × a), a = min(owned, 3)); opening never changes the choice
// beyond lowering it to what can be used, and never fires the bar's handler.
TEST_F(Progression, PillChooserUsesOneScaleCappedAtThree) {
  struct Case {
    const char* bag;
    int32_t before;     // dijie_int when the chooser opens
    int32_t on_open;    // dijie_int after opening
    float bar_on_open;  // the bar's position after opening
    float drag;
    int32_t after_drag;
    const char* odds;  // text 44 after confirming
  };
  const Case cases[] = {
      {"getwupin|1[14[5[0", 0, 0, 0.0f, 1.0f, 3, "90%(使用渡劫丹可以增加成功率)"},
      {"getwupin|1[14[2[0", 3, 2, 1.0f, 0.5f, 1, "70%(使用渡劫丹可以增加成功率)"},
      {"getwupin|1[14[9[0", 1, 1, 1.0f / 3, 0.6f, 2, "80%(使用渡劫丹可以增加成功率)"},
      {"getwupin|1[14[3[0", 2, 2, 2.0f / 3, 0.1f, 0, "60%(使用渡劫丹可以增加成功率)"},
      {"getwupin|1[4[3[0", 2, 0, 0.0f, 1.0f, 0, "60%(使用渡劫丹可以增加成功率)"},
  };
  for (const Case& c : cases) {
    g.handle(c.bag);
    z().scrollbar(1).set_value_silently(0.5f);
    z().dijie_int = c.before;
    int fired = 0;
    z().scrollbar(1).add_listener([&fired](float) { ++fired; });
    progression::dujiedan_xz(z());
    EXPECT_EQ(fired, 0) << c.bag;
    EXPECT_EQ(z().dijie_int, c.on_open) << c.bag;
    EXPECT_FLOAT_EQ(z().scrollbar(1).value(), c.bar_on_open) << c.bag;
    EXPECT_EQ(g.text(46).text, "选择数量:" + std::to_string(c.on_open)) << c.bag;
    z().scrollbar(1).set_value(c.drag);
    EXPECT_EQ(z().dijie_int, c.after_drag) << c.bag;
    EXPECT_EQ(g.text(46).text, "选择数量:" + std::to_string(c.after_drag)) << c.bag;
    progression::dujie_get2(z());
    EXPECT_EQ(g.text(44).text, c.odds) << c.bag;
    EXPECT_EQ(child_text(&z().button(90), 0), std::to_string(c.after_drag)) << c.bag;
    z().scrollbar(1).listeners.pop_back();
  }
}

TEST_F(Progression, AttemptSendsTheChosenPills) {
  z().dijie_int = 2;
  progression::dujie_send(z());
  EXPECT_EQ(last_request(1), "dujie_send|2|tok|42");
}

TEST_F(Progression, ResultShowsTheOutcomeAndSetsTheLevel) {
  struct Case {
    const char* message;
    int32_t level;
    const char* t0;
    const char* t1;
    const char* t2;
  };
  const Case cases[] = {
      {"dujie_send|0|0|30", 30, "渡劫失败", "修仙茫茫,不服再干.", "渡劫失败损失修为:"},
      {"dujie_send|1|0|11", 11, "渡劫成功", "10 → 11", ""},
  };
  for (const Case& c : cases) {
    Veil_image_dis(z().image(20).object(), 0);
    Veil_image_dis(z().image(21).object(), 1);
    g.handle(c.message);
    EXPECT_EQ(globle::level, c.level) << c.message;
    EXPECT_EQ(alpha(*z().image(20).object()), 1) << c.message;
    EXPECT_EQ(alpha(*z().image(21).object()), 0) << c.message;
    EXPECT_EQ(child_text(&z().button(93), 0), c.t0) << c.message;
    EXPECT_EQ(child_text(&z().button(93), 1), c.t1) << c.message;
  }
  EXPECT_EQ(child_text(&z().button(93), 2), data::realm_name(10) + " → " + data::realm_name(11));
  g.handle("dujie_send|0|0|30");
  EXPECT_EQ(child_text(&z().button(93), 2),
            "渡劫失败损失修为:" + std::to_string(data::need_jy(30) / 2));
}

TEST_F(Progression, ResultWithALevelOutOfRangeIsDroppedWithAWarning) {
  for (const char* m : {"dujie_send|1|0|0", "dujie_send|1|0|181", "dujie_send|1|0|-5"}) {
    globle::level = 10;
    warnings.clear();
    g.handle(m);
    EXPECT_EQ(globle::level, 10) << m;
    EXPECT_EQ(warnings.size(), 1u) << m;
    EXPECT_EQ(child_text(&z().button(93), 0), "") << m;
  }
  EXPECT_FALSE(error_panel_shown());
}

}  // namespace

namespace {

TEST_F(Progression, AttributePanelShowsTheFiguresInOrder) {
  globle::level = 11;
  g.handle("shuxing_get|17|2|5|100|80|60|40|3|900|7|1|李<b>四</b>");
  const char* expected[] = {"名字:李<b>四</b>", "年龄:17", "境界:出世一阶", "转生:2",  "怒气:5",
                            "攻击:100",         "防御:80", "法伤:60",       "法防:40", "吸血:3",
                            "血量:900",         "双倍:7",  "三倍:1"};
  const size_t slots[] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  for (size_t i = 0; i < 13; ++i)
    EXPECT_EQ(child_text(&z().button(85), slots[i]), expected[i]) << slots[i];
  // Opening the panel asks for the figures.
  z().button(86).get<eng::Button>()->click();
  EXPECT_EQ(last_request(1), "shuxing_get||tok|42");
  EXPECT_EQ(alpha(z().button(85)), 1);
}

TEST_F(Progression, AttributeReplyMissingAFieldFailsOnTheErrorPanel) {
  g.handle("shuxing_get|17|2|5|100");
  EXPECT_TRUE(error_panel_shown());
}

}  // namespace

/*
 * Feeds server replies to the game as text lines and checks the tribulation, attribute, spirit
 * root, pill, speed bonus and reincarnation panels that they fill. A case sets globle values or
 * clicks a button, hands a line to g.handle, then reads child texts, panel alpha and the requests
 * sent. State carries over between the steps of one test, so an expectation can rest on what an
 * earlier reply drew. Bad input ends in two ways: missing or unreadable fields reach the error
 * panel, while a failed range or table check only adds a warning.
 */
#include "features/progression.h"

#include "core/panels.h"
#include "data/formulas.h"
#include "items_fixture.h"

namespace {

using items_test::ItemsTest;
using Progression = ItemsTest;

// The choice of 2 left from before has to be dropped, so the odds are those of no pill, 60%. The
// loss is half of what level 10 needs: 4290 / 2 = 2145.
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
  // In a bag entry the second number is the item and the third the count; item 14 is the pill. Row
  // two: 2 owned gives a = 2, so the old choice of 3 drops to 2 and the bar goes to 2/2 = 1;
  // dragging to 0.5 gives round(0.5 × 2) = 1, and 60% + 10% = 70%. Row three: 9 owned is capped at
  // a = 3, so 0.6 gives round(1.8) = 2. Row five holds item 4 instead, so a = 0 and even a full
  // drag chooses none.
  const Case cases[] = {
      {"getwupin|1[14[5[0", 0, 0, 0.0f, 1.0f, 3, "90%(使用渡劫丹可以增加成功率)"},
      {"getwupin|1[14[2[0", 3, 2, 1.0f, 0.5f, 1, "70%(使用渡劫丹可以增加成功率)"},
      {"getwupin|1[14[9[0", 1, 1, 1.0f / 3, 0.6f, 2, "80%(使用渡劫丹可以增加成功率)"},
      {"getwupin|1[14[3[0", 2, 2, 2.0f / 3, 0.1f, 0, "60%(使用渡劫丹可以增加成功率)"},
      {"getwupin|1[4[3[0", 2, 0, 0.0f, 1.0f, 0, "60%(使用渡劫丹可以增加成功率)"},
  };
  for (const Case& c : cases) {
    g.handle(c.bag);
    // 0.5 equals none of the expected bar_on_open values, so the bar check can pass only if
    // opening moves the bar itself.
    z().scrollbar(1).set_value_silently(0.5f);
    z().dijie_int = c.before;
    int fired = 0;
    z().scrollbar(1).add_listener([&fired](float) { ++fired; });
    progression::dujiedan_xz(z());
    // This has to come before the drag below: set_value notifies the listeners, which is how
    // dijie_int follows the bar.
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
    // The listener holds a reference to fired, which ends with this pass, so it must be gone
    // before the next row moves the bar. It was added last, so pop_back takes it and leaves the
    // chooser's own handler.
    z().scrollbar(1).listeners.pop_back();
  }
}

// A request is the command, its argument, then tok|42. The argument here is dijie_int as it stands
// at the moment of sending.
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
  // The first field is the outcome, 1 for success, and the third is the level to take over. Row
  // one leaves globle::level at 30, yet row two must read 10 → 11: the left number comes from the
  // reply, 11 − 1, and not from the level held before.
  const Case cases[] = {
      {"dujie_send|0|0|30", 30, "渡劫失败", "修仙茫茫,不服再干.", "渡劫失败损失修为:"},
      {"dujie_send|1|0|11", 11, "渡劫成功", "10 → 11", ""},
  };
  for (const Case& c : cases) {
    // Both images start at the opposite of the expected alpha, so the reply itself has to show
    // image 20 and hide image 21.
    Veil_image_dis(z().image(20).object(), 0);
    Veil_image_dis(z().image(21).object(), 1);
    g.handle(c.message);
    EXPECT_EQ(globle::level, c.level) << c.message;
    EXPECT_EQ(alpha(*z().image(20).object()), 1) << c.message;
    EXPECT_EQ(alpha(*z().image(21).object()), 0) << c.message;
    EXPECT_EQ(child_text(&z().button(93), 0), c.t0) << c.message;
    EXPECT_EQ(child_text(&z().button(93), 1), c.t1) << c.message;
  }
  // The last pass was the success, so the third text still names its two realms. A failure is sent
  // again below to read the loss line, half of need_jy(30).
  EXPECT_EQ(child_text(&z().button(93), 2), data::realm_name(10) + " → " + data::realm_name(11));
  g.handle("dujie_send|0|0|30");
  EXPECT_EQ(child_text(&z().button(93), 2),
            "渡劫失败损失修为:" + std::to_string(data::need_jy(30) / 2));
}

// The level is checked before anything changes, so globle::level keeps 10 and the result text
// stays empty. The refusal counts as a warning, not as a failed reply, hence no error panel.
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
  // The reply has no realm field; 境界 is worked out from this level. The name comes last in the
  // reply but first on the panel, and markup inside it is kept unchanged.
  globle::level = 11;
  g.handle("shuxing_get|17|2|5|100|80|60|40|3|900|7|1|李<b>四</b>");
  const char* expected[] = {"名字:李<b>四</b>", "年龄:17", "境界:出世一阶", "转生:2",  "怒气:5",
                            "攻击:100",         "防御:80", "法伤:60",       "法防:40", "吸血:3",
                            "血量:900",         "双倍:7",  "三倍:1"};
  // Slot 5 is left out, so entries 0 to 3 go to slot i + 1 and later ones to i + 2: 怒气 is entry 4
  // and sits in slot 6.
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

namespace {

TEST_F(Progression, SpiritRootsShowWhatEachRootGivesAndThePointsLeft) {
  struct Case {
    const char* message;
    int32_t level;
    const char* texts[6];  // texts 31 to 36
  };
  // Each root point gives 0.2%, except the second root, which gives +1 per point: 5 points read 1%
  // and 10 points read +10. Both rows fit points left = 2 × (level + 180 × last field) − points
  // spent: 2 × (20 + 180) − 15 = 385 and 2 × 10 − 13 = 7.
  const Case cases[] = {
      {"linggen_get|5]10]0]0]0|1",
       20,
       {"血量增加:+1%", "基础修炼获得修为:+10", "双防增加:+0%", "物攻增加:+0%", "法攻增加:+0%",
        "当前剩余灵根:385"}},
      {"linggen_get|3]0]7]1]2|0",
       10,
       {"血量增加:+0.6%", "基础修炼获得修为:+0", "双防增加:+1.4%", "物攻增加:+0.2%",
        "法攻增加:+0.4%", "当前剩余灵根:7"}},
  };
  for (const Case& c : cases) {
    globle::level = c.level;
    g.handle(c.message);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(g.text(31 + i).text, c.texts[i]) << c.message;
  }
  EXPECT_FALSE(error_panel_shown());
}

TEST_F(Progression, SpiritRootReplyWithTooFewRootsFailsBeforeDrawing) {
  // A marker: if it survives, the roots were counted before the first text was written.
  g.text(31).text = "before";
  g.handle("linggen_get|5]10]0|1");
  EXPECT_TRUE(error_panel_shown());
  EXPECT_EQ(g.text(31).text, "before");
}

// Buttons 55 to 59 open cases 3 to 7; OK sends one point for root k.
TEST_F(Progression, RootDialogCasesAskBeforeSpendingAPoint) {
  struct Case {
    size_t button;
    const char* title;
    const char* detail;
  };
  const Case cases[] = {{55, "金属性", "增加角色的血量"},
                        {56, "木属性", "基础修炼+1"},
                        {57, "水属性", "增加角色的双防"},
                        {58, "火属性", "增加角色的物理攻击"},
                        {59, "土属性", "增加角色的法强"}};
  z().button(54).get<eng::Button>()->click();
  EXPECT_EQ(alpha(z().button(60)), 1);
  EXPECT_EQ(last_request(1), "linggen_get||tok|42");
  // Clicking button 54 has already sent linggen_get, so the count starts at 1. Each OK adds one
  // request and opening a dialog adds none.
  size_t sent = 1;
  for (size_t k = 0; k < 5; ++k) {
    const Case& c = cases[k];
    z().button(c.button).get<eng::Button>()->click();
    EXPECT_EQ(z().xinxi_int, static_cast<int32_t>(3 + k));
    EXPECT_EQ(alpha(z().button(8)), 1) << c.title;
    EXPECT_EQ(g.text(6).text, c.title);
    EXPECT_EQ(g.text(7).text, std::string("增加") + c.title + "会消耗一点灵根");
    EXPECT_EQ(g.text(8).text, c.detail);
    EXPECT_EQ(requests().size(), sent) << "nothing is sent before OK";
    z().button(9).get<eng::Button>()->click();
    EXPECT_EQ(last_request(++sent), "linggen_send|" + std::to_string(k) + "|tok|42");
    EXPECT_EQ(alpha(z().button(8)), 0);
  }
}

std::string last_line(zhuye& z) {
  return newest_line(z.container(2));
}

// xwdan carries the new total first and the gain second, so jy is replaced by 4000, not raised by
// 1500. jsdan carries the count, then the grade: 3 pills of grade 2 read 20% X 3.
TEST_F(Progression, PillRepliesUpdateTheProgressAndSayWhatWasGained) {
  globle::level = 10;
  g.handle("xwdan|4000|1500");
  EXPECT_EQ(globle::jy, "4000");
  EXPECT_EQ(g.text(1).text, "灵气:4000/4290");
  EXPECT_EQ(last_line(z()), "获得修为:1500");
  g.handle("jsdan|3|2");
  EXPECT_EQ(last_line(z()), "获得丹药加成:20% X 3");
  // The grade is a number; a bad one fails on the error panel.
  g.handle("jsdan|3|x");
  EXPECT_TRUE(error_panel_shown());
}

TEST_F(Progression, SpeedBonusRowsFollowTheirUses) {
  // Five pairs of uses and bonus, then the total speed. Uses of -1 mean permanent, 0 means off and
  // a positive number is the count left. From the second row on, only a counted bonus gets a plus
  // sign: 5|30 reads +30%, but -1|10 reads 10%.
  g.handle("addxl_get|-1|20|5|30|-1|10|0|0|7|15|127");
  const char* bonus[] = {"+20", "+30%", "10%", "0%", "+15%"};
  const char* uses[] = {"永久加速", "加成次数:5", "永久加速", "未开启加速", "加成次数:7"};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(child_text(z().image(22 + k).object(), 2), bonus[k]) << k;
    EXPECT_EQ(child_text(z().image(22 + k).object(), 3), uses[k]) << k;
  }
  EXPECT_EQ(g.text(47).text, "基础修炼速度:127/次(包含秘境)");
  // The first row's bonus is flat whatever its uses say.
  g.handle("addxl_get|0|0|0|0|0|0|0|0|0|0|10");
  EXPECT_EQ(child_text(z().image(22).object(), 2), "+0");
  EXPECT_EQ(child_text(z().image(22).object(), 3), "未开启加速");
  EXPECT_EQ(child_text(z().image(23).object(), 2), "0%");
  // A short reply draws the rows before the missing pair and fails there.
  g.handle("addxl_get|3|5|-1");
  EXPECT_EQ(child_text(z().image(22).object(), 3), "加成次数:3");
  EXPECT_TRUE(error_panel_shown());
}

TEST_F(Progression, ReincarnationPanelNamesTheEightSkills) {
  ASSERT_EQ(z().list_Button_zs_jineng.size(), 8u);
  g.handle("zhuansheng_get|2|1|0]1]2]3]0]0]0]5");
  EXPECT_EQ(g.text(74).text, "当前转生:+2");
  EXPECT_EQ(g.text(75).text, "剩余技能点:1");
  for (size_t k = 0; k < 8; ++k) {
    const std::string levels[] = {"0", "1", "2", "3", "0", "0", "0", "5"};
    EXPECT_EQ(child_text(z().list_Button_zs_jineng[k], 0),
              globle::jineng_gouzao_sz[k + 6].name + "X" + levels[k]);
  }
  // Fewer than eight levels: the buttons before the gap are drawn, then it fails.
  g.handle("zhuansheng_get|2|1|9]9");
  // Only two levels arrive this time, so the second button takes the new 9 while the third keeps
  // X2 from the reply before.
  EXPECT_EQ(child_text(z().list_Button_zs_jineng[1], 0), globle::jineng_gouzao_sz[7].name + "X9");
  EXPECT_EQ(child_text(z().list_Button_zs_jineng[2], 0), globle::jineng_gouzao_sz[8].name + "X2");
  EXPECT_TRUE(error_panel_shown());
}

// Ten rows cover indexes 0 to 9, but the eighth skill needs 6 + 7 = 13. The table is checked
// before text 74 is written, and a gap in it gives a warning where a gap in the reply gives the
// error panel.
TEST_F(Progression, ReincarnationReplyWithoutTheSkillRowsIsDroppedWithAWarning) {
  globle::jineng_gouzao_sz.resize(10);  // rows 6 to 13 needed
  g.text(74).text = "before";
  g.handle("zhuansheng_get|2|1|0]1]2]3]0]0]0]5");
  EXPECT_EQ(g.text(74).text, "before");
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_FALSE(error_panel_shown());
}

TEST_F(Progression, ReincarnationGoesBackToLevelOne) {
  z().button2(86).get<eng::Button>()->click();
  EXPECT_EQ(alpha(z().button2(87)), 1);
  EXPECT_EQ(last_request(1), "zhuansheng_get||tok|42");
  z().button2(88).get<eng::Button>()->click();
  EXPECT_EQ(last_request(2), "liji_zhuansheng||tok|42");
  globle::level = 180;
  globle::jy = "123";
  // The reply has no fields, so the client itself resets the level to 1 and the progress to 0. The
  // 20 is what level 1 needs.
  g.handle("liji_zhuansheng");
  EXPECT_EQ(globle::level, 1);
  EXPECT_EQ(globle::jy, "0");
  EXPECT_EQ(g.text(1).text, "修为:0/20");
  EXPECT_EQ(g.text(0).text, data::realm_name(1));
}

TEST_F(Progression, SpeedPanelOpensAndAsks) {
  z().button(52).get<eng::Button>()->click();
  EXPECT_EQ(alpha(z().button(53)), 1);
  EXPECT_EQ(last_request(1), "addxl_get||tok|42");
}

}  // namespace

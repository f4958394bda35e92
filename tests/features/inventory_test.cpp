#include "features/inventory.h"
#include "features/dialog.h"
#include "items_fixture.h"

namespace {

using items_test::ItemsTest;
using Inventory = ItemsTest;

std::string stacks(const zhuye& z) {
  std::string s;
  for (const wupin& w : z.list_wupin)
    s += std::to_string(w.id) + ":" + std::to_string(w.wid) + "x" + std::to_string(w.count) + "@" +
         std::to_string(w.level) + " ";
  return s;
}

TEST_F(Inventory, StackMessagesChangeOnlyWhatTheServerNamesAndRedrawTheGrid) {
  struct Case {
    const char* message;
    const char* after;
    const char* slot0_name;
    const char* header_stones;
  };
  const Case cases[] = {
      {"wupin_jian|4|0|0", "2:0x5@0 3:4x7@1 ", "灵石", "5"},  // removes wid 4 level 0 only
      {"wupin_jian|4|2|1", "1:4x9@0 2:0x5@0 3:4x2@1 ", "通心草", "5"},
      {"wupin_add2|4|-3|0", "1:4x6@0 2:0x5@0 3:4x7@1 ", "通心草", "5"},
      {"wupin_add2|8|5|0", "1:4x9@0 2:0x5@0 3:4x7@1 ", "通心草", "5"},  // not held: nothing made
      {"wupin_add2|0|20000|0", "1:4x9@0 2:0x20005@0 3:4x7@1 ", "通心草", "2万"},
      {"wupin_add|9[12[3[2|0", "1:4x9@0 2:0x5@0 3:4x7@1 9:12x3@2 ", "通心草", "5"},
      {"wupin_add|9[19[3[2|0", "1:4x9@0 2:0x5@0 3:4x7@1 ", "通心草", "5"},  // unknown kind
  };
  for (const Case& c : cases) {
    z().beibao_int = 0;
    g.handle("getwupin|1[4[9[0|2[0[5[0|3[4[7[1");
    g.handle(c.message);
    EXPECT_EQ(stacks(z()), c.after) << c.message;
    EXPECT_EQ(child_text(z().list_button[0], 0), c.slot0_name) << c.message;
    EXPECT_EQ(g.text(24).text, c.header_stones) << c.message;
  }
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_FALSE(error_panel_shown());
  // The graded pill is named with its grade.
  g.handle("wupin_add|9[12[3[2|0");
  EXPECT_EQ(child_text(z().list_button[3], 0), "增元丹*二品");
  EXPECT_EQ(child_text(z().list_button[3], 1), "X3");
}

TEST_F(Inventory, ListReplyIsClearedBeforeFillingAndAsksForTheEquipment) {
  g.handle("getwupin|1[0[5[0|2[0[7[0|3[4[1[0");
  g.handle("getwupin|1[0[5[0|2[0[7[0|3[4[1[0");  // the chain again, after a reconnection
  EXPECT_EQ(z().list_wupin.size(), 3u);
  // The header shows the last stack of each kind, 0 for a kind not held.
  EXPECT_EQ(g.text(24).text, "7");
  EXPECT_EQ(g.text(25).text, "0");
  auto r = wait_requests(2);
  EXPECT_EQ(r[0], "getwuqi|||tok|42");
  EXPECT_EQ(r[1], "getwuqi|||tok|42");
  // A stack of a kind outside the catalogue is left out; the others and the chain go on.
  g.handle("getwupin|1[0[5[0|2[19[1[0|3[-1[1[0");
  EXPECT_EQ(stacks(z()), "1:0x5@0 ");
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_FALSE(error_panel_shown());
  EXPECT_EQ(last_request(3), "getwuqi|||tok|42");
  // A stack with three values fails at it: the earlier stacks stay, nothing is asked for.
  g.handle("getwupin|1[0[5[0|2[0[7");
  EXPECT_TRUE(error_panel_shown());
  EXPECT_EQ(stacks(z()), "1:0x5@0 ");
  g.step(3);
  EXPECT_EQ(requests().size(), 3u);
}

TEST_F(Inventory, FifteenStacksAddThreeSlotsThatStayEmptiedWhenTheBagShrinks) {
  ASSERT_EQ(z().list_button.size(), 12u);
  std::string msg = "getwupin";
  for (int i = 0; i < 15; ++i)
    msg += "|" + std::to_string(i + 1) + "[4[" + std::to_string(i + 1) + "[0";
  g.handle(msg);
  inventory::wupin_down_dis(z());
  ASSERT_EQ(z().list_button.size(), 15u);
  EXPECT_EQ(child_text(z().list_button[14], 1), "X15");
  g.handle("getwupin|1[1[50[0|2[0[9[0");
  inventory::wupin_down_dis(z());
  EXPECT_EQ(z().list_button.size(), 15u);
  EXPECT_EQ(child_text(z().list_button[0], 0), "玄铁");
  for (size_t b = 2; b < 15; ++b) {
    EXPECT_EQ(child_text(z().list_button[b], 0), "") << b;
    EXPECT_EQ(child_text(z().list_button[b], 1), "") << b;
    EXPECT_EQ(eng::child_image(z().list_button[b], 1)->color.a, 0) << b;
  }
  // A tap on an emptied slot does nothing; the new slots are bound to their own index.
  z().list_button[14]->get<eng::Button>()->click();
  EXPECT_EQ(button_alpha(5), 0);
  z().list_button[1]->get<eng::Button>()->click();
  EXPECT_EQ(z().wp_sz, 1);
  EXPECT_EQ(g.text(4).text, "灵石");
}

TEST_F(Inventory, CountLookUpsTellLevelsApart) {
  g.handle("getwupin|1[2[3[5|2[2[4[17|3[0[1[0");
  EXPECT_EQ(inventory::ret_wid_count(z(), 2), "3");
  EXPECT_EQ(inventory::ret_wid_count_level(z(), 2, 17), "4");
  EXPECT_EQ(inventory::ret_wid_count_level(z(), 2, 5), "3");
  EXPECT_EQ(inventory::ret_wid_count_level(z(), 2, 9), "0");
  EXPECT_EQ(inventory::ret_wid_count(z(), 8), "0");
}

TEST_F(Inventory, ItemPanelFollowsTheKindAndTheSliders) {
  g.handle("getwupin|1[1[0[0|2[12[10[1|3[2[5[3|4[10[200[0|5[14[7[0");
  inventory::wupin_down_dis(z());
  struct Case {
    int32_t slot;
    bool first_shown;
    const char* first_label;
    float first_x;
    bool second_shown;
    const char* quantity;
  };
  const Case cases[] = {
      {0, false, "", 0, false, "选择数量:0"},  // count 0: nothing to choose
      {1, true, "使用", 0, false, "选择数量:1"},
      {2, true, "出售", -199.05f, true, "选择数量:1"},
      {3, true, "打造", 0, false, "选择数量:1"},
  };
  for (const Case& c : cases) {
    inventory::beibao_dianji(z(), c.slot);
    EXPECT_EQ(button_alpha(5), 1);
    EXPECT_EQ(button_alpha(6) == 1, c.first_shown) << c.slot;
    EXPECT_EQ(button_alpha(7) == 1, c.second_shown) << c.slot;
    if (c.first_shown) {
      EXPECT_EQ(child_text(&z().button(6), 0), c.first_label);
      EXPECT_FLOAT_EQ(z().button(6).position.x, c.first_x);
      EXPECT_FLOAT_EQ(z().button(6).position.y, -175);
    }
    EXPECT_EQ(g.text(5).text, c.quantity) << c.slot;
  }
  EXPECT_EQ(g.text(4).text, "勾玉");
  EXPECT_EQ(g.text(42).text, "用制作来皮肤的材料!");
  EXPECT_EQ(z().image(2).sprite, "gouyu");
  EXPECT_FLOAT_EQ(z().scrollbar(0).value(), 1.0f / 200);
  z().scrollbar(0).set_value(0.555f);
  EXPECT_EQ(z().wp_zsz_int, 111);
  EXPECT_EQ(g.text(5).text, "选择数量:111");
  inventory::beibao_dianji(z(), 0);
  EXPECT_FLOAT_EQ(z().scrollbar(0).value(), 0);
  EXPECT_EQ(z().wp_zsz_int, 0);
  // The pill slider spans the usable tribulation pills (7 owned, at most 3): half is 2.
  z().scrollbar(1).set_value(0.5f);
  EXPECT_EQ(z().dijie_int, 2);
  EXPECT_EQ(g.text(46).text, "选择数量:2");
  // A slot past the stacks does nothing.
  inventory::beibao_dianji(z(), 7);
  EXPECT_EQ(z().wp_sz, 0);
}

TEST_F(Inventory, NamesWithATierOrGradeOutsideTheirTableAreDrawnWithoutIt) {
  g.handle("getwupin|1[3[1[40|2[13[1[11|3[17[1[-1|4[2[1[17");
  inventory::wupin_down_dis(z());
  EXPECT_EQ(child_text(z().list_button[0], 0), "剑*图纸*");
  EXPECT_EQ(child_text(z().list_button[1], 0), "凝气丹*品");
  EXPECT_EQ(child_text(z().list_button[2], 0), "甲*图纸*");
  EXPECT_EQ(child_text(z().list_button[3], 0), "杖*图纸*仙主");
  EXPECT_EQ(warnings.size(), 3u);
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(Inventory, ConfirmationCasesCaptureTheStackAndSendWhatTheyShowed) {
  g.handle("getwupin|11[2[5[3|12[12[4[1|13[9[500[0|14[10[300[0|15[17[2[4");
  inventory::wupin_down_dis(z());
  size_t sent = 1;  // the equipment request of the list reply
  // A graded pill is used at once, without the dialog.
  inventory::beibao_dianji(z(), 1);
  z().scrollbar(0).set_value(0.5f);
  dialog::xinxi_peizhi(z(), 0);
  EXPECT_EQ(last_request(++sent), "shiyong|12|2|tok|42");
  EXPECT_EQ(button_alpha(8), 0);
  EXPECT_EQ(button_alpha(5), 0);
  struct Case {
    int32_t slot;
    float slider;
    int32_t sz;
    const char* title;
    const char* description;
    const char* detail;
    const char* request;
  };
  const Case cases[] = {
      {0, 0.6f, 0, "出售物品", "当前物品单价:100灵石", "出售后获得总灵石:300",
       "wupin_chushou|11|3|tok|42"},
      {2, 0.002f, 0, "打造法宝", "打造可以获得法宝.", "打造法宝需要100天灵珠.",
       "dazao_fb||1|tok|42"},
      {3, 0.011f, 0, "打造皮肤", "打造可以获得一级皮肤.", "打造皮肤需要100勾玉.",
       "dazao||3|tok|42"},
      // One piece per request: shown and sent as one, whatever the slider says.
      {4, 1.0f, 1, "锻造装备 X 1", "锻造后,会获得装备:[甲*金丹 X1]", "锻造此数量装备会消耗玄铁:400",
       "wuqi_duanzao|15|1|tok|42"},
      {0, 0.2f, 1, "锻造装备 X 1", "锻造后,会获得装备:[杖*筑基 X1]", "锻造此数量装备会消耗玄铁:300",
       "wuqi_duanzao|11|1|tok|42"},
  };
  for (const Case& c : cases) {
    inventory::beibao_dianji(z(), c.slot);
    z().scrollbar(0).set_value(c.slider);
    dialog::xinxi_peizhi(z(), c.sz);
    EXPECT_EQ(button_alpha(8), 1) << c.title;
    EXPECT_EQ(g.text(6).text, c.title);
    EXPECT_EQ(g.text(7).text, c.description);
    EXPECT_EQ(g.text(8).text, c.detail);
    // The bag changes and another slot is chosen before OK: OK still sends what was shown.
    z().wp_sz = 1;
    z().wp_zsz_int = 77;
    dialog::xinxi_queren_send(z());
    EXPECT_EQ(last_request(++sent), c.request);
    EXPECT_EQ(button_alpha(8), 0);
    EXPECT_EQ(button_alpha(5), 0);
  }
  // No stack at the selection: the dialog does not open.
  z().wp_sz = 9;
  dialog::xinxi_peizhi(z(), 0);
  EXPECT_EQ(button_alpha(8), 0);
}

}  // namespace

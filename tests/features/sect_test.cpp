/*
 * Checks the sect screens: choosing and joining a sect, founding one, the member list, leaving,
 * the skill shop and the dungeon. Taps produce requests and g.handle plays the server's answers,
 * with panels judged by their alpha. Leaving and buying take two steps: the tap only opens the
 * shared dialog, and xinxi_queren_send, its OK, sends the request. The selected list entry and the
 * selected good live in zhuye, so they last from one step to the next.
 */
#include <gtest/gtest.h>

#include "features/dialog.h"
#include "features/sect.h"
#include "support/social_test.h"
#include "core/panels.h"

namespace {

// entry(i) is the label of list entry i, the first child of buttons 33 to 36. kGreen marks the
// selected entry and kDim the others; their parts are bytes over 255, such as 30/255 = 0.11764706.
class SectTest : public support::SocialTest {
 protected:
  eng::Text& entry(size_t i) { return *eng::child_text(&z().button(33 + i), 0); }
  static constexpr eng::Color kGreen{0.11764706f, 1, 0, 1};
  static constexpr eng::Color kDim{0.2901961f, 0.4627451f, 0.3137255f, 1};
};

TEST_F(SectTest, TheSectListFillsFourEntriesAndSelectsOnlyRealOnes) {
  // Entries are split by [ and each is name]id. The second is empty and the fourth absent, and
  // both get the id -1, which makes them impossible to select.
  g.handle("xianmeng_no|A]7[[C]9");
  EXPECT_EQ(alpha(&z().button(39)), 1);
  EXPECT_EQ(entry(0).text, "  ①  A");
  EXPECT_EQ(entry(1).text, "");
  EXPECT_EQ(entry(2).text, "  ③  C");
  EXPECT_EQ(entry(3).text, "");
  EXPECT_EQ(z().xm_id, (std::array<std::string, 4>{"7", "-1", "9", "-1"}));
  EXPECT_EQ(z().xm_id_int, -1);
  tap(z().button2(12));
  EXPECT_EQ(last_notice(), "请选中要加入的仙盟.");
  tap(z().button(33));
  tap(z().button(34));  // empty: entry 0 stays selected
  EXPECT_EQ(z().xm_id_int, 0);
  EXPECT_EQ(entry(0).color, kGreen);
  EXPECT_EQ(entry(1).color, kDim);
  // The join request carries the sect's id, 7, and not the entry's index, 0.
  tap(z().button2(12));
  EXPECT_TRUE(got("jiaru_xianmeng|7|tok|42"));
  // A new list clears the selection, even with the same sects.
  g.handle("xianmeng_no|A]7[[C]9");
  EXPECT_EQ(z().xm_id_int, -1);
  g.handle("xianmeng_no|");
  EXPECT_EQ(z().xm_id, (std::array<std::string, 4>{"-1", "-1", "-1", "-1"}));
  tap(z().button(33));
  EXPECT_EQ(z().xm_id_int, -1);
  // The error state is cleared first, so the error seen below can only come from the entry without
  // its ] separator.
  clear_error();
  g.handle("xianmeng_no|A7");
  EXPECT_TRUE(error_shown());
}

// The notice differs from the one given when a list has arrived but nothing is selected.
TEST_F(SectTest, BeforeAnyListAJoinAsksForAProperSect) {
  tap(z().button2(12));
  EXPECT_EQ(last_notice(), "请选中正确的仙盟.");
}

TEST_F(SectTest, FoundingSendsTheTypedNameWithoutSeparatorsAndRefusesAnEmptyOne) {
  eng::InputField& in = z().input(5);
  in.character_limit = 8;
  struct Case {
    const char* typed;
    const char* sent;
  };
  // Separators are removed before the empty check, so ;| is refused like an empty box. The limit
  // counts characters, not bytes: ten typed characters are cut to eight. A null sent means a
  // refusal is expected.
  for (const Case& c : {Case{"", nullptr}, Case{";|", nullptr}, Case{"青|云;", "青云"},
                        Case{"一二三四五六七八九十", "一二三四五六七八"}}) {
    in.text = c.typed;
    tap(z().button(40));
    if (c.sent)
      EXPECT_TRUE(got(std::string("chuangjian_xianmeng|") + c.sent + "|tok|42")) << c.typed;
    else
      EXPECT_EQ(last_notice(), "仙盟名不能为空!") << c.typed;
  }
  EXPECT_FALSE(was_sent("chuangjian_xianmeng||"));
  // Both panels are shown first, so the zero alphas below prove that the reply closes them.
  Veil_dis(&z().button(41), 1);
  Veil_dis(&z().button(39), 1);
  g.handle("xianmeng_yes2|仙盟:青云");
  EXPECT_EQ(g.text(27).text, "仙盟:青云");
  EXPECT_EQ(alpha(&z().button(41)), 0);
  EXPECT_EQ(alpha(&z().button(39)), 0);
}

TEST_F(SectTest, DetailsShowTheLeaderFirstAndAtMostTwentyMembers) {
  ASSERT_EQ(z().list_Image_lmcy.size(), 20u);
  g.handle("lmxq_get|h1|h2|h3|h4");
  EXPECT_EQ(g.text(73).text, "h4");
  for (eng::Object* row : z().list_Image_lmcy) EXPECT_EQ(alpha(row), 0);
  // Four header fields come first, then one name[contribution field per member. Of the 25 members,
  // 20 fill the rows and the other five cause a single warning.
  std::string many = "lmxq_get|h1|h2|h3|h4";
  for (int i = 1; i <= 25; ++i) many += "|m" + std::to_string(i) + "[" + std::to_string(i);
  g.handle(many);
  EXPECT_EQ(alpha(&z().button(47)), 1);
  EXPECT_EQ(child(z().list_Image_lmcy[0], 1), "盟主:m1");
  EXPECT_EQ(child(z().list_Image_lmcy[19], 0), "20");
  EXPECT_EQ(child(z().list_Image_lmcy[19], 1), "成员:m20");
  EXPECT_EQ(child(z().list_Image_lmcy[19], 2), "贡献值:20");
  for (eng::Object* row : z().list_Image_lmcy) EXPECT_EQ(alpha(row), 1);
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(SectTest, LeavingGoesThroughTheDialogAndTheReplyClosesThePanels) {
  tap(z().button(30));
  EXPECT_EQ(alpha(&z().button(31)), 1);
  EXPECT_TRUE(got("xianmeng_get||tok|42"));
  tap(z().button2(84));
  EXPECT_EQ(g.text(6).text, "退出仙盟");
  EXPECT_EQ(g.text(7).text, "退出仙盟后需要24小时才能再加入仙盟");
  dialog::xinxi_queren_send(z());
  EXPECT_TRUE(got("tuichu_xm||tok|42"));
  g.handle("tuichu_xm");
  EXPECT_EQ(alpha(&z().button(31)), 0);
  EXPECT_EQ(last_notice(), "仙盟退出成功!");
}

// The row leads to a good, whose sid is the index of its skill in jineng_gouzao_sz; the name, icon
// and description come from there. The request carries the row number instead.
TEST_F(SectTest, AShopRowOpensItsSkillAndOkBuysThatGood) {
  ASSERT_EQ(z().list_Image_xmshangpin.size(), globle::shangpin_gouzao_sz.size());
  eng::Object* row = z().list_Image_xmshangpin[3];
  const jineng_gouzao& k =
      globle::jineng_gouzao_sz[static_cast<size_t>(globle::shangpin_gouzao_sz[3].sid)];
  EXPECT_EQ(child(row, 0), k.name);
  EXPECT_EQ(child(row, 1), "贡献:3000");
  EXPECT_EQ(eng::child_image(row, 2)->sprite, "jn_pic/" + k.pic);
  eng::first_child_button(row)->click();
  EXPECT_EQ(z().int_sp, 3);
  EXPECT_EQ(g.text(8).text, k.shuoming + "此技能最高" + std::to_string(k.maxJie) + "阶");
  z().int_sp = 0;  // another selection before OK does not change what OK buys
  dialog::xinxi_queren_send(z());
  EXPECT_TRUE(got("xm_jn_xuexi|3|tok|42"));
}

TEST_F(SectTest, TheDungeonShowsTheBossLevelAndAttemptsLeft) {
  // The first field is the boss level and the second the attempts left. Starting the fight closes
  // the panel at once, without waiting for a reply.
  g.handle("get_xm_fb|3|2");
  EXPECT_EQ(alpha(&z().button(42)), 1);
  EXPECT_EQ(g.text(51).text, "魔族妖女 Lv3");
  EXPECT_EQ(g.text(52).text, "剩余挑战次数:2");
  tap(z().button(45));
  EXPECT_EQ(alpha(&z().button(42)), 0);
  EXPECT_TRUE(got("lmfb_bat||tok|42"));
}

}  // namespace

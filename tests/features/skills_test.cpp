#include "features/skills.h"
#include "core/panels.h"
#include "features/dialog.h"
#include "items_fixture.h"

namespace {

using items_test::ItemsTest;
using Skills = ItemsTest;

// Writes each owned skill as id:level/tier in list order, with u if it is in use, so 0:3/2u is
// skill 0 at level 3, tier 2, in use.
std::string owned() {
  std::string s;
  for (const jineng& j : globle::list_jineng)
    s += std::to_string(j.jid) + ":" + std::to_string(j.level) + "/" + std::to_string(j.jieduan) +
         (j.shiyong ? "u" : "") + " ";
  return s;
}

TEST_F(Skills, ListReplyIsClearedBeforeFillingAndEndsTheLoginChain) {
  g.handle("getjineng|0[3[2[1|7[1[0[0|2");
  // Records are id[level[tier[in use, followed by a count. Ids 14 and -1 are skipped with a
  // warning each, and skill 0 appears once because the list was emptied first.
  g.handle("getjineng|0[3[2[1|7[1[0[0|14[1[1[1|-1[1[1[1|4");
  EXPECT_EQ(owned(), "0:3/2u 7:1/0 ");
  EXPECT_EQ(warnings.size(), 2u);
  // Each list reply sends three requests, so the second chain starts at r[3] and the short reply
  // below ends at the ninth.
  auto r = wait_requests(6);
  EXPECT_EQ(r[0], "getpifu|||tok|42");
  EXPECT_EQ(r[1], "zhuxian|||tok|42");
  EXPECT_EQ(r[2], "lixian|||tok|42");
  EXPECT_EQ(r[3], "getpifu|||tok|42");
  // Two fields: nothing read, the chain still goes on.
  g.handle("getjineng|0");
  EXPECT_EQ(owned(), "");
  EXPECT_EQ(last_request(9), "lixian|||tok|42");
}

TEST_F(Skills, CardsShowTierCostNameAndFollowTheReplies) {
  g.handle("getwupin|1[1[700[0");
  g.handle("getjineng|0[3[2[1|1[1[11[0|5[0[0[0|3");
  skills::jineng_dis(z());
  ASSERT_EQ(z().list_Image_jineng.size(), 3u);
  eng::Object* c0 = z().list_Image_jineng[0];
  EXPECT_EQ(child_text(c0, 0), "二阶");
  EXPECT_EQ(child_text(c0, 1), "卸下");
  // The upgrade cost on these cards is 500 per level: 1500 at level 3, and 1000 once the second
  // card reaches level 2.
  EXPECT_EQ(child_text(c0, 3), "1500玄铁");
  EXPECT_EQ(child_text(c0, 4), "神罚 Lv3");
  EXPECT_EQ(child_text(c0, 6), "怒气消耗:30");
  EXPECT_EQ(eng::child_image(c0, 1)->sprite, "jn_pic/dx");
  // A tier outside the numerals is drawn without its numeral.
  EXPECT_EQ(child_text(z().list_Image_jineng[1], 0), "阶");
  EXPECT_EQ(warnings.size(), 1u);
  g.handle("jineng_shengji|1");
  EXPECT_EQ(child_text(z().list_Image_jineng[1], 4), "强击 Lv2");
  EXPECT_EQ(child_text(z().list_Image_jineng[1], 3), "1000玄铁");
  g.handle("wupin_add2|1|-500|0");
  EXPECT_EQ(g.text(25).text, "200");
  // Replies name the skill by id, not by position: skill 5 is the third card.
  g.handle("jineng_shiyong|5|1");
  EXPECT_EQ(child_text(z().list_Image_jineng[2], 1), "卸下");
  // Drawing again makes the cards anew, in list order.
  skills::jineng_dis(z());
  EXPECT_EQ(z().list_Image_jineng.size(), 3u);
  // Destroyed cards leave the container at the end of a step; without this the old three would
  // still be counted.
  g.step();
  EXPECT_EQ(z().container(6).child_count(), 3u);
  // The card's buttons ask for that card's skill.
  eng::child_component<eng::Button>(z().list_Image_jineng[2], 0)->click();
  eng::child_component<eng::Button>(z().list_Image_jineng[0], 1)->click();
  auto r = wait_requests(6);
  // The first four requests were sent before the two clicks.
  EXPECT_EQ(r[4], "jineng_shiyong|5|tok|42");
  EXPECT_EQ(r[5], "jineng_shengji|0|tok|42");
  EXPECT_FALSE(error_panel_shown());
}

TEST_F(Skills, RepliesBeforeTheScreenWasDrawnAndForSkillsNotOwned) {
  g.handle("getjineng|6[4[4[0|9[2[1[0|2[5[3[0|0[1[1[0|4");
  struct Case {
    const char* message;
    const char* after;
  };
  // Each case starts from the result of the one before, so the order matters. jineng_shengji
  // raises the level and jineng_add2 the tier, by one each. The reset zeroes the level and tier of
  // skills 6 and 9 but keeps them in the list, and leaves 2 and 0 as they were.
  const Case cases[] = {
      {"jineng_shiyong|2|1", "6:4/4 9:2/1 2:5/3u 0:1/1 "},  // no card yet: the record changes
      {"jineng_shengji|9", "6:4/4 9:3/1 2:5/3u 0:1/1 "},
      {"jineng_add2|0", "6:4/4 9:3/1 2:5/3u 0:1/2 "},
      {"jineng_add2|0", "6:4/4 9:3/1 2:5/3u 0:1/3 "},
      {"jineng_add2|4", "6:4/4 9:3/1 2:5/3u 0:1/3 "},  // not owned
      {"chongzhi_jineng", "6:0/0 9:0/0 2:5/3u 0:1/3 "},
      {"jineng_add|3[1[0[0", "6:0/0 9:0/0 2:5/3u 0:1/3 3:1/0 "},
      {"jineng_add|30[1[0[0", "6:0/0 9:0/0 2:5/3u 0:1/3 3:1/0 "},  // not in the catalogue
  };
  for (const Case& c : cases) {
    g.handle(c.message);
    EXPECT_EQ(owned(), c.after) << c.message;
  }
  EXPECT_FALSE(error_panel_shown());
  // Both reincarnation replies ask for the reincarnation screen again.
  g.handle("xuexi_jineng");
  auto r = wait_requests(5);
  EXPECT_EQ(r[3], "zhuansheng_get||tok|42");
  EXPECT_EQ(r[4], "zhuansheng_get||tok|42");
}

TEST_F(Skills, SkillBarAndReincarnationSkills) {
  globle::jn_sz = {3, 1};
  skills::jineng_send(z(), 1);
  skills::jineng_send(z(), 2);
  skills::jineng_send(z(), -1);
  // The same notice twice in a row shows once.
  EXPECT_EQ(z().xinxi_list.size(), 1u);
  EXPECT_EQ(child_text(z().xinxi_list[0], 1), "此技能为空");
  EXPECT_TRUE(waiting_lines(z().container(2)).empty());
  EXPECT_EQ(last_request(1), "jineng_send|1|tok|42");
  // Eight rows, each with its skill's icon, each opening the dialog on its own skill.
  ASSERT_EQ(z().list_Button_zs_jineng.size(), 8u);
  EXPECT_EQ(eng::child_image(z().list_Button_zs_jineng[7], 0)->sprite, "jn_pic/lingyu");
  z().list_Button_zs_jineng[2]->get<eng::Button>()->click();
  EXPECT_EQ(z().zs_jineng_int, 2);
  EXPECT_EQ(g.text(6).text, "学习技能");
  EXPECT_EQ(g.text(7).text, "攻击增加:0.01*技能等级(被动)");
  EXPECT_EQ(g.text(8).text, "需要一个技能点");
  z().zs_jineng_int = 5;
  dialog::xinxi_queren_send(z());
  EXPECT_EQ(last_request(2), "xuexi_jineng|2|tok|42");
  dialog::xinxi_peizhi(z(), 21);
  EXPECT_EQ(g.text(6).text, "重置技能");
  dialog::xinxi_queren_send(z());
  EXPECT_EQ(last_request(3), "chongzhi_jineng||tok|42");
  // A choice outside the eight opens nothing.
  skills::xueji_jineng(z(), 8);
  EXPECT_EQ(button_alpha(8), 0);
}

}  // namespace

#include "features/equipment.h"
#include "features/dialog.h"
#include "features/inventory.h"
#include "items_fixture.h"

namespace {

using items_test::ItemsTest;
using Equipment = ItemsTest;

std::string pieces(const zhuye& z) {
  std::string s;
  for (const wuqi& w : z.list_wuqi)
    s += std::to_string(w.id) + (w.shiyong ? "w" : "") + "+" + std::to_string(w.zs) + " ";
  return s;
}

// id[level[suo[style[sudu[hp[atk[def[xixue[shuangbei[sibei[mat[mdf[locks[shiyong[zs
std::string details(int id, int level, int style, const char* locks, int shiyong, int zs) {
  return "wuqi_xianqing|" + std::to_string(id) + "[" + std::to_string(level) + "[0[" +
         std::to_string(style) + "[7[10[11[12[4[5[6[13[14[" + locks + "[" +
         std::to_string(shiyong) + "[" + std::to_string(zs);
}

TEST_F(Equipment, ListReplyIsClearedBeforeFillingAndAsksForTheSkills) {
  g.handle("getwuqi|5");  // two fields: nothing to read
  EXPECT_TRUE(z().list_wuqi.empty());
  g.handle("getwuqi|1[3[0[15[1[0|2[5[0[0[0[2|2");
  g.handle("getwuqi|1[3[0[15[1[0|2[5[0[0[0[2|2");
  EXPECT_EQ(pieces(z()), "1w+0 2+2 ");
  auto r = wait_requests(3);
  for (const auto& m : r) EXPECT_EQ(m, "getjineng|||tok|42");
  inventory::beibao_dianji(z(), 0);  // items tab: no stacks, nothing happens
  equipment::wuqi_down_dis(z());
  EXPECT_EQ(g.text(3).text, "武器");
  EXPECT_EQ(child_text(z().list_button[0], 0), "甲*筑基");
  EXPECT_EQ(child_text(z().list_button[0], 2), "戴");
  EXPECT_EQ(child_text(z().list_button[1], 0), "杖*元婴");
  EXPECT_EQ(child_text(z().list_button[1], 3), "+2");
  EXPECT_EQ(eng::child_image(z().list_button[0], 1)->sprite, "jia");
  EXPECT_EQ(child_text(z().list_button[2], 0), "");
  // A forged piece arrives while the tab shows: the tab is redrawn.
  g.handle("wuqi_add|3[2[0[1[0[0");
  EXPECT_EQ(child_text(z().list_button[2], 0), "剑*练气");
  // Opening a piece asks for its details and shows the panel at once.
  inventory::beibao_dianji(z(), 2);
  EXPECT_EQ(last_request(4), "wuqi_xianqing|3|tok|42");
  EXPECT_EQ(button_alpha(16), 1);
}

TEST_F(Equipment, DetailPanelDrawsKindAttributesLocksCostAndForgeNeeds) {
  g.handle("getwupin|1[3[6[17|2[8[2500[0|3[3[9[2");
  struct Case {
    std::string message;
    const char* title;
    const char* base;
    const char* hp;
    const char* xixue;
    const char* cost;
    const char* wear;
    const char* forge;
    const char* stone;
    const char* forge_icon;
  };
  const Case cases[] = {
      {details(1, 3, 15, "0]0]0]0]0]0]0]0]0", 0, 0), "甲*筑基", "双防:+20", "血量:+10%", "吸血:+4%",
       "当前洗练消耗灵石:300", "穿戴", "0/10", "2500/1000", "jia"},
      {details(2, 3, 0, "0]0]0]0]0]0]0]0]0", 1, 2), "杖*筑基", "法伤:+40", "血量:+30%", "吸血:+4%",
       "当前洗练消耗灵石:300", "卸下", "0/90", "2500/9000", "zhang"},
      {details(3, 5, 1, "1]0]1]0]0]0]1]0]0", 0, 0), "剑*元婴", "攻击:+60", "血量:+10%", "吸血:+4%",
       "当前洗练消耗灵石:2000", "穿戴", "6/10", "2500/1000", "jian"},
      {details(4, 5, 1, "0]0]0]0]0]0]0]0]0", 0, 1), "剑*元婴", "攻击:+60", "血量:+20%", "吸血:+4%",
       "当前洗练消耗灵石:500", "穿戴", "6/40", "2500/4000", "jian"},
  };
  for (const Case& c : cases) {
    g.handle(c.message);
    EXPECT_EQ(g.text(9).text, c.title) << c.message;
    EXPECT_EQ(g.text(10).text, c.base) << c.message;
    EXPECT_EQ(g.text(11).text, "怒气:+7");
    EXPECT_EQ(g.text(12).text, c.hp) << c.message;
    EXPECT_EQ(g.text(15).text, c.xixue) << c.message;
    EXPECT_EQ(g.text(20).text, c.cost) << c.message;
    EXPECT_EQ(child_text(&z().button(15), 0), c.wear) << c.message;
    EXPECT_EQ(child_text(z().image(46).object(), 0), c.forge) << c.message;
    EXPECT_EQ(child_text(z().image(47).object(), 0), c.stone) << c.message;
    EXPECT_EQ(z().image(46).sprite, c.forge_icon) << c.message;
  }
  EXPECT_EQ(z().button(17).get<eng::Image>()->sprite, "unlock");
  EXPECT_EQ(z().ls_wuqi_Xq.zs, 1);
  // The reforge result multiplies every percentage but rage by zs + 1, strikes included.
  g.handle("wuqi_xilian|8[10[11[12[4[5[6[13[14[2");
  EXPECT_EQ(g.text(11).text, "怒气:+8");
  EXPECT_EQ(g.text(12).text, "血量:+30%");
  EXPECT_EQ(g.text(15).text, "吸血:+12%");
  EXPECT_EQ(g.text(16).text, "双倍:+15%");
  EXPECT_EQ(g.text(19).text, "法防:+42%");
}

TEST_F(Equipment, LocksOutsideTheNineSlotsAreIgnored) {
  g.handle(details(3, 5, 1, "1]0]1]0]0]0]1]0]0", 0, 0));
  g.handle("suoding_send|1|1");
  EXPECT_EQ(z().button(18).get<eng::Image>()->sprite, "lock");
  EXPECT_EQ(g.text(20).text, "当前洗练消耗灵石:2500");
  g.handle("suoding_send|0|0");
  EXPECT_EQ(z().button(17).get<eng::Image>()->sprite, "unlock");
  EXPECT_EQ(g.text(20).text, "当前洗练消耗灵石:2000");
  for (const char* bad : {"suoding_send|9|1", "suoding_send|-1|1", "suoding_send|2147483647|0"}) {
    g.handle(bad);
    EXPECT_EQ(g.text(20).text, "当前洗练消耗灵石:2000") << bad;
  }
  EXPECT_EQ(warnings.size(), 3u);
  // Ten lock values for nine attributes: the details are dropped, the panel keeps its lines.
  g.handle(details(9, 7, 0, "1]1]1]1]1]1]1]1]1]1", 0, 0));
  EXPECT_EQ(z().ls_wuqi_Xq.id, 3);
  EXPECT_EQ(g.text(9).text, "剑*元婴");
  EXPECT_EQ(warnings.size(), 4u);
  EXPECT_FALSE(error_panel_shown());
}

TEST_F(Equipment, RepliesActOnThePieceTheirRequestWasSentFor) {
  g.handle("getwuqi|10[3[0[1[0[0|11[4[0[0[0[0|12[5[0[15[0[0|3");
  equipment::wuqi_down_dis(z());
  size_t sent = 1;  // the skills request
  // Sell piece 11 through the dialog, then choose piece 12 before the reply comes.
  inventory::beibao_dianji(z(), 1);
  ++sent;
  g.handle(details(11, 4, 0, "0]0]0]0]0]0]0]0]0", 0, 0));
  dialog::xinxi_peizhi(z(), 2);
  EXPECT_EQ(g.text(6).text, "出售武器");
  EXPECT_EQ(g.text(7).text, "");
  EXPECT_EQ(g.text(8).text, "出售武器可以获得灵石:800个");
  z().wp_sz = 2;
  dialog::xinxi_queren_send(z());
  EXPECT_EQ(last_request(++sent), "wuqi_chushou|11|tok|42");
  // The forge request for piece 12, then the selection moves to piece 10.
  equipment::dazao_zhuansheng(z());
  EXPECT_EQ(last_request(++sent), "dazao_zhuansheng|12|tok|42");
  z().wp_sz = 0;
  g.handle("wuqi_chushou");
  EXPECT_EQ(pieces(z()), "10+0 12+0 ");
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(child_text(z().list_button[2], k), "") << k;
  EXPECT_EQ(button_alpha(16), 0);
  g.handle("dazao_zhuansheng|3");
  EXPECT_EQ(pieces(z()), "10+0 12+3 ");
  EXPECT_EQ(child_text(z().list_button[1], 3), "+3");
  // A reply nothing was sent for, or for a piece no longer held, changes nothing.
  g.handle("wuqi_chushou");
  equipment::wuqi_chushou(z(), 99);
  ++sent;
  g.handle("wuqi_chushou");
  EXPECT_EQ(pieces(z()), "10+0 12+3 ");
  // A refused sale gets a notice, not its reply: the next sale's reply is that sale's.
  equipment::wuqi_chushou(z(), 10);
  g.handle("xinxi|请先卸下装备");
  equipment::wuqi_chushou(z(), 12);
  g.handle("wuqi_chushou");
  EXPECT_EQ(pieces(z()), "10+0 ");
  g.handle("getwuqi|10[3[0[1[0[0|11[4[0[0[0[0|12[5[0[15[0[0|3");
  sent += 3;
  // Wearing changes the piece the reply names.
  g.handle("chuan_xie|12|1");
  EXPECT_EQ(pieces(z()), "10+0 11+0 12w+0 ");
  EXPECT_EQ(child_text(z().list_button[2], 2), "戴");
  // The requests of the panel carry the piece at the selection, and a lock its slot.
  z().wp_sz = 2;
  equipment::suoding_send(z(), 4);
  equipment::xilian(z());
  equipment::chuan_xie(z());
  auto r = wait_requests(sent + 3);
  ASSERT_EQ(r.size(), sent + 3);
  EXPECT_EQ(r[sent], "suoding_send|4|12|tok|42");
  EXPECT_EQ(r[sent + 1], "xilian|12|tok|42");
  EXPECT_EQ(r[sent + 2], "chuan_xie|12|tok|42");
}

}  // namespace

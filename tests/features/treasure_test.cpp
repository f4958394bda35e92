/*
 * Drives the treasure screens through a headless game scene by feeding in server messages, then
 * checks the list, the detail panel, the summary rows, the dialogs and the requests sent back.
 * List messages fill list_fabao and its buttons, and a tap sets fabao_int, the selected position.
 * Later actions send that position, and several tests move it before the reply arrives to prove
 * that the reply still lands on the treasure it was sent for.
 */
#include "features/treasure.h"

#include "core/panels.h"
#include "features/dialog.h"
#include "items_fixture.h"

namespace {

using items_test::ItemsTest;

class Treasure : public ItemsTest {
 protected:
  // The four class rows are the buttons from 56 on. In a row, children 0 to 2 are effects, 3 is
  // the upgrade cost and 4 is the title with tier and level.
  std::string row(size_t k, size_t t) { return child_text(&z().button2(56 + k), t); }
  std::string summary(size_t t) { return child_text(z().image(36).object(), t); }
  std::string message_line() { return newest_line(z().container(2)); }
  // Renders the held treasures as "id:name " with a "w" after the id of a worn one, so one
  // comparison covers order, wear marks and names.
  std::string list() {
    std::string s;
    for (const fabao& b : z().list_fabao)
      s += std::to_string(b.id) + (b.shiyong ? "w" : "") + ":" + b.name + " ";
    return s;
  }
};

TEST_F(Treasure, ListLongerThanAnyScreenAndTapsSendThePosition) {
  std::string msg = "get_fabao";
  // Each entry is name[id[worn. Ids start at 100, so a request carrying an id instead of a
  // position would show up: tapping entry 12 must send 12, not 112.
  for (int i = 0; i < 20; ++i)
    msg += "|宝" + std::to_string(i) + "[" + std::to_string(100 + i) + "[" + (i == 7 ? "1" : "0");
  g.handle(msg);
  g.handle(msg);  // again: replaced, not doubled
  g.step();
  ASSERT_EQ(z().list_fabao.size(), 20u);
  ASSERT_EQ(z().container(15).child_count(), 20u);
  EXPECT_EQ(child_text(z().list_Button_fabao[19], 0), "宝19");
  EXPECT_EQ(child_text(z().list_Button_fabao[7], 1), "戴");
  EXPECT_EQ(child_text(z().list_Button_fabao[6], 1), "");
  z().list_Button_fabao[12]->get<eng::Button>()->click();
  EXPECT_EQ(z().fabao_int, 12);
  EXPECT_EQ(button2_alpha(54), 1);
  EXPECT_EQ(last_request(1), "fabao_xq|12|tok|42");
  g.handle("fabao_xq|宝12|1|2|3|0");
  EXPECT_EQ(z().text(64).text, "宝12");
  // The four grades sit in the odd children 1, 3, 5 and 7. Grade 1 reads 低阶, 3 reads 高阶 and 0
  // leaves the text empty.
  EXPECT_EQ(child_text(z().image(35).object(), 1), "低阶");
  EXPECT_EQ(child_text(z().image(35).object(), 5), "高阶");
  EXPECT_EQ(child_text(z().image(35).object(), 7), "");
  // A grade outside 0 to 3 stops at that class.
  g.handle("fabao_xq|宝|3|4|1|1");
  EXPECT_EQ(child_text(z().image(35).object(), 1), "高阶");
  // The second grade, 4, is refused, so this child still holds 中阶 from the previous message's
  // grade 2.
  EXPECT_EQ(child_text(z().image(35).object(), 3), "中阶");
  // Only the keyword: empty list and container.
  g.handle("get_fabao");
  g.step();
  EXPECT_TRUE(z().list_fabao.empty());
  EXPECT_EQ(z().container(15).child_count(), 0u);
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(Treasure, WornSummaryClassRowsAndTheEmptyState) {
  // After the name come four tier and level pairs, then treasure level, energy per 5 seconds and
  // the energy line. Effects scale with tier times level: row 2 has tier 2 and level 5, giving 真伤
  // +10, while row 0 with tier 1 and level 3 gives 法穿 +3.
  g.handle("get_fabaoXx|青锋|1|3|2|4|2|5|3|0|7|70|灵气:123");
  EXPECT_EQ(z().text(65).text, "青锋");
  EXPECT_EQ(row(0, 0), "法强:+0.6%");
  EXPECT_EQ(row(0, 1), "法穿:+3");
  EXPECT_EQ(row(0, 2), "");
  EXPECT_EQ(row(1, 2), "爆减:+8");
  EXPECT_EQ(row(2, 0), "防御:+2%");
  EXPECT_EQ(row(2, 1), "真伤:+10");
  EXPECT_EQ(row(2, 2), "血量:+2%");
  EXPECT_EQ(row(2, 3), "所需灵气:140");
  EXPECT_EQ(row(2, 4), "中阶气劲 Lv 5");
  EXPECT_EQ(row(3, 4), "高阶力道 Lv 0");
  EXPECT_EQ(summary(0), "7级法宝");
  EXPECT_EQ(summary(1), "每5秒产生70点灵气");
  EXPECT_EQ(summary(3), "法宝碎片X350 炼器丹X7");
  EXPECT_EQ(summary(5), "灵气:123");
  EXPECT_EQ(z().fabao_level, 7);
  EXPECT_EQ(z().fb_sz_level, (std::array<int32_t, 4>{3, 4, 5, 0}));
  // The class dialog reads the level of its class.
  dialog::xinxi_peizhi(z(), 16);
  EXPECT_EQ(z().text(8).text, "升级气劲需要灵气:140");
  // Nothing worn any more: the last treasure's classes are gone from the rows and dialogs.
  const std::string energy_before = summary(5);
  // Guards the later comparison: an empty or unlabelled text would make "unchanged" prove nothing.
  ASSERT_EQ(energy_before.rfind("灵气:", 0), 0u);
  g.handle("get_fabaoXx2");
  EXPECT_EQ(z().text(65).text, "未穿戴");
  EXPECT_EQ(row(2, 0), "未穿戴");
  EXPECT_EQ(row(2, 4), "气劲 Lv 0");
  EXPECT_EQ(row(2, 3), "");
  EXPECT_EQ(summary(0), "0级法宝");
  EXPECT_EQ(summary(1), "每5秒产生0点灵气");
  // Labelled values, never a bare "0"; the spirit energy stays the player's.
  EXPECT_EQ(summary(3), "法宝碎片X0 炼器丹X0");
  EXPECT_EQ(summary(5), energy_before);
  EXPECT_EQ(z().fabao_level, 0);
  EXPECT_EQ(z().fb_sz_level, (std::array<int32_t, 4>{}));
  EXPECT_EQ(z().fb_sz_jie, (std::array<int32_t, 4>{}));
  dialog::xinxi_peizhi(z(), 16);
  EXPECT_EQ(z().text(8).text, "升级气劲需要灵气:4");
  // A tier outside the grade words stops at that row; the rows before stay.
  g.handle("get_fabaoXx|甲|1|1|5|1|1|1|1|1|1|1|x");
  EXPECT_EQ(row(0, 4), "低阶洞察 Lv 1");
  // Tier 5 stops the second row, which therefore keeps the text of the empty state set above.
  EXPECT_EQ(row(1, 4), "身法 Lv 0");
  // The energy line of the cultivation cycle.
  g.handle("fabaoXl|20|灵气:143");
  EXPECT_EQ(summary(5), "灵气:143");
}

TEST_F(Treasure, UpgradeStoresTheLevelAndClassDialogsSendTheirClass) {
  g.handle("get_fabaoXx|青锋|1|3|2|4|2|5|3|0|7|70|灵气:123");
  g.handle("fabao_shengji|8");
  EXPECT_EQ(z().fabao_level, 8);
  EXPECT_EQ(summary(0), "8级法宝");
  // The cost follows the new level at 50 fragments and one pill per level: 8 gives 400 and 8.
  EXPECT_EQ(summary(3), "法宝碎片X400 炼器丹X8");
  dialog::xinxi_peizhi(z(), 15);
  EXPECT_EQ(z().text(6).text, "升级身法");
  EXPECT_EQ(z().text(7).text, "升级身法提升玩家属性");
  dialog::xinxi_queren_send(z());
  dialog::xinxi_peizhi(z(), 12);
  EXPECT_EQ(z().text(6).text, "升级法宝");
  dialog::xinxi_queren_send(z());
  auto r = wait_requests(2);
  EXPECT_EQ(r[0], "shengji_sx|1|tok|42");
  EXPECT_EQ(r[1], "fabao_shengji||tok|42");
  g.handle("shengji_sx");
  // The reply to a class upgrade carries no values, so the client asks for the treasures again.
  EXPECT_EQ(wait_requests(3)[2], "get_fabao||tok|42");
}

TEST_F(Treasure, RenameWearAndDismantleActOnWhatWasSent) {
  g.handle("get_fabao|甲[1[0|乙[2[1|丙[3[0");
  g.step();
  // Rename: separators removed, empty refused.
  z().fabao_int = 2;
  z().input(3).text = "|;";
  treasure::fabao_cn(z());
  EXPECT_EQ(message_line(), "输入框不能为空哦!");
  z().input(3).text = "青|锋;";
  treasure::fabao_cn(z());
  // Changed between request and reply: the name shown must be the one sent.
  z().input(3).text = "改了";
  g.handle("fabao_cn");
  EXPECT_EQ(z().text(64).text, "青锋");
  EXPECT_EQ(message_line(), "改名成功!");
  // Wear: the position is sent; the reply marks the one it was sent for.
  z().fabao_int = 0;
  treasure::chuandai_fabao(z());
  z().fabao_int = 1;
  g.handle("chuandai_fabao|1");
  // 乙 keeps its mark although 甲 is now worn, as the reply touches just the position it was sent
  // for. 丙 keeps its old name here, since the rename reply leaves list_fabao alone.
  EXPECT_EQ(list(), "1w:甲 2w:乙 3:丙 ");
  EXPECT_EQ(child_text(z().list_Button_fabao[0], 1), "戴");
  z().fabao_int = 1;
  treasure::chuandai_fabao(z());
  g.handle("chuandai_fabao|0");
  EXPECT_EQ(child_text(z().list_Button_fabao[1], 1), "");
  EXPECT_EQ(list(), "1w:甲 2:乙 3:丙 ");
  // Dismantle through its dialog: the position captured at opening goes.
  z().fabao_int = 2;
  dialog::xinxi_peizhi(z(), 13);
  z().fabao_int = 0;
  dialog::xinxi_queren_send(z());
  g.handle("fabao_fenjie");
  EXPECT_EQ(list(), "1w:甲 2:乙 ");
  // Seven requests in all: the refused rename sent none, and both wear replies and the dismantle
  // reply each triggered a get_fabao.
  auto r = wait_requests(7);
  EXPECT_EQ(r[0], "fabao_cn|青锋|2|tok|42");
  EXPECT_EQ(r[1], "chuandai_fabao|0|tok|42");
  EXPECT_EQ(r[2], "get_fabao||tok|42");
  EXPECT_EQ(r[5], "fabao_fenjie|2|tok|42");
  EXPECT_EQ(r[6], "get_fabao||tok|42");
}

}  // namespace

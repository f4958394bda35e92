#include "features/services.h"

#include "core/panels.h"
#include "features/dialog.h"
#include "items_fixture.h"

namespace {

using items_test::ItemsTest;

class Services : public ItemsTest {
 protected:
  std::string boost_row(size_t k) { return child_text(z().list_Image_zengyi.at(k), 0); }
  std::string message_line() { return newest_line(z().container(2)); }
  void tap(eng::Object& o) { o.get<eng::Button>()->click(); }
  size_t boxed_rows() { return z().container(16).child_count(); }
};

constexpr const char* kEmpty = "请刷新来增加灵气获得";

TEST_F(Services, BoostRowsFollowTheWornTreasuresLevel) {
  const struct {
    int32_t level;
    size_t rows;
  } cases[] = {{0, 1}, {9, 1}, {10, 2}, {25, 3}, {100, 11}, {-9, 1}, {-10, 0}};
  for (const auto& c : cases) {
    z().fabao_level = c.level;
    g.handle("get_zengyi");
    g.step();  // destroyed rows leave at the end of the step
    EXPECT_EQ(z().list_Image_zengyi.size(), c.rows) << c.level;
    EXPECT_EQ(boxed_rows(), c.rows) << c.level;
    if (c.rows > 0) {
      EXPECT_EQ(boost_row(c.rows - 1), kEmpty);
    }
  }
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(Services, BoostTextsShowGradeClassAndWhetherTheyCount) {
  const struct {
    std::array<int32_t, 4> jie;
    std::string msg;
    std::vector<std::string> rows;
  } cases[] = {
      {{0, 2, 0, 0},
       "get_zengyi|4|4",
       {"[中阶身法] 灵气获得:+40%(生效)", "[中阶身法] 灵气获得:+40%(未生效)", kEmpty}},
      {{0, 0, 0, 0}, "get_zengyi|11", {"[高阶力道] 灵气获得:+60%(未生效)", kEmpty, kEmpty}},
      {{1, 0, 0, 3},
       "get_zengyi|-1|0|11",
       {kEmpty, "[低阶洞察] 灵气获得:+20%(生效)", "[高阶力道] 灵气获得:+60%(生效)"}},
      // Codes the game does not have are drawn as empty slots.
      {{1, 1, 1, 1}, "get_zengyi|12|-5|3", {kEmpty, kEmpty, "[低阶身法] 灵气获得:+20%(生效)"}},
  };
  z().fabao_level = 25;
  for (const auto& c : cases) {
    z().fb_sz_jie = c.jie;
    g.handle(c.msg);
    ASSERT_EQ(z().list_Image_zengyi.size(), 3u) << c.msg;
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(boost_row(k), c.rows[k]) << c.msg << " row " << k;
  }
  EXPECT_EQ(warnings.size(), 2u);  // codes 12 and -5
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(Services, BadBoostMessagesAreDroppedOrStopWhereTheyFail) {
  z().fabao_level = 15;
  g.handle("get_zengyi|0|1");
  g.step();
  // More slots than rows: the whole message is dropped with a warning; the rows stay.
  g.handle("get_zengyi|2|2|2");
  g.step();
  ASSERT_EQ(z().list_Image_zengyi.size(), 2u);
  EXPECT_EQ(boost_row(0), "[低阶洞察] 灵气获得:+20%(未生效)");
  EXPECT_EQ(warnings.size(), 1u);
  // A level asking for absurdly many rows draws none.
  z().fabao_level = 2'000'000'000;
  g.handle("get_zengyi|1");
  g.step();
  EXPECT_EQ(z().list_Image_zengyi.size(), 2u);
  EXPECT_EQ(warnings.size(), 2u);
  // A code that is not a number fails there, as the protocol's failure rule says; the row
  // before it is drawn.
  z().fabao_level = 15;
  g.handle("get_zengyi|4|x");
  EXPECT_EQ(boost_row(0), "[中阶身法] 灵气获得:+40%(未生效)");
  EXPECT_EQ(boost_row(1), kEmpty);
  EXPECT_EQ(exceptions.size(), 1u);
  EXPECT_TRUE(error_panel_shown());
}

TEST_F(Services, ARowOpensTheRefreshDialogWhichSendsWhatItWasOpenedFor) {
  tap(z().button2(63));
  EXPECT_EQ(button2_alpha(64), 1);
  EXPECT_EQ(last_request(1), "get_zengyi||tok|42");
  z().fabao_level = 10;
  z().fabao_int = 3;
  g.handle("get_zengyi|-1|-1");
  tap(*z().list_Image_zengyi[1]);
  EXPECT_EQ(z().zengyi_int, 1);
  EXPECT_EQ(z().xinxi_int, 18);
  EXPECT_EQ(z().text(6).text, "刷新增益");
  EXPECT_EQ(z().text(7).text, "刷新增益需要5000灵石");
  EXPECT_EQ(z().text(8).text, "可以刷新各种灵气增益");
  EXPECT_EQ(button_alpha(8), 1);
  z().fabao_int = 7;  // a choice made while the dialog is open does not change what OK sends
  z().zengyi_int = 0;
  tap(z().button(9));
  EXPECT_EQ(last_request(2), "zengyi_sx|3|1|tok|42");
  // The reply asks for the slots again and says so.
  g.handle("zengyi_sx");
  EXPECT_EQ(last_request(3), "get_zengyi||tok|42");
  EXPECT_EQ(message_line(), "刷新成功");
  tap(z().button2(64));  // its own backdrop closes it
  EXPECT_EQ(button2_alpha(64), 0);
}

TEST_F(Services, SpiritPoolShowsLevelBonusAndCost) {
  tap(z().button2(80));
  EXPECT_EQ(button2_alpha(81), 1);
  EXPECT_EQ(last_request(1), "get_lingchi||tok|42");
  z().list_wupin = {{1, 0, 500, 0}, {2, 11, 20, 0}};  // 20 玄冰石
  const struct {
    const char* msg;
    const char* level;
    const char* bonus;
    const char* next;
    const char* cost;
  } cases[] = {
      {"get_lingchi|0", "等级: 0级", "掉落灵石玄铁加成:  0%", "下一级掉落加成: 10%", "15/20"},
      {"get_lingchi|3", "等级: 3级", "掉落灵石玄铁加成:  30%", "下一级掉落加成: 40%", "60/20"},
  };
  for (const auto& c : cases) {
    g.handle(c.msg);
    EXPECT_EQ(child_text(z().image(44).object(), 0), c.level);
    EXPECT_EQ(child_text(z().image(44).object(), 1), c.bonus);
    EXPECT_EQ(child_text(z().image(44).object(), 2), c.next);
    EXPECT_EQ(child_text(z().image(45).object(), 0), c.cost);
  }
  tap(z().button2(82));
  EXPECT_EQ(last_request(2), "shengji_lingchi||tok|42");
  g.handle("get_lingchi|lots");
  EXPECT_EQ(child_text(z().image(44).object(), 0), "等级: 3级");
  EXPECT_TRUE(error_panel_shown());
  tap(z().button2(81));
  EXPECT_EQ(button2_alpha(81), 0);
}

TEST_F(Services, SignInQuestClaimAndSearchSendTheirRequests) {
  tap(z().button(96));
  EXPECT_EQ(last_request(1), "qiandao||tok|42");
  g.handle("qiandao");
  EXPECT_EQ(message_line(), "签到成功！");

  tap(z().button2(9));
  EXPECT_EQ(button2_alpha(11), 1);
  tap(z().button2(10));
  EXPECT_EQ(last_request(2), "renwu_lingqu||tok|42");
  g.handle("renwu_lingqu");
  EXPECT_EQ(message_line(), "奖励领取成功!");
  EXPECT_EQ(button2_alpha(11), 0);

  // Separators are taken out of the typed name; an empty box is sent as it is.
  z().input(4).text = "青|云;子";
  tap(z().button2(85));
  EXPECT_EQ(last_request(3), "sousuo_xianfu|青云子|tok|42");
  z().input(4).text = "|;";
  tap(z().button2(85));
  EXPECT_EQ(last_request(4), "sousuo_xianfu||tok|42");
  EXPECT_TRUE(exceptions.empty());
}

}  // namespace

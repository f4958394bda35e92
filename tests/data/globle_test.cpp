/*
 * Checks the game's catalogue tables and its shared mutable globals against fixed expected values.
 * The fixture resets the globals, runs the fill functions and resets again afterwards, so its
 * tests read freshly filled tables and leave none behind. The plain tests at the end do without
 * it: one reads tables that need no fill call, the other dirties the state by hand and checks that
 * a reset undoes it.
 */
#include "data/globle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class Catalogues : public ::testing::Test {
 protected:
  // The reset comes before the fills so that the exact row counts do not depend on what an earlier
  // test in the same process left in these globals.
  void SetUp() override {
    globle::reset_for_tests();
    globle::chushihua_wupin();
    globle::chushihua_jineng();
    globle::chushihua_xmshangdian();
    globle::chushihua_danyao();
    globle::chushihua_xianlv();
    globle::chushihua_hdshangdian();
  }
  void TearDown() override { globle::reset_for_tests(); }
};

TEST_F(Catalogues, RowCounts) {
  EXPECT_EQ(globle::wupin_gouzao_sz.size(), 19u);
  EXPECT_EQ(globle::jineng_gouzao_sz.size(), 14u);
  EXPECT_EQ(globle::shangpin_gouzao_sz.size(), 6u);
  EXPECT_EQ(globle::shangdian_gouzao_sz.size(), 8u);
  EXPECT_EQ(globle::danyao_gouzao_sz.size(), 5u);
  EXPECT_EQ(globle::xianlv_gouzao_sz.size(), 10u);
}

TEST_F(Catalogues, ItemSpotValues) {
  const auto& w = globle::wupin_gouzao_sz;
  for (int k : {0, 4, 5, 6, 7}) EXPECT_EQ(w[k].jiage, 0) << k;
  EXPECT_EQ(w[1].jiage, 1);
  EXPECT_EQ(w[0].name, "灵石");
  EXPECT_EQ(w[10].shuoming, "用制作来皮肤的材料!");
  EXPECT_EQ(w[12].shuoming, "使用后可以获得(玩家等级*300*丹药评级)的修为.");
  EXPECT_EQ(w[15].shuoming, "用来提升级宝的材料.");
  EXPECT_EQ(w[18].name, "求援丹");
  EXPECT_EQ(w[18].pic, "qiuyuan");
  EXPECT_EQ(w[2].leixing, 2);
  EXPECT_EQ(w[9].leixing, 3);
  EXPECT_EQ(w[13].leixing, 1);
  EXPECT_EQ(w[17].leixing, 2);
  // Catalogue rows leave id and jinbi at zero, whatever their price or kind.
  for (const auto& row : w) {
    EXPECT_EQ(row.id, 0);
    EXPECT_EQ(row.jinbi, 0);
  }
}

TEST_F(Catalogues, SkillTiersAndCosts) {
  const auto& j = globle::jineng_gouzao_sz;
  for (std::size_t k = 0; k < j.size(); ++k) {
    // Skill 1 has 8 tiers, skills 2 to 5 have 4, and the rest have 10: k = 5 gives 4, k = 6 gives
    // 10.
    const int want = k == 1 ? 8 : (k >= 2 && k <= 5) ? 4 : 10;
    EXPECT_EQ(j[k].maxJie, want) << "skill " << k;
  }
  EXPECT_EQ(j[3].nq, 60);
  EXPECT_FLOAT_EQ(j[4].lq, 20.0f);
  EXPECT_FLOAT_EQ(j[11].lq, 30.0f);
  EXPECT_EQ(j[6].name, "弑火");
  EXPECT_EQ(j[7].shuoming, "血量增加:0.01*技能等级(被动)");
  EXPECT_EQ(j[13].pic, "lingyu");
}

TEST_F(Catalogues, ShopsRecipesAndCompanions) {
  for (std::size_t r = 0; r < globle::shangpin_gouzao_sz.size(); ++r) {
    // sid must equal the row's position, so inserting or moving a row in the middle fails here.
    EXPECT_EQ(globle::shangpin_gouzao_sz[r].sid, static_cast<int>(r));
    EXPECT_EQ(globle::shangpin_gouzao_sz[r].gx, 3000);
  }
  const auto& s = globle::shangdian_gouzao_sz;
  EXPECT_EQ(s[0].miaoshu1, "灵石购买10%当前等级修为.");
  EXPECT_EQ(s[4].sl, 50000);
  EXPECT_EQ(s[7].sl, 100000);
  EXPECT_EQ(s[7].miaoshu2, "");

  const auto& d = globle::danyao_gouzao_sz;
  // Item row for each recipe row. The rows are not contiguous: recipe 3 makes item 15, but recipe
  // 4 makes item 18.
  const int item_of_recipe[] = {12, 13, 14, 15, 18};
  for (std::size_t r = 0; r < d.size(); ++r) {
    EXPECT_EQ(d[r].name, globle::wupin_gouzao_sz[item_of_recipe[r]].name) << r;
    const int want = r == 2 ? 2400 : 1200;
    EXPECT_EQ(d[r].df1, want);
    EXPECT_EQ(d[r].df2, want);
    EXPECT_EQ(d[r].df3, want);
    EXPECT_EQ(d[r].df4, want);
  }
  // Recipe and item texts differ and each keeps its own.
  EXPECT_EQ(d[0].miaoshu, "使用后可以获得(1000*丹药评级)的修为.");
  EXPECT_EQ(d[1].miaoshu, "使用后可以增加(10%*丹药评级)的修炼速度.");
  EXPECT_NE(d[1].miaoshu, globle::wupin_gouzao_sz[13].shuoming);

  const auto& x = globle::xianlv_gouzao_sz;
  EXPECT_EQ(x[0].miaoshu,
            "连云山庄的小姐,从小痴迷修仙,奈何天赋一般,对修仙高手很是仰慕,到达化神境界可以获得"
            "初瑶的好感.");
  EXPECT_EQ(x[4].pic, "linyun");
  EXPECT_EQ(x[9].name, "月言");
  // A set drops duplicates, so equal sizes below prove that no two companions share a background
  // text.
  std::set<std::string> backgrounds;
  for (const auto& row : x) {
    EXPECT_FALSE(row.miaoshu.empty()) << row.name;
    backgrounds.insert(row.miaoshu);
  }
  EXPECT_EQ(backgrounds.size(), x.size());
}

TEST(GlobleTables, NamesAndTurntable) {
  EXPECT_EQ(globle::jingjie.size(), 18u);
  EXPECT_EQ(globle::jieduan.size(), 10u);
  EXPECT_EQ(globle::jingjie[17], "仙主");
  EXPECT_EQ(globle::jieduan[9], "巅峰");
  // Same sprite, different prizes.
  for (auto [a, b] : {std::pair{5, 6}, {7, 8}, {9, 10}, {11, 12}, {12, 13}}) {
    // The pairs 11-12 and 12-13 overlap, which ties three cells to one sprite while neighbouring
    // prize texts still differ.
    EXPECT_EQ(globle::pic_zp[a], globle::pic_zp[b]);
    EXPECT_NE(globle::ms_zp[a], globle::ms_zp[b]);
  }
  EXPECT_EQ(globle::ms_zp[13], "灵石X50000");
  for (const auto& line : globle::nvzi_lt) EXPECT_FALSE(line.empty());
}

TEST(GlobleState, ResetRestoresInitialValues) {
  globle::password = "secret";
  globle::level = 42;
  globle::jjc = true;
  globle::weizhi[32] = 7;
  globle::list_jineng.push_back({});
  globle::zhuanpan_sz.push_back(3);
  globle::chushihua_wupin();
  globle::reset_for_tests();
  EXPECT_EQ(globle::password, "");
  EXPECT_EQ(globle::level, 0);
  EXPECT_FALSE(globle::jjc);
  EXPECT_EQ(globle::weizhi[32], 0);
  EXPECT_TRUE(globle::list_jineng.empty());
  EXPECT_TRUE(globle::zhuanpan_sz.empty());
  // A reset empties the catalogues and does not refill them, which is why the fixture calls the
  // fill functions after it.
  EXPECT_TRUE(globle::wupin_gouzao_sz.empty());
}

}  // namespace

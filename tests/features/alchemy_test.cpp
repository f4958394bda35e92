#include "features/alchemy.h"

#include "core/panels.h"
#include "engine/lookup.h"
#include "items_fixture.h"
#include "ui/effects/daojishi.h"

namespace {

using items_test::ItemsTest;

class Alchemy : public ItemsTest {
 protected:
  // The four herbs (kinds 4 to 7), `each` of every one.
  void herbs(int32_t each) {
    z().list_wupin.clear();
    for (int32_t k = 4; k <= 7; ++k) z().list_wupin.push_back({k, k, each, 0});
  }
  // Requests with this keyword, in order, once `total` requests have arrived.
  std::vector<std::string> sent(const std::string& kw, size_t total) {
    std::vector<std::string> out;
    for (const auto& r : wait_requests(total))
      if (r.rfind(kw + "|", 0) == 0) out.push_back(r);
    return out;
  }
  std::string message_line() { return newest_line(z().container(2)); }
  float image_alpha(size_t n) { return alpha(*z().image(n).object()); }
  eng::Text& plot_clock(size_t i) { return *eng::child_text(z().image(9 + i).object(), 0); }
};

TEST_F(Alchemy, StartChecksRecipeHerbsAndARunningBrew) {
  struct Case {
    const char* name;
    int32_t recipe;
    int32_t batches;
    int32_t held;
    const char* message;  // empty: the furnace starts
    const char* line;     // text 38 after drawing
  };
  const std::vector<Case> cases = {
      {"no recipe", -1, 1, 5000, "请选择正确的丹方!", "----"},
      {"short by one for two batches", 3, 2, 2399, "材料不够,请仔细查看!", "2399/2400"},
      {"exactly two batches", 3, 2, 2400, "", "2400/2400"},
      {"寂灭丹 needs twice as much", 2, 1, 2399, "材料不够,请仔细查看!", "2399/2400"},
      {"five batches", 0, 5, 6000, "", "6000/6000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (eng::Object* l : z().xinxi_list) Veil_text_dis(l, 0);  // the last case's line has gone
    z().danyao_start = 0;
    z().brew_sent.reset();
    herbs(c.held);
    z().danfang_int = c.recipe;
    alchemy::chushi_liandan(z());
    for (int32_t b = 1; b < c.batches; ++b) alchemy::add_batch(z());
    EXPECT_EQ(z().text(38).text, c.line);
    alchemy::kaishi_liandan(z());
    EXPECT_EQ(message_line(), c.message);
    EXPECT_EQ(z().danyao_start, *c.message ? 0 : 1);
    if (!*c.message) {
      EXPECT_EQ(image_alpha(15), 1);
      // A second press while it burns.
      alchemy::kaishi_liandan(z());
      EXPECT_EQ(message_line(), "炼丹中......");
    }
  }
  // The furnace card names the recipe and the batches.
  EXPECT_EQ(child_text(z().image(14).object(), 0), "增元丹X5");
}

TEST_F(Alchemy, PlusWithNoRecipeDoesNothing) {
  alchemy::chushi_liandan(z());
  alchemy::add_batch(z());
  EXPECT_EQ(z().liandan_int, 1);
  EXPECT_EQ(z().text(38).text, "----");
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(Alchemy, TheBarFillsOnTheFixedStepAndTheBrewLeavesOnceWhenFull) {
  herbs(2400);
  z().danfang_int = 3;
  alchemy::chushi_liandan(z());
  alchemy::add_batch(z());
  alchemy::kaishi_liandan(z());
  // While it burns, "+", another recipe and a redrawn view change nothing of what is sent.
  alchemy::add_batch(z());
  z().danfang_int = 0;
  alchemy::chushi_liandan(z());
  alchemy::add_batch(z());
  g.step(500);
  EXPECT_EQ(z().danyao_start, 2);
  EXPECT_EQ(image_alpha(16), 1);
  EXPECT_LT(z().image(17).fill(), 1.0f);
  EXPECT_GT(z().image(17).fill(), 0.99f);
  g.step();  // the 501st
  EXPECT_EQ(z().danyao_start, 0);
  EXPECT_EQ(image_alpha(16), 0);
  EXPECT_FALSE(z().huo->is_playing());
  g.step(300);
  // Login, the cultivation request on step 250 and the brew.
  EXPECT_EQ(sent("liandan_send", 2), (std::vector<std::string>{"liandan_send|3|2|tok|42"}));
  // The reply: success line, the view drawn again with one batch, the rank asked for.
  g.handle("liandan_send");
  EXPECT_EQ(message_line(), "恭喜,炼丹成功.");
  EXPECT_EQ(z().liandan_int, 1);
  EXPECT_EQ(image_alpha(15), 0);
  EXPECT_EQ(sent("get_liandan", 3).size(), 1u);
}

TEST_F(Alchemy, RankAndHerbBoyAreCheckedBeforeTheirTables) {
  struct Case {
    std::string msg;
    std::string text;  // first text under image 18 or 39 afterwards
    float fill;
    bool warned;
  };
  const std::vector<Case> rank = {
      {"get_liandan|7|3|10", "气品炼丹师 3/10", 0.3f, false},
      {"get_liandan|0|2.50|5", "s品炼丹师 2.5/5", 0.5f, false},
      {"get_liandan|10|1|0", "十品炼丹师 1/0", 1.0f, false},  // nothing needed: full
      {"get_liandan|11|1|2", "十品炼丹师 1/0", 1.0f, true},
      {"get_liandan|-1|1|2", "十品炼丹师 1/0", 1.0f, true},
  };
  for (const auto& c : rank) {
    warnings.clear();
    g.handle(c.msg);
    EXPECT_EQ(child_text(z().image(18).object(), 0), c.text) << c.msg;
    EXPECT_FLOAT_EQ(eng::child_image(z().image(18).object(), 1)->fill(), c.fill) << c.msg;
    EXPECT_EQ(!warnings.empty(), c.warned) << c.msg;
  }
  const std::vector<Case> boy = {
      {"get_tian2|3|1|4", "三级药童 1/4", 0.25f, false},
      {"get_tian2|2|5|-1", "二级药童 5/-1", 1.0f, false},
      {"get_tian2|11|1|4", "二级药童 5/-1", 1.0f, true},
  };
  for (const auto& c : boy) {
    warnings.clear();
    g.handle(c.msg);
    EXPECT_EQ(child_text(z().image(39).object(), 0), c.text) << c.msg;
    EXPECT_EQ(!warnings.empty(), c.warned) << c.msg;
  }
  EXPECT_EQ(z().yaotong_level, 2);
  EXPECT_EQ(z().text(69).text,
            "一次收获的时间为24小时,每块田能收获材料13200.时间没到可以提前收获,"
            "系统会按照已种植时间的比例来给奖励.");
  EXPECT_TRUE(exceptions.empty());
}

TEST_F(Alchemy, PlotsCountDownAndDrawOnlyThePlanted) {
  g.handle("get_tian|4[86400[11|5[1[12|6[0[13");
  ASSERT_EQ(z().list_tian.size(), 3u);
  EXPECT_EQ(z().image(10).sprite, "hua/longlingguo");
  EXPECT_EQ(z().image(12).color.a, 0);
  EXPECT_EQ(alpha(*eng::child_image(z().image(12).object(), 2)->object()), 0);
  EXPECT_EQ(alpha(*eng::child_image(z().image(9).object(), 2)->object()), 1);
  // The clock text as drawn (whole days are not shown), then a second later by the countdown.
  EXPECT_EQ(plot_clock(0).text, "0");
  EXPECT_EQ(plot_clock(1).text, "1");
  g.step(50);
  EXPECT_EQ(plot_clock(0).text, "23:59:59");
  EXPECT_EQ(plot_clock(2).text, "已成熟");
  g.step(2);
  EXPECT_EQ(plot_clock(1).text, "已成熟");
  // A plot herb outside 4 to 7 drops the message.
  warnings.clear();
  g.handle("get_tian|9[5[14");
  EXPECT_EQ(z().list_tian.size(), 3u);
  EXPECT_FALSE(warnings.empty());
  // One plot: the other three see-through.
  g.handle("get_tian|7[100[20");
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(z().image(9 + i).color.a, 0) << i;
}

TEST_F(Alchemy, TappingPlotsPlantsHarvestsOrOffersTheEarlyShare) {
  g.handle("get_tian2|1|0|4");
  g.handle("get_tian|5[0[11|4[43200[12");
  alchemy::click_tian(z(), 3);  // empty
  EXPECT_EQ(button_alpha(73), 1);
  alchemy::click_tian(z(), 1);
  EXPECT_EQ(z().text(37).text, "提前收获材料数量约为:6000");
  EXPECT_EQ(button_alpha(74), 1);
  alchemy::click_tian(z(), 0);  // ripe: at once, no panel
  // The reply names the herb of the plot it was sent for, whatever is selected now.
  z().tian_int = 1;
  g.handle("shouhuo|12000");
  EXPECT_EQ(message_line(), "成功收获:龙灵果 X 12000");
  EXPECT_EQ(button_alpha(74), 0);
  auto r = wait_requests(2);
  EXPECT_EQ(r[0], "shouhuo|11|tok|42");
  EXPECT_EQ(r[1], "get_tian||tok|42");
  warnings.clear();
  g.handle("shouhuo|5");  // nothing sent for it
  EXPECT_FALSE(warnings.empty());
}

TEST(AlchemyRules, EarlyAmountAndYield) {
  struct Case {
    int32_t t, level;
    int64_t amount;
  };
  for (const Case& c : std::vector<Case>{
           {43200, 1, 6000}, {86400, 1, 0}, {0, 3, 14400}, {1, 1, 11999}, {21600, 2, 9900}})
    EXPECT_EQ(alchemy::early_amount(c.t, c.level), c.amount) << c.t << " " << c.level;
  EXPECT_EQ(alchemy::yield(3), 14400);
}

}  // namespace

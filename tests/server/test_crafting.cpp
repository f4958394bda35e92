// Alchemy, herb fields and treasures on the server: replies, refusals that change nothing,
// growth on the game's clock, spirit energy over time and what survives storage.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/attributes.h"
#include "game/crafting.h"
#include "game/game.h"
#include "game/session.h"
#include "one_player_game.h"
#include "server_test_util.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace xxs {
namespace {

using test::fields_of;

// Runs alchemy, field and treasure requests against a real game holding one player. A test sets up
// the player through data() and give(), sends requests with req() and compares both the replies
// and the state left behind. Time moves only when a test advances the clock, so growth, cooling
// and energy come out as exact numbers.
class CraftingTest : public test::OnePlayerGame {
 public:
  CraftingTest() : OnePlayerGame(7) {}
  // The recipes brewed here draw on the herbs with ids 4 to 7 together, so all four are stocked
  // alike and count(4) can stand for the set.
  void herbs(std::int32_t each) {
    for (std::int32_t k = 4; k <= 7; ++k) give(k, each);
  }
};

// Acceptance turns on batches times the herbs per batch: recipe 3 takes 1200, so two batches need
// 2400 and a stock of 2399 is refused whole instead of yielding one batch.
TEST_F(CraftingTest, BrewingPaysHerbsPerBatchAndPutsPillsInTheBag) {
  struct Case {
    std::int32_t recipe, batches, held;
    bool accepted;
    std::int32_t pill;
  };
  const std::vector<Case> cases = {
      {3, 1, 1200, true, 15},   // exactly enough
      {3, 2, 2399, false, 15},  // short by one for two batches
      {2, 3, 7200, true, 14},   // 2400 a batch
      {0, 1, 1200, true, 12},   // graded: a grade from 1 up
      {4, 5, 6000, true, 18},
  };
  for (const auto& c : cases) {
    // An empty bag at the start of each case keeps pills and herbs of the case before out of the
    // counts.
    data().items.clear();
    herbs(c.held);
    data().alchemist_rank = 10;  // 100 %: no failure roll in the way
    const auto out =
        req("liandan_send|" + std::to_string(c.recipe) + "|" + std::to_string(c.batches));
    std::int64_t pills = 0;
    // The sum runs over all stacks of the pill, so a brew spread over several stacks is still
    // counted in full.
    for (const auto& s : data().items)
      if (s.wid == c.pill) pills += s.count;
    if (c.accepted) {
      EXPECT_EQ(reply(out, "liandan_send"), "liandan_send") << c.recipe;
      EXPECT_EQ(count(4),
                c.held - craft::kRecipeHerb[static_cast<std::size_t>(c.recipe)] * c.batches);
      EXPECT_EQ(pills, c.batches);
    } else {
      EXPECT_EQ(out, (std::vector<std::string>{"xinxi|材料不够,请仔细查看!"}));
      EXPECT_EQ(count(4), c.held);
      EXPECT_EQ(pills, 0);
    }
  }
  for (const auto& s : data().items)
    if (s.wid == 12) {
      EXPECT_GE(s.level, 1);
    }
}

// Five batches leave rank 1 with 0 of 10; the next twelve fill those 10 and carry 2 over towards
// the 15 of rank 2.
TEST_F(CraftingTest, RankRisesWithBatchesAndBrewsWaitForTheFurnace) {
  // The table test above brews twice without moving the clock; after this call the furnace has to
  // cool between brews, which is what the test needs.
  start(false);
  herbs(1200 * 20);
  clock.advance(craft::kBrewMinMs);
  req("liandan_send|3|5");
  EXPECT_EQ(req("get_liandan|"), (std::vector<std::string>{"get_liandan|1|0|10"}));
  // Too soon after the last brew: refused, nothing paid.
  const auto before = count(4);
  EXPECT_EQ(req("liandan_send|3|1"), (std::vector<std::string>{"xinxi|丹炉尚未冷却"}));
  EXPECT_EQ(count(4), before);
  clock.advance(craft::kBrewMinMs);
  req("liandan_send|3|12");
  EXPECT_EQ(req("get_liandan|"), (std::vector<std::string>{"get_liandan|2|2|15"}));
  for (const std::string bad :
       {"liandan_send|5|1", "liandan_send|-1|1", "liandan_send|0|0", "liandan_send|0|1001"})
    EXPECT_EQ(reply(req(bad), "xinxi").empty(), false) << bad;
}

// Seed 1 ripens into herb 5. A plot is reported as herb, seconds left and plot id, and the second
// message gives the herb boy's level, experience and the experience the next level takes.
TEST_F(CraftingTest, PlotsGrowForADayOnTheGameClock) {
  EXPECT_EQ(req("zt_send|1"), (std::vector<std::string>{"zt_send"}));
  const std::int32_t plot = data().plots.at(0).id;
  auto tian = req("get_tian|");
  EXPECT_EQ(tian.at(0), "get_tian|5[86400[" + std::to_string(plot));
  EXPECT_EQ(tian.at(1), "get_tian2|1|0|4");
  // One second short of a day must still show 1 second left, and the following second brings it to
  // exactly 0.
  clock.advance(86399 * 1000LL);
  EXPECT_EQ(req("get_tian|").at(0), "get_tian|5[1[" + std::to_string(plot));
  clock.advance(1000);
  EXPECT_EQ(req("get_tian|").at(0), "get_tian|5[0[" + std::to_string(plot));
  EXPECT_EQ(reply(req("shouhuo|" + std::to_string(plot)), "shouhuo"), "shouhuo|12000");
  EXPECT_EQ(count(5), 12000);
  EXPECT_TRUE(data().plots.empty());
  EXPECT_EQ(data().herb_boy_exp, 1);
}

// A full day yields 12000 at level 1 and 1200 more for each further level. The amount scales with
// the time grown: level 2 at 21600 s gives a quarter of 13200, which is 3300. A harvest at 0 s is
// accepted and pays 0.
TEST_F(CraftingTest, EarlyHarvestPaysTheShareGrownAndTheHerbBoyRaisesTheYield) {
  struct Case {
    std::int32_t level;
    std::int64_t grown_s;
    std::int64_t amount;
  };
  const std::vector<Case> cases = {
      {1, 43200, 6000}, {1, 0, 0}, {3, 86400, 14400}, {2, 21600, 3300}, {10, 86400, 22800}};
  for (const auto& c : cases) {
    data().herb_boy_level = c.level;
    data().items.clear();
    req("zt_send|0");
    // Each case harvests what it planted, so the last plot is the one planted just above.
    const std::int32_t plot = data().plots.back().id;
    clock.advance(c.grown_s * 1000);
    EXPECT_EQ(reply(req("shouhuo|" + std::to_string(plot)), "shouhuo"),
              "shouhuo|" + std::to_string(c.amount))
        << c.level << " " << c.grown_s;
    EXPECT_EQ(count(4), c.amount);
  }
  // Four ripe harvests raise the boy from level 1.
  data().herb_boy_level = 1;
  // Ripe harvests earn experience and the table contains two of them, so the count has to start
  // again from 0.
  data().herb_boy_exp = 0;
  for (int i = 0; i < 4; ++i) {
    req("zt_send|2");
    clock.advance(86400 * 1000LL);
    req("shouhuo|" + std::to_string(data().plots.back().id));
  }
  EXPECT_EQ(data().herb_boy_level, 2);
  EXPECT_EQ(data().herb_boy_exp, 0);
}

// The field holds four plots. Seed 4 is reported as unknown although the field is already full, so
// the seed is checked before the free space.
TEST_F(CraftingTest, FieldRefusals) {
  for (int i = 0; i < 4; ++i) req("zt_send|" + std::to_string(i));
  EXPECT_EQ(req("zt_send|0"), (std::vector<std::string>{"xinxi|灵田已种满"}));
  EXPECT_EQ(req("zt_send|4"), (std::vector<std::string>{"xinxi|种子不存在"}));
  EXPECT_EQ(req("shouhuo|999"), (std::vector<std::string>{"xinxi|灵田不存在"}));
  EXPECT_EQ(data().plots.size(), 4u);
}

// One player goes through the whole life of a treasure, and each step builds on the state the
// previous one left. The order matters: energy made while wearing pays for the class upgrades, and
// the indices shift once a treasure is dismantled.
TEST_F(CraftingTest, TreasuresForgeWearLevelAndMakeSpiritEnergy) {
  start(false);
  give(9, 250);
  // A treasure costs 100, so 250 cannot pay for three; two are then forged and 50 remain.
  EXPECT_EQ(req("dazao_fb||3"), (std::vector<std::string>{"xinxi|天灵珠不足"}));
  EXPECT_EQ(reply(req("dazao_fb||2"), "dazao_fb"), "dazao_fb");
  EXPECT_EQ(count(9), 50);
  ASSERT_EQ(data().treasures.size(), 2u);
  // This refers into the live vector, so it follows later changes to the treasure but must not be
  // used after fabao_fenjie|0 below erases an element.
  const Treasure& t = data().treasures[1];
  auto list = req("get_fabao|");
  EXPECT_EQ(list.at(0), "get_fabao|法宝" + std::to_string(data().treasures[0].id) + "[" +
                            std::to_string(data().treasures[0].id) + "[0|法宝" +
                            std::to_string(t.id) + "[" + std::to_string(t.id) + "[0");
  // With nothing worn the detail message takes this short form; once a treasure is worn,
  // get_fabaoXx carries its details.
  EXPECT_EQ(list.at(1), "get_fabaoXx2");
  EXPECT_EQ(req("fabao_xq|1").at(0), "fabao_xq|" + t.name + "|" + std::to_string(t.tier[0]) + "|" +
                                         std::to_string(t.tier[1]) + "|" +
                                         std::to_string(t.tier[2]) + "|" +
                                         std::to_string(t.tier[3]));
  EXPECT_EQ(req("fabao_cn|青锋|1"), (std::vector<std::string>{"fabao_cn"}));
  EXPECT_EQ(data().treasures[1].name, "青锋");
  EXPECT_EQ(req("chuandai_fabao|1"), (std::vector<std::string>{"chuandai_fabao|1"}));
  EXPECT_EQ(req("fabao_fenjie|1"), (std::vector<std::string>{"xinxi|请先卸下此法宝"}));
  // 12 s worn: two whole 5 s periods at 10 a level.
  clock.advance(12000);
  list = req("get_fabao|");
  EXPECT_EQ(list.at(1), "get_fabaoXx|青锋|" + std::to_string(t.tier[0]) + "|0|" +
                            std::to_string(t.tier[1]) + "|0|" + std::to_string(t.tier[2]) + "|0|" +
                            std::to_string(t.tier[3]) + "|0|1|10|灵气:20");
  // Class 0 from level 0 needs 4, from 1 again 4, from 2 then 16.
  EXPECT_EQ(req("shengji_sx|0"), (std::vector<std::string>{"shengji_sx"}));
  EXPECT_EQ(req("shengji_sx|0"), (std::vector<std::string>{"shengji_sx"}));
  // 20 - 4 - 4 leaves 12, which is short of the 16 the third upgrade asks for.
  EXPECT_EQ(data().lingqi, 12);
  EXPECT_EQ(req("shengji_sx|0"), (std::vector<std::string>{"xinxi|灵气不足"}));
  // Level 1 -> 2 costs 50 fragments and one refining pill.
  EXPECT_EQ(req("fabao_shengji|"), (std::vector<std::string>{"xinxi|法宝碎片或炼器丹不足"}));
  give(16, 50);
  give(15, 1);
  EXPECT_EQ(reply(req("fabao_shengji|"), "fabao_shengji"), "fabao_shengji|2");
  EXPECT_EQ(count(16), 0);
  // The energy rides on the cultivation cycle, at the new rate.
  clock.advance(5000);
  EXPECT_EQ(reply(req("xiulian|"), "fabaoXl"), "fabaoXl|20|灵气:32");
  // Offline time counts, capped like cultivation's.
  data().lingqi = 0;
  clock.advance(100 * 3600 * 1000LL);
  req("get_fabao|");
  // Of the 100 hours only 12 count: 43200 s make 8640 periods of 5 s, each worth 20 at level 2.
  EXPECT_EQ(data().lingqi, 12 * 3600 / 5 * 20);
  // Dismantle the other one for fragments.
  give(16, 0);
  EXPECT_EQ(reply(req("fabao_fenjie|0"), "fabao_fenjie"), "fabao_fenjie");
  EXPECT_EQ(count(16), 100);
  // With the first treasure gone, the worn one has moved from index 1 to index 0, where the lines
  // below find it.
  EXPECT_EQ(data().treasures.size(), 1u);
  // The worn treasure's classes add to the attributes.
  data().treasures[0].class_level[0] = 50;
  // A copy of the same player without treasures leaves the treasure as the only difference, so
  // class 0 is shown to raise mat and to leave atk alone.
  const Attributes bare = [&] {
    PlayerData p = data();
    p.treasures.clear();
    return attributes_of(p);
  }();
  EXPECT_GT(attributes_of(data()).mat, bare.mat);
  EXPECT_EQ(attributes_of(data()).atk, bare.atk);
}

// The clock moves only before the disconnect, so the summary after the next login has to count
// energy from the time the connection was still open.
TEST_F(CraftingTest, OfflineGainsCountTheWornTreasuresEnergyAndShowIt) {
  give(9, 100);
  req("dazao_fb||1");
  req("chuandai_fabao|0");
  clock.advance(3600 * 1000LL);  // an hour away: 720 periods at 10
  game->on_disconnect(conn);
  game->on_connect(conn);
  last.clear();
  game->on_message(conn, "login|12345678|1.2", last);
  // The new login replaced the credential, and req() would be ignored if it kept sending the old
  // one.
  password = fields_of(last.at(0).text)[1];
  const auto out = req("lixian||");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(fields_of(out[0])[7], "7200");
  // rfind with position 0 tests whether the text starts with this prefix.
  EXPECT_EQ(out[1].rfind("get_fabaoXx|法宝", 0), 0u) << out[1];
  EXPECT_NE(out[1].find("|1|10|灵气:7200"), std::string::npos) << out[1];
}

TEST_F(CraftingTest, TreasureRefusalsChangeNothing) {
  EXPECT_EQ(req("fabao_xq|0"), (std::vector<std::string>{"xinxi|法宝不存在"}));
  EXPECT_EQ(req("chuandai_fabao|-1"), (std::vector<std::string>{"xinxi|法宝不存在"}));
  EXPECT_EQ(req("fabao_shengji|"), (std::vector<std::string>{"xinxi|请先穿戴法宝"}));
  EXPECT_EQ(req("shengji_sx|0"), (std::vector<std::string>{"xinxi|请先穿戴法宝"}));
  // Classes run from 0 to 3. The bad class is reported even with nothing worn, so the class is
  // checked before the worn treasure.
  EXPECT_EQ(req("shengji_sx|4"), (std::vector<std::string>{"xinxi|属性不存在"}));
  EXPECT_EQ(req("dazao_fb||0"), (std::vector<std::string>{"xinxi|请选择打造数量"}));
  give(9, 100);
  // The treasure has to exist here, so that the refusal below comes from the empty name and not
  // from a missing treasure.
  req("dazao_fb||1");
  EXPECT_EQ(req("fabao_cn||0"), (std::vector<std::string>{"xinxi|改名失败:名字不能为空"}));
}

// The fields checked are set to recognisable non-zero values, so one that is dropped or swapped on
// the way through storage shows up as a mismatch.
TEST(CraftingStore, PlotsTreasuresAndRanksSurviveASave) {
  support::TempDir dir;
  const std::string path = (dir.path() / "s.db").string();
  PlayerData p;
  p.id = 1;
  p.tapid = "abc";
  p.name = "甲";
  p.alchemist_rank = 3;
  p.alchemist_exp = 2;
  p.herb_boy_level = 4;
  p.herb_boy_exp = 1;
  p.lingqi = 77;
  p.lingqi_ms = 123456;
  p.last_brew_ms = 99;
  p.plots = {{5, 6, 1000}, {7, 4, 2000}};
  Treasure t{8, "青锋", 1, 3, {1, 2, 3, 1}, {4, 5, 6, 7}};
  p.treasures = {t};
  {
    // The inner scope destroys the first store before the second opens the same path, so the
    // values compared come from the file and not from memory.
    Store s(path);
    s.save({{p, kDirtyAll}});
  }
  Store s(path);
  const auto all = s.load_all();
  ASSERT_EQ(all.size(), 1u);
  const PlayerData& q = all[0];
  EXPECT_EQ(q.alchemist_rank, 3);
  EXPECT_EQ(q.alchemist_exp, 2);
  EXPECT_EQ(q.herb_boy_level, 4);
  EXPECT_EQ(q.herb_boy_exp, 1);
  EXPECT_EQ(q.lingqi, 77);
  EXPECT_EQ(q.lingqi_ms, 123456);
  EXPECT_EQ(q.last_brew_ms, 99);
  ASSERT_EQ(q.plots.size(), 2u);
  // Checking the second plot also shows that the plots come back in the order they were saved.
  EXPECT_EQ(q.plots[1].zid, 4);
  EXPECT_EQ(q.plots[1].planted_ms, 2000);
  ASSERT_EQ(q.treasures.size(), 1u);
  EXPECT_EQ(q.treasures[0].name, "青锋");
  EXPECT_EQ(q.treasures[0].level, 3);
  EXPECT_EQ(q.treasures[0].tier, t.tier);
  EXPECT_EQ(q.treasures[0].class_level, t.class_level);
}

}  // namespace
}  // namespace xxs

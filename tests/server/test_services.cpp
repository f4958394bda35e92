// Sign-in, the quest reward, boosts, the spirit pool, search and the day boundary on the
// server: replies, refusals that change nothing, and what survives storage.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/crafting.h"
#include "game/day.h"
#include "game/game.h"
#include "game/rules.h"
#include "game/services.h"
#include "game/session.h"
#include "one_player_game.h"
#include "server_test_util.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace xxs {
namespace {

using test::fields_of;

// 2023-11-14 15:59:00 UTC+8, eight hours from midnight.
constexpr std::int64_t kStart = 1'699'948'740'000;

class ServicesTest : public test::OnePlayerGame {
 public:
  ServicesTest() : OnePlayerGame(11, kStart) {}
  std::vector<std::string> keywords(const std::vector<std::string>& out) {
    std::vector<std::string> k;
    for (const auto& s : out) k.push_back(fields_of(s)[0]);
    return k;
  }
  void wear(std::int32_t level, std::array<std::int32_t, 4> tiers) {
    data().treasures = {Treasure{90, "青锋", 1, level, tiers, {}}};
  }

  ConnId next_conn = 2;  // the player holds 1
};

// --- the day -----------------------------------------------------------------------------

TEST(ServerDay, DaysTurnAtMidnightUtcPlus8) {
  constexpr std::int64_t midnight = 1'699'977'600'000;  // 2023-11-15 00:00 UTC+8
  EXPECT_EQ(day_of(midnight - 1) + 1, day_of(midnight));
  EXPECT_EQ(day_of(midnight), day_of(midnight + kDayMs - 1));
  EXPECT_EQ(day_of(0), 0);  // 08:00 on the first day
  EXPECT_EQ(day_of(-kDayOffsetMs), 0);
  EXPECT_EQ(day_of(-kDayOffsetMs - 1), -1);  // before the epoch's day: floored, not truncated
  ManualClock c(midnight);
  EXPECT_EQ(day_of(c), day_of(midnight));
}

TEST_F(ServicesTest, SignInPaysOnceADayAndAgainAfterMidnight) {
  const std::int64_t stones = count(0);
  auto out = req("qiandao|");
  EXPECT_EQ(keywords(out), (std::vector<std::string>{"wupin_add2", "wupin_add", "qiandao"}));
  EXPECT_EQ(out[0], "wupin_add2|0|2000|0");
  EXPECT_EQ(count(0), stones + services::kSigninStones);
  EXPECT_EQ(count(services::kXuanbing), services::kSigninXuanbing);
  const std::int32_t day = data().services.signin_day;
  EXPECT_EQ(day, day_of(clock));

  // Later the same day, even at its last millisecond: refused, nothing paid.
  const std::int64_t to_midnight = kDayMs - ((kStart + kDayOffsetMs) % kDayMs);
  clock.advance(to_midnight - 1);
  EXPECT_EQ(req("qiandao|"), (std::vector<std::string>{"xinxi|今日已签到,明日再来"}));
  EXPECT_EQ(count(0), stones + services::kSigninStones);
  // Across midnight the sign-in is open again.
  clock.advance(1);
  out = req("qiandao|");
  EXPECT_EQ(out.back(), "qiandao");
  EXPECT_EQ(count(0), stones + 2 * services::kSigninStones);
  EXPECT_EQ(data().services.signin_day, day + 1);
  // The clock stepped back a day: that day counts as not signed in; no harm either way.
  clock.advance(-kDayMs);
  EXPECT_EQ(req("qiandao|").back(), "qiandao");
}

TEST_F(ServicesTest, QuestRewardIsClaimedOncePerStep) {
  const std::int64_t stones = count(0);
  // Not done yet: refused.
  EXPECT_EQ(req("renwu_lingqu|"), (std::vector<std::string>{"xinxi|任务尚未完成"}));
  // The first cycle completes step 0: the quest and a notice, once; no reward yet.
  auto out = req("xiulian|");
  EXPECT_EQ(keywords(out), (std::vector<std::string>{"xiulian", "zhuxian", "xinxi"}));
  EXPECT_EQ(fields_of(out[1])[3], "1/1");
  EXPECT_EQ(count(0), stones);
  clock.advance(5000);
  EXPECT_EQ(keywords(req("xiulian|")), (std::vector<std::string>{"jingjie", "xiulian"}));
  // Claimed: the reward, the reply and the next step (level 2, already reached, so told at once).
  out = req("renwu_lingqu|");
  EXPECT_EQ(keywords(out),
            (std::vector<std::string>{"wupin_add2", "renwu_lingqu", "zhuxian", "xinxi"}));
  EXPECT_EQ(fields_of(out[2])[3], "2/2");
  EXPECT_EQ(count(0), stones + 100);
  EXPECT_EQ(data().quest_step, 1);
  // Step 1 pays once too; then step 2 (a rename) is not done.
  EXPECT_EQ(req("renwu_lingqu|")[1], "renwu_lingqu");
  EXPECT_EQ(count(0), stones + 300);
  EXPECT_EQ(req("renwu_lingqu|"), (std::vector<std::string>{"xinxi|任务尚未完成"}));
  EXPECT_EQ(count(0), stones + 300);
  EXPECT_EQ(data().quest_step, 2);
  // Past the written steps the line goes on: the next one waits on a level.
  data().quest_step = static_cast<std::int32_t>(rules::quest_line().size());
  EXPECT_EQ(req("renwu_lingqu|"), (std::vector<std::string>{"xinxi|任务尚未完成"}));
  data().level = 55;
  EXPECT_EQ(req("renwu_lingqu|").back(), "zhuxian|精进·元婴巅峰|修为突破至元婴巅峰.|55/60");
  EXPECT_EQ(count(0), stones + 300 + rules::kQuestStonesBase + rules::kQuestStonesPerStep);
}

// --- boosts ------------------------------------------------------------------------------

TEST_F(ServicesTest, TheWornTreasuresLevelUnlocksTheSlots) {
  EXPECT_EQ(req("get_zengyi|"), (std::vector<std::string>{"get_zengyi|-1"}));  // none worn
  const struct {
    std::int32_t level;
    std::string reply;
  } cases[] = {{1, "get_zengyi|-1"},
               {9, "get_zengyi|-1"},
               {10, "get_zengyi|-1|-1"},
               {25, "get_zengyi|-1|-1|-1"},
               {100, "get_zengyi|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1|-1"}};
  for (const auto& c : cases) {
    wear(c.level, {1, 1, 1, 1});
    EXPECT_EQ(req("get_zengyi|"), (std::vector<std::string>{c.reply})) << c.level;
  }
  // Slots kept from a higher treasure stay stored but are not sent.
  data().services.boosts = {3, 4, 5};
  wear(15, {1, 1, 1, 1});
  EXPECT_EQ(req("get_zengyi|"), (std::vector<std::string>{"get_zengyi|3|4"}));
}

TEST_F(ServicesTest, ARefreshPaysFiveThousandStonesForANewCode) {
  wear(25, {1, 2, 3, 1});
  struct Refusal {
    std::int64_t stones;
    std::string request, notice;
  };
  const Refusal refusals[] = {
      {4999, "zengyi_sx|0|0", "灵石不足"},
      {9999, "zengyi_sx|0|3", "增益栏位未解锁"},
      {9999, "zengyi_sx|0|-1", "增益栏位未解锁"},
  };
  for (const auto& c : refusals) {
    give(0, static_cast<std::int32_t>(c.stones));
    EXPECT_EQ(req(c.request), (std::vector<std::string>{"xinxi|" + c.notice})) << c.request;
    EXPECT_EQ(count(0), c.stones);
    EXPECT_TRUE(data().services.boosts.empty());
  }
  // Malformed requests are ignored.
  for (const char* bad : {"zengyi_sx|0", "zengyi_sx|x|0", "zengyi_sx|0|y", "zengyi_sx|0|1|2"})
    EXPECT_TRUE(req(bad).empty()) << bad;

  give(0, 12000);
  const auto out = req("zengyi_sx|0|2");
  EXPECT_EQ(keywords(out), (std::vector<std::string>{"wupin_jian", "zengyi_sx"}));
  EXPECT_EQ(count(0), 7000);
  ASSERT_EQ(data().services.boosts.size(), 3u);
  EXPECT_EQ(data().services.boosts[0], -1);
  EXPECT_GE(data().services.boosts[2], 0);
  EXPECT_LT(data().services.boosts[2], services::kBoostCodes);
  EXPECT_EQ(fields_of(req("get_zengyi|")[0])[3], std::to_string(data().services.boosts[2]));

  // Without a worn treasure a refresh would buy nothing.
  data().treasures[0].shiyong = 0;
  EXPECT_EQ(req("zengyi_sx|0|0"), (std::vector<std::string>{"xinxi|请先穿戴法宝"}));
  EXPECT_EQ(count(0), 7000);
}

// What a refresh buys is handed to storage in the same snapshot as its payment, and storage
// commits a snapshot in one transaction: a kill can lose both, never one.
TEST_F(ServicesTest, ARefreshAndItsPaymentAreSavedTogether) {
  wear(25, {1, 2, 3, 1});
  give(0, 6000);
  game->take_dirty();
  ASSERT_EQ(req("zengyi_sx|0|1").back(), "zengyi_sx");
  const auto dirty = game->take_dirty();
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_TRUE(dirty[0].parts & kDirtyItems);
  EXPECT_TRUE(dirty[0].parts & kDirtyServices);
  support::TempDir dir;
  const std::string path = (dir.path() / "s.db").string();
  {
    Store s(path);
    s.save(dirty);  // only the parts the refresh changed
  }
  const auto loaded = Store(path).load_all();
  ASSERT_EQ(loaded.size(), 1u);
  std::int64_t stones = -1;
  for (const auto& it : loaded[0].items)
    if (it.wid == 0) stones = it.count;
  EXPECT_EQ(stones, 1000);
  ASSERT_EQ(loaded[0].services.boosts.size(), 2u);
  EXPECT_EQ(loaded[0].services.boosts[1], data().services.boosts[1]);
}

TEST(ServerBoosts, OnlyMatchingFirstBoostsCount) {
  struct Case {
    std::int32_t level;
    std::array<std::int32_t, 4> tiers;
    std::vector<std::int32_t> codes;
    std::int32_t percent;
  };
  const Case cases[] = {
      {25, {1, 2, 1, 1}, {4, 4}, 40},      // 中阶身法 twice: the first only
      {25, {1, 2, 1, 0}, {11}, 0},         // 高阶力道 on tier 0
      {25, {1, 1, 1, 3}, {11, 0, 1}, 80},  // 高阶力道 + 低阶洞察; 中阶洞察 does not match
      {5, {1, 1, 1, 1}, {0, 3}, 20},       // the second slot is locked at level 5
      {25, {3, 3, 3, 3}, {2, 5, 8}, 180},   // three 高阶
      {25, {1, 1, 1, 1}, {-1, 12, -5}, 0},  // empty and impossible codes
  };
  for (const auto& c : cases) {
    PlayerData p;
    p.treasures = {Treasure{1, "宝", 1, c.level, c.tiers, {}}};
    p.services.boosts = c.codes;
    EXPECT_EQ(services::boost_percent(p), c.percent) << c.codes.size() << " " << c.level;
  }
  PlayerData none;
  none.services.boosts = {0};
  EXPECT_EQ(services::boost_percent(none), 0);
}

TEST_F(ServicesTest, EffectiveBoostsRaiseTheTreasuresSpiritEnergy) {
  wear(10, {3, 1, 1, 1});
  data().lingqi_ms = clock.now_ms();
  data().services.boosts = {2, 2};  // 高阶洞察, once: +60 %
  clock.advance(5000);
  EXPECT_EQ(craft::credit_energy(data(), clock.now_ms()), 100 * 160 / 100);
}

// --- the spirit pool ---------------------------------------------------------------------

TEST_F(ServicesTest, ThePoolRisesForXuanbingAndRefusalsChangeNothing) {
  EXPECT_EQ(req("get_lingchi|"), (std::vector<std::string>{"get_lingchi|0"}));
  give(services::kXuanbing, 14);
  EXPECT_EQ(req("shengji_lingchi|"), (std::vector<std::string>{"xinxi|玄冰石不足"}));
  EXPECT_EQ(count(services::kXuanbing), 14);
  EXPECT_EQ(data().services.pool_level, 0);
  give(services::kXuanbing, 15 + 30 + 1);
  EXPECT_EQ(keywords(req("shengji_lingchi|")),
            (std::vector<std::string>{"wupin_jian", "xinxi", "get_lingchi"}));
  EXPECT_EQ(req("shengji_lingchi|").back(), "get_lingchi|2");
  EXPECT_EQ(count(services::kXuanbing), 1);
  data().services.pool_level = services::kMaxPoolLevel;
  EXPECT_EQ(req("shengji_lingchi|"), (std::vector<std::string>{"xinxi|灵池已满级"}));
}

TEST(ServerPool, DropsRiseByTenPercentALevel) {
  const struct {
    std::int32_t level;
    std::int64_t amount, drop;
  } cases[] = {{0, 100, 100}, {1, 100, 110}, {5, 33, 49}, {100, 10, 110}};
  for (const auto& c : cases) {
    PlayerData p;
    p.services.pool_level = c.level;
    EXPECT_EQ(services::pool_drop(p, c.amount), c.drop) << c.level;
    EXPECT_EQ(services::pool_cost(c.level), c.level * 15 + 15);
  }
}

// --- search ------------------------------------------------------------------------------

TEST_F(ServicesTest, SearchFindsAPlayerByExactName) {
  std::string pw2, id2;
  const ConnId other = login(next_conn++, "87654321", pw2, id2);
  last.clear();
  game->on_message(other, "change_name|青云子|" + pw2 + "|" + id2, last);
  EXPECT_EQ(req("sousuo_xianfu|青云子"),
            (std::vector<std::string>{"xinxi|道友【青云子】的仙府 境界:凡人一阶 仙盟:无 (在线)"}));
  game->on_disconnect(other);
  EXPECT_NE(req("sousuo_xianfu|青云子").back().find("(离线)"), std::string::npos);
  for (const std::string q : {"青云", "' OR 1=1 --", "青云子 ", "x"})
    EXPECT_EQ(req("sousuo_xianfu|" + q), (std::vector<std::string>{"xinxi|未找到此道友的仙府"}))
        << q;
  EXPECT_EQ(req("sousuo_xianfu|"), (std::vector<std::string>{"xinxi|请输入道友的名字"}));
  EXPECT_TRUE(req("sousuo_xianfu|a|b").empty());
}

// --- storage -----------------------------------------------------------------------------

TEST(ServicesStore, SignInPoolAndBoostsSurviveASave) {
  support::TempDir dir;
  const std::string path = (dir.path() / "s.db").string();
  PlayerData p;
  p.id = 1;
  p.tapid = "abc";
  p.name = "甲";
  p.services.signin_day = 19676;
  p.services.pool_level = 7;
  p.services.boosts = {4, -1, 11};
  {
    Store s(path);
    s.save({{p, kDirtyAll}});
    p.services.boosts = {5};
    p.services.pool_level = 8;
    s.save({{p, kDirtyCore}});  // not written: the part did not change
  }
  Store s(path);
  const auto all = s.load_all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].services.signin_day, 19676);
  EXPECT_EQ(all[0].services.pool_level, 7);
  EXPECT_EQ(all[0].services.boosts, (std::vector<std::int32_t>{4, -1, 11}));
}

}  // namespace
}  // namespace xxs

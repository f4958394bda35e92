// The secret realm, its allies, the heart-demon trial, the sect dungeon and auto-battle, in the
// game logic.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/adventure.h"
#include "game/attributes.h"
#include "game/game.h"
#include "game/rules.h"
#include "game/social_rules.h"
#include "multi_player_game.h"
#include "server_test_util.h"

namespace xxs {
namespace {

using test::fields_of;
using test::Who;

// Plays the adventure battles through the game's messages and checks what they pay, spend and
// refuse. A test builds a game with make, logs players in, and sets their stored data directly to
// reach the state it needs. A request decides the battle and books its result at once, while the
// messages telling of it fall due later; drain moves the clock along to collect them, and
// result_of and roster_of pick out the ones to check. Battles take their seed from the `seed`
// member, so a test can first search for a seed that wins with the same setup function and then
// have the game fight that very battle.
class Adventure : public test::MultiPlayerGame {
 protected:
  // Hides the base's make and calls it once the options are set, since they are taken when the
  // game is built. The lambda reads `seed` at each call, so a seed chosen after make still counts
  // for the next battle. Each call starts a new game with no players, so a Who from an earlier
  // game is of no more use.
  void make(bool test_battles) {
    options.test_battles = test_battles;
    options.make_seed = [this] { return seed; };
    MultiPlayerGame::make();
  }
  // Adds up the stacks of all grades, as one item can lie in several stacks.
  std::int64_t held(const Who& w, std::int32_t wid) {
    std::int64_t n = 0;
    for (const auto& s : data(w).items)
      if (s.wid == wid) n += s.count;
    return n;
  }
  // Sends the rest of the running battle; returns every message text, in order.
  std::vector<std::string> drain() {
    std::vector<std::string> got;
    // Jumps the clock to each due time and ticks, until nothing is due. Without the jump the clock
    // would stand still and the loop would not end. The messages of all recipients are collected.
    while (const auto due = game->next_due_ms()) {
      clock.set(*due);
      std::vector<Outbound> out;
      game->tick(out);
      for (auto& o : out) got.push_back(o.text);
    }
    return got;
  }
  // The first result message of the battle, or "" when there is none.
  static std::string result_of(const std::vector<std::string>& battle) {
    for (const auto& t : battle)
      if (fields_of(t)[0] == "ss_js") return t;
    return "";
  }
  // The line-up split into fields: the keyword first, then one field for each fighter, so its size
  // is the number of fighters plus one.
  static std::vector<std::string> roster_of(const std::vector<std::string>& battle) {
    for (const auto& t : battle)
      if (fields_of(t)[0] == "ss_a") return fields_of(t);
    return {};
  }

  std::uint64_t seed = 7;
};

TEST_F(Adventure, FloorsGrowInGuardsAndStrength) {
  const PlayerData p = rules::new_player(1, "t", 0);
  const auto one = adventure::floor_setup(p, 1, nullptr, false, false);
  EXPECT_EQ(one.kind, "mijing");
  ASSERT_EQ(one.sides[0].size(), 1u);
  EXPECT_EQ(one.sides[1].size(), 1u);
  // Integer arithmetic: multiplied by 45 before the division by 100, so the fraction is cut just
  // once, at the end.
  EXPECT_EQ(one.sides[1][0].attr.hp, realm_attributes(1).hp * 45 / 100);
  // The second guard comes between floors 5 and 6. Floor 1000 has no more than six, so the number
  // does not keep growing with the floor.
  EXPECT_EQ(adventure::floor_setup(p, 5, nullptr, false, false).sides[1].size(), 1u);
  EXPECT_EQ(adventure::floor_setup(p, 6, nullptr, false, false).sides[1].size(), 2u);
  EXPECT_EQ(adventure::floor_setup(p, 1000, nullptr, false, false).sides[1].size(), 6u);
  EXPECT_GT(adventure::floor_setup(p, 20, nullptr, false, false).sides[1][0].attr.atk,
            adventure::floor_setup(p, 19, nullptr, false, false).sides[1][0].attr.atk);
  // Floors far beyond the last realm stay fightable.
  EXPECT_NO_THROW(
      battle::fight(adventure::floor_setup(p, 2'000'000'000, nullptr, false, false), 1));
}

TEST_F(Adventure, AClimbPaysEachFloorOnceWithItsBattleAndALossKeepsTheRecord) {
  make(true);  // floors 1 to 3 easy, 4 on hopeless
  const Who a = login("11111111");
  // The reply names the next floor to fight, one above the stored record: 1 for a new player.
  EXPECT_EQ(req(a, "getmijing|"), (std::vector<std::string>{"getmijing|1"}));
  // Counted before the climb, because a new player may already hold stones.
  std::int64_t stones = held(a, 0);
  for (std::int32_t floor = 1; floor <= 3; ++floor) {
    // -1 asks for no ally. The immediate reply just announces the battle; its messages wait for
    // drain.
    EXPECT_EQ(req(a, "mijing_chushi|-1|0"), (std::vector<std::string>{"ss_a2|mijing"}));
    // Paid in the same step as the fight, before a message of it is out.
    EXPECT_EQ(data(a).mijing_floor, floor);
    stones += adventure::floor_stones(floor);
    EXPECT_EQ(held(a, 0), stones);
    const auto battle = drain();
    // The 2 after the keyword marks a win. Iron grows by 5 a floor (5, 10, 15) while the pearls
    // stay at 10.
    EXPECT_EQ(result_of(battle), "ss_js|2|秘境第" + std::to_string(floor) + "层 通过|获得灵石X" +
                                     std::to_string(adventure::floor_stones(floor)) + " 玄铁X" +
                                     std::to_string(5 * floor) + " 天灵珠X10");
    // The last message after a win names the new next floor, so the panel is refreshed when the
    // battle has been shown.
    EXPECT_EQ(battle.back(), "getmijing|" + std::to_string(floor + 1));
  }
  EXPECT_EQ(req(a, "mijing_chushi|-1|0"), (std::vector<std::string>{"ss_a2|mijing"}));
  // Floor 4 is lost, marked by a 1. The record stays at 3, no stones are added, and the same floor
  // is offered again.
  EXPECT_EQ(fields_of(result_of(drain()))[1], "1");
  EXPECT_EQ(data(a).mijing_floor, 3);
  EXPECT_EQ(held(a, 0), stones);
  EXPECT_EQ(req(a, "getmijing|"), (std::vector<std::string>{"getmijing|4"}));
}

TEST_F(Adventure, TheSpiritPoolRaisesFloorAndHeartDemonDropsAndTheLineShowsWhatWasPaid) {
  make(true);  // floors 1 to 3 easy
  const Who a = login("11111111");
  // Pool level 3 adds 30 percent, hence the 13 / 10 below. Fractions are cut: 5 iron becomes 6.5
  // and pays 6. The pearls stay at 10.
  data(a).services.pool_level = 3;
  std::int64_t stones = held(a, 0);
  req(a, "mijing_chushi|-1|0");
  const std::int64_t floor1 = adventure::floor_stones(1) * 13 / 10;
  EXPECT_EQ(held(a, 0), stones + floor1);
  EXPECT_EQ(fields_of(result_of(drain()))[3],
            "获得灵石X" + std::to_string(floor1) + " 玄铁X6 天灵珠X10");  // 5 iron raised to 6
  // A new game with ordinary battles; it has no players yet, so another one logs in.
  make(false);
  const Who b = login("22222222");
  data(b).level = 40;
  data(b).services.pool_level = 10;
  // The loop counts in the member itself, so it stops with the winning seed already in place for
  // the game. The level and pool are set before it, as the replay must see the same player as the
  // game will. The assertion ends the search after 200 seeds.
  for (seed = 0; !battle::fight(adventure::demon_setup(data(b)), seed).victory; ++seed)
    ASSERT_LT(seed, 200u);
  stones = held(b, 0);
  req(b, "xinmobat|");
  // Pool level 10 doubles the stones, 4000 to 8000; the 20 jade and the one blueprint stay as they
  // are.
  EXPECT_EQ(held(b, 0), stones + adventure::demon_stones(40) * 2);
  EXPECT_EQ(result_of(drain()), "ss_js|2|心魔已除,道心通明|获得灵石X8000 勾玉X20 图纸X1");
}

// Ten levels share a tier: (level - 1) / 10 + 1 gives 1 for level 10 and 2 for level 11. Level 180
// would give 18 but is held at 16. The kinds 2, 3 and 17 repeat in turn, and -1 must wrap round to
// 17, where a plain C++ remainder would be negative.
TEST(AdventureDrops, BlueprintsFollowTheRealmUpToTierSixteenAndTurnThroughTheKinds) {
  const struct {
    std::int32_t level, tier;
  } cases[] = {{1, 1}, {10, 1}, {11, 2}, {40, 4}, {150, 15}, {151, 16}, {180, 16}};
  for (const auto& c : cases) EXPECT_EQ(adventure::blueprint_tier(c.level), c.tier) << c.level;
  EXPECT_EQ(adventure::blueprint_wid(0), 2);
  EXPECT_EQ(adventure::blueprint_wid(1), 3);
  EXPECT_EQ(adventure::blueprint_wid(2), 17);
  EXPECT_EQ(adventure::blueprint_wid(-1), 17);
}

TEST_F(Adventure, EveryFifthFloorAlsoDropsABlueprintOfTheRealm) {
  make(false);
  const Who b = login("22222222");
  // A record of 4 makes floor 5 the next one, and level 180 calls for the highest blueprint tier.
  // Both must be set before the seed search, which replays the fight from this data.
  data(b).mijing_floor = 4;
  data(b).level = 180;
  for (seed = 0;
       !battle::fight(adventure::floor_setup(data(b), 5, nullptr, false, false), seed).victory;
       ++seed)
    ASSERT_LT(seed, 200u);
  req(b, "mijing_chushi|-1|0");
  EXPECT_EQ(data(b).mijing_floor, 5);
  EXPECT_EQ(fields_of(result_of(drain()))[3], "获得灵石X250 玄铁X25 天灵珠X10 图纸X1");
  // Counts by kind and tier together, so a blueprint of another kind or a lower tier would not
  // pass.
  std::int64_t tier16 = 0;
  for (const auto& s : data(b).items)
    if (s.wid == adventure::blueprint_wid(1) && s.level == 16) tier16 += s.count;
  EXPECT_EQ(tier16, 1);
}

TEST_F(Adventure, AnAllyNeedsAPillAndFightsWithItsOwnAttributes) {
  make(true);
  const Who a = login("11111111");
  const Who b = login("22222222");
  data(b).level = 50;
  game->on_disconnect(b.conn);  // an ally need not be online
  const std::string ally = "mijing_chushi|" + b.id + "|0";
  // Without a pill the reply is this bare keyword; no battle starts and the record stays at 0.
  EXPECT_EQ(req(a, ally), (std::vector<std::string>{"mijing_ff"}));
  EXPECT_FALSE(game->next_due_ms().has_value()) << "no battle without the pill";
  EXPECT_EQ(data(a).mijing_floor, 0);

  // The higher grade is put in first, so taking the first stack found would fail the check below.
  // Of the 3 pills, the single one of grade 1 must go.
  data(a).items.push_back({900, adventure::kQiuyuanWid, 2, 3});  // id, wid, count, grade
  data(a).items.push_back({901, adventure::kQiuyuanWid, 1, 1});
  const auto first = req(a, ally);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], "wupin_jian|18|0|1") << "one pill, the lowest grade";
  EXPECT_EQ(first[1], "ss_a2|mijing");
  const auto battle = drain();
  const auto roster = roster_of(battle);
  ASSERT_EQ(roster.size(), 4u);  // keyword, the player, the ally, one guard
  // A fighter's field begins with its cell, up to the first '['. The ally stands in the second
  // place of side 0.
  EXPECT_EQ(roster[2].substr(0, roster[2].find('[')), std::to_string(battle::cell_of(0, 1)));
  EXPECT_NE(roster[2].find(data(b).name), std::string::npos);
  // Floor 2 comes next after the win on floor 1. The ally's attack must equal what its own data
  // gives at level 50, not the challenger's.
  const auto setup = adventure::floor_setup(data(a), 2, &data(b), false, true);
  EXPECT_EQ(setup.sides[0][1].attr.atk, attributes_of(data(b)).atk);
  EXPECT_EQ(held(a, adventure::kQiuyuanWid), 2);

  // The first slot: the ally stands where the player would, the player stays combatant 0.
  req(a, "mijing_chushi|" + b.id + "|1");
  // The order of the fields is unchanged, the player before the ally; just their cells are
  // exchanged.
  const auto swapped = roster_of(drain());
  ASSERT_EQ(swapped.size(), 4u);
  EXPECT_EQ(swapped[1].substr(0, swapped[1].find('[')), std::to_string(battle::cell_of(0, 1)));
  EXPECT_EQ(swapped[2].substr(0, swapped[2].find('[')), std::to_string(battle::cell_of(0, 0)));
  EXPECT_EQ(held(a, adventure::kQiuyuanWid), 1);
}

// The player has pills enough, so a refusal that came too late would show in the count. Choosing
// oneself or an unknown id gets a notice, while a slot other than 0 or 1, a missing slot and an id
// that is no number get no reply at all.
TEST_F(Adventure, RefusedChallengesSpendNothing) {
  make(true);
  const Who a = login("11111111");
  data(a).items.push_back({900, adventure::kQiuyuanWid, 5, 0});
  struct Case {
    std::string request;
    std::vector<std::string> reply;
  };
  const Case cases[] = {
      {"mijing_chushi|" + a.id + "|0", {"xinxi|不能选择自己啊!"}},
      {"mijing_chushi|999|0", {"xinxi|此道友不存在"}},
      {"mijing_chushi|-1|2", {}},
      {"mijing_chushi|-1", {}},
      {"mijing_chushi|x|0", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(req(a, c.request), c.reply) << c.request;
  EXPECT_EQ(held(a, adventure::kQiuyuanWid), 5);
  EXPECT_FALSE(game->next_due_ms().has_value());
  // This battle is not drained, so it is still running when the next request comes and is refused.
  req(a, "mijing_chushi|-1|0");
  EXPECT_EQ(req(a, "mijing_chushi|-1|0"), (std::vector<std::string>{"xinxi|战斗进行中"}));
}

TEST_F(Adventure, TheAllyListNamesPlayersByIdAndAutoBattleClimbsWithoutAPill) {
  make(true);
  const Who a = login("11111111");
  const Who b = login("22222222");
  const auto list = fields_of(req(a, "qiuyuan_ph|").at(0));
  // The keyword and one entry for each of the two players, built as name, level and id with '['
  // between them.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], "qiuyuan_ph");
  EXPECT_EQ(list[1], data(a).name + "[1[" + a.id);
  EXPECT_EQ(list[2], data(b).name + "[1[" + b.id);

  // The request is a switch: each call turns auto-battle over and answers with the new state.
  EXPECT_EQ(req(a, "tuoguan|"), (std::vector<std::string>{"tuoguan|1"}));
  EXPECT_EQ(data(a).autobattle, 1);
  // With auto-battle on, the named ally is left out rather than refused, so the climb goes on
  // without a pill. Once it is switched off, the same request asks for the pill again.
  EXPECT_EQ(req(a, "mijing_chushi|" + b.id + "|0"), (std::vector<std::string>{"ss_a2|mijing"}));
  EXPECT_EQ(roster_of(drain()).size(), 3u) << "fought alone: the player and one guard";
  EXPECT_EQ(req(a, "tuoguan|"), (std::vector<std::string>{"tuoguan|0"}));
  EXPECT_EQ(req(a, "mijing_chushi|" + b.id + "|0"), (std::vector<std::string>{"mijing_ff"}));
  // The login reply carries the setting.
  req(a, "tuoguan|");
  game->on_disconnect(a.conn);
  // Any number not yet used by login will do for the new connection; those begin at 1.
  game->on_connect(50);
  EXPECT_EQ(fields_of(send(50, "login|11111111|1.2").at(0))[6], "1");
}

TEST_F(Adventure, TheHeartDemonsPayTheFirstWinAtALevelOnly) {
  make(false);
  const Who a = login("11111111");
  data(a).level = 40;
  // A seed the player wins with, found by replaying the trial.
  for (seed = 0; !battle::fight(adventure::demon_setup(data(a)), seed).victory; ++seed)
    ASSERT_LT(seed, 200u);
  const std::int64_t stones = held(a, 0);
  EXPECT_EQ(req(a, "xinmobat|"), (std::vector<std::string>{"ss_a2|xmbat"}));
  // The level of the win is stored with the reward, and it is what bars a second payment at level
  // 40.
  EXPECT_EQ(data(a).xinmo_level, 40);
  EXPECT_EQ(held(a, 0), stones + adventure::demon_stones(40));
  EXPECT_EQ(result_of(drain()), "ss_js|2|心魔已除,道心通明|获得灵石X4000 勾玉X20 图纸X1");
  // Level 40 is realm 3 (levels 31 to 40): a tier-4 blueprint, the kind turning with the level.
  std::int64_t tier4 = 0;
  for (const auto& st : data(a).items)
    if (st.wid == adventure::blueprint_wid(40) && st.level == 4) tier4 += st.count;
  EXPECT_EQ(tier4, 1);
  EXPECT_EQ(held(a, adventure::kGouyu), 20);
  // The same seed wins again, but the result text is the short one and the stones stay as they
  // were after the first win.
  req(a, "xinmobat|");
  EXPECT_EQ(held(a, 0), stones + adventure::demon_stones(40));
  EXPECT_EQ(fields_of(result_of(drain()))[2], "心魔已除");
  const auto demons = adventure::demon_setup(data(a));
  ASSERT_EQ(demons.sides[1].size(), 3u);
  // There are three demons; the first has 30 percent of the player's own health, with the fraction
  // cut, so the trial grows with the player.
  EXPECT_EQ(demons.sides[1][0].attr.hp, demons.sides[0][0].attr.hp * 30 / 100);
}

TEST_F(Adventure, TheSectDungeonSpendsDailyAttemptsAndAWinRaisesTheBoss) {
  make(false);
  const Who a = login("11111111");
  const Who b = login("22222222");
  // Membership is checked first: a player without a sect gets a notice and no battle.
  EXPECT_EQ(req(a, "lmfb_bat|"), (std::vector<std::string>{"xinxi|你还没有加入仙盟"}));
  req(a, "chuangjian_xianmeng|青云");
  const auto joined = req(b, "jiaru_xianmeng|1");
  ASSERT_FALSE(joined.empty());
  data(a).level = 180;  // far beyond the first boss
  for (seed = 0; !battle::fight(adventure::dungeon_setup(data(a), 1), seed).victory; ++seed)
    ASSERT_LT(seed, 200u);
  EXPECT_EQ(req(a, "lmfb_bat|"), (std::vector<std::string>{"ss_a2|lmfb"}));
  EXPECT_EQ(data(a).social.contribution, adventure::boss_contribution(1));
  // The second player did not fight, yet its data has the raised boss level too.
  EXPECT_EQ(data(b).social.sect_boss_level, 2) << "stored with every member";
  const auto battle = drain();
  EXPECT_EQ(result_of(battle), "ss_js|2|击败魔族妖女 Lv1|获得贡献100");
  // Unlike a climb, which ends with a getmijing message, the result is the last message here.
  EXPECT_EQ(fields_of(battle.back())[0], "ss_js") << "nothing after it opens a panel";
  // The boss is now level 2, and two of the day's three attempts are left.
  EXPECT_EQ(req(a, "get_xm_fb|"), (std::vector<std::string>{"get_xm_fb|2|2"}));
  // Uses up the other two attempts. Each battle is drained, as a running one would have the next
  // request refused for the wrong reason.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(req(a, "lmfb_bat|"), (std::vector<std::string>{"ss_a2|lmfb"}));
    drain();
  }
  EXPECT_EQ(req(a, "lmfb_bat|"), (std::vector<std::string>{"xinxi|今日挑战次数已用完"}));
  // A full 24 hours reaches the next day from whatever time the clock shows, and the attempts are
  // renewed.
  clock.advance(24LL * 3600 * 1000);
  EXPECT_EQ(req(a, "lmfb_bat|"), (std::vector<std::string>{"ss_a2|lmfb"}));
}

}  // namespace
}  // namespace xxs

// The battle engine: replays, outcomes, the round limit, the messages' form and their pacing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/numbers.h"
#include "game/adventure.h"
#include "game/battle.h"
#include "game/boss_arena.h"
#include "game/game.h"
#include "game/rules.h"
#include "server_test_util.h"

namespace xxs {
namespace {

using battle::Fighter;
using BattleSetup = battle::Setup;
using test::fields_of;
using test::split_on;

// Scales a whole fighter from one number, so a test can state strength as a ratio: power 300 gives
// 1800 hit points, attack 300 and defence 150. The halving is integer division, so power 1 leaves
// both defences at 0. With the default empty bar a fighter has no skill to cast.
Fighter fighter(const std::string& name, std::int64_t power, std::vector<battle::Skill> bar = {}) {
  Fighter f;
  f.name = name;
  f.pic = "juese01";
  f.attr.hp = 6 * power;
  f.attr.atk = power;
  f.attr.def = power / 2;
  f.attr.mat = power;
  f.attr.mdf = power / 2;
  f.attr.shuangbei = 10;
  f.attr.sibei = 5;
  f.attr.xixue = 10;
  f.speed = 100;
  f.bar = std::move(bar);
  return f;
}

// Numbers far past anything the game reaches: nothing may overflow.
BattleSetup extreme() {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  const std::vector<battle::Skill> bar = {
      {0, big, big}, {6, big, big}, {4, big, big}, {3, big, big}};
  BattleSetup s;
  s.kind = "jjcbat";
  // The two sides differ in defence alone, so one battle meets both the largest attack on no
  // defence and the largest attack on the largest defence.
  for (int side = 0; side < 2; ++side) {
    // Power 1 matters only for the fields not overwritten below: mdf stays 0 through the halving,
    // and speed stays 100.
    Fighter f = fighter("极", 1, bar);
    f.attr.hp = f.attr.atk = f.attr.mat = std::numeric_limits<std::int64_t>::max();
    f.attr.def = side == 0 ? 0 : std::numeric_limits<std::int64_t>::max();
    f.attr.xixue = f.attr.shuangbei = f.attr.sibei = f.attr.rage = big;
    f.passives = {{6, big, big}, {7, big, big}};
    s.sides[static_cast<std::size_t>(side)].push_back(f);
  }
  return s;
}

BattleSetup duel(std::int64_t a, std::int64_t b) {
  BattleSetup s;
  s.kind = "xmbat";
  s.sides[0].push_back(fighter("甲", a));
  s.sides[1].push_back(fighter("乙", b));
  return s;
}

// Every skill of the catalogue in play, full teams, two rows behind the front for moves.
BattleSetup melee(int per_side) {
  const std::vector<std::vector<battle::Skill>> bars = {
      {{0, 3, 2}, {2, 3, 1}, {4, 2, 3}, {11, 5, 1}, {3, 8, 1}},
      {{1, 4, 1}, {5, 6, 2}, {12, 5, 1}, {13, 5, 1}, {2, 3, 4}, {0, 1, 1}},  // sixth: never
  };
  BattleSetup s;
  s.kind = "mijing";
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < per_side; ++i) {
      // Power runs from 80 for the first fighter of side 0 to 158 for the twelfth of side 1.
      // Adding the side to the index gives fighters of equal index opposite bars, so two per side
      // are enough to put both bars on both sides.
      Fighter f = fighter("将" + std::to_string(i), 80 + 7 * i + side,
                          bars[static_cast<std::size_t>((i + side) % 2)]);
      f.passives = {{6, 5, 1}, {7, 10, 1}};
      f.speed = 90 + i;
      f.attr.rage = 20 * side;
      s.sides[static_cast<std::size_t>(side)].push_back(f);
    }
  return s;
}

// Checks a battle's messages as the client reads them; returns the first fault, or "".
std::string check_battle(const battle::Result& r) {
  const auto& m = r.messages;
  // The shortest battle that can pass has four messages: ss_a2, the roster, one killing ss_b and
  // ss_js.
  if (m.size() < 4) return "too few messages";
  if (fields_of(m[0].text)[0] != "ss_a2" || fields_of(m[0].text).size() != 2) return "no ss_a2";
  const auto roster = fields_of(m[1].text);
  if (roster[0] != "ss_a") return "no ss_a second";
  const std::size_t n = roster.size() - 1;
  if (n < 2 || n > battle::kMaxCombatants) return "roster of " + std::to_string(n);
  std::set<std::int32_t> cells;
  std::vector<std::int32_t> cell_of;
  for (std::size_t k = 1; k < roster.size(); ++k) {
    const auto v = split_on(roster[k], '[');
    if (v.size() != 4) return "roster entry " + roster[k];
    // insert().second is false for a cell already in the set, so the next line refuses two
    // combatants in one cell as well as a negative cell.
    const std::int32_t cell = data::parse_int(v[0], 1);
    if (cell < 0 || !cells.insert(cell).second) return "roster cell " + v[0];
    cell_of.push_back(cell);
    if (data::parse_float(v[1], 1) != 1.0f) return "roster hit points " + v[1];
  }
  // Turns a field into a roster index. It throws because a lambda cannot return from check_battle
  // itself; the catch below turns the exception into the returned fault. The range check has to
  // come before the index reaches dead or cell_of.
  auto combatant = [&](const std::string& t) {
    const std::int32_t k = data::parse_int(t, 1);
    if (k < 0 || static_cast<std::size_t>(k) >= n || k >= 33)
      throw data::field_error("combatant " + t);
    return k;
  };
  auto fraction = [](const std::string& t) {
    const float f = data::parse_float(t, 1);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(f >= 0 && f <= 1)) throw data::field_error("fraction " + t);
    return f;
  };
  auto rage = [](const std::string& t) {
    const std::int32_t v = data::parse_int(t, 1);  // sent as integers
    if (v < 0 || v > 100) throw data::field_error("rage " + t);
  };
  std::vector<bool> dead(n, false);
  std::int64_t last_at = -1;
  // When the latest ss_b lands on the board, not when it was sent. It stays 0 until an ss_b is
  // seen, so an ss_js with no hit before it fails the time check.
  std::int64_t last_hit_ms = 0;
  // Overwritten by each ss_b and left alone by ss_rep and ss_aw, so at ss_js it tells whether the
  // latest hit killed its target.
  bool last_action_kills = false;
  std::map<std::int32_t, std::int64_t> my_casts;  // jid -> time of the last cooldown start
  try {
    for (std::size_t i = 0; i < m.size(); ++i) {
      // Times must rise strictly. last_at starts at -1 so that the first message may leave at 0.
      if (m[i].at_ms <= last_at) return "two messages in one step at " + m[i].text;
      last_at = m[i].at_ms;
      if (i < 2) continue;
      const auto f = fields_of(m[i].text);
      const bool last = i + 1 == m.size();
      if (f[0] == "ss_js") {
        if (!last) return "ss_js before the end";
        if (f.size() != 4) return "ss_js fields";
        const std::int32_t jg = data::parse_int(f[1], 1);
        if (jg != (r.victory ? 2 : 1)) return "ss_js result " + f[1];
        if (f[2].empty() || f[3].empty()) return "ss_js lines";
        // The board ends only at a death shown after the result is known.
        if (m[i].at_ms >= last_hit_ms) return "ss_js after the last hit";
        if (!last_action_kills) return "no death after the result";
      } else if (last) {
        return "last message is not ss_js";
      } else if (f[0] == "ss_b") {
        if (f.size() != 5) return "ss_b fields: " + m[i].text;
        const std::int32_t s = combatant(f[1]);
        const std::int32_t t = combatant(f[2]);
        // The eight values in order: damage, the actor's and the target's remaining share of hit
        // points, cri, heal, two rage values and the jid.
        const auto v = split_on(f[3], ']');
        if (v.size() != 8) return "ss_b values: " + m[i].text;
        if (dead[static_cast<std::size_t>(s)] || dead[static_cast<std::size_t>(t)])
          return "a dead combatant in " + m[i].text;
        if (s == t) return "self-hit";
        if (data::parse_int(v[0], 3) < 0) return "negative damage";
        const float sb = fraction(v[1]);
        const float tb = fraction(v[2]);
        if (sb <= 0) return "actor dies of its own action";
        const std::int32_t cri = data::parse_int(v[3], 3);
        if (cri != 0 && cri != 1 && cri != -1 && cri != -2) return "cri " + v[3];
        if (data::parse_int(v[4], 3) < 0) return "negative heal";
        rage(v[5]);
        rage(v[6]);
        const std::int32_t jid = data::parse_int(v[7], 3);
        if (jid < -2 || jid > 13) return "jid " + v[7];
        const std::int32_t cd = data::parse_int(f[4], 4);
        if (cd != 0 && cd != 1) return "jineng_cd " + f[4];
        // Only combatant 0 may start a cooldown, and only with a jid of 0 or more; -1 and -2 are
        // valid actions that have none.
        if (cd == 1 && (s != 0 || jid < 0)) return "cooldown for another's action";
        if (cd == 1) {
          std::int32_t nq = 0;
          float lq = 0;
          battle::skill_costs(jid, nq, lq);
          // lq is in seconds and at_ms in milliseconds. With lq 3, a cast at 1000 allows the next
          // from 4000, and 3999 is a fault. count() is asked first because my_casts[jid] would
          // insert a time of 0 for a first cast.
          if (my_casts.count(jid) && m[i].at_ms - my_casts[jid] < lq * 1000) return "cooldown";
          my_casts[jid] = m[i].at_ms;
        }
        if (tb <= 0) dead[static_cast<std::size_t>(t)] = true;
        last_action_kills = tb <= 0;
        // Steps last 20 ms. hit_steps(0, 0) has no distance to close, so ss_js is held to a bound
        // that includes latency and wind-up but no time for walking.
        last_hit_ms = m[i].at_ms + (battle::kLatencySteps + battle::hit_steps(0, 0)) * 20;
      } else if (f[0] == "ss_rep") {
        if (f.size() < 2) return "empty ss_rep";
        for (std::size_t k = 1; k < f.size(); ++k) {
          const auto v = split_on(f[k], ']');
          if (v.size() != 6) return "ss_rep values: " + f[k];
          // One entry may name several combatants joined by '[', and a single dead one among them
          // is a fault.
          for (const std::string& w : split_on(v[0], '['))
            if (dead[static_cast<std::size_t>(combatant(w))]) return "event for the dead";
          fraction(v[1]);
          if (data::parse_int(v[2], k) < 0) return "negative heal";
          const float nq = data::parse_float(v[3], 1);
          if (nq < 0 || nq > 100) return "event rage";
          const std::int32_t style = data::parse_int(v[5], 1);
          if (style != 0 && style != 1 && (style < 11 || style > 13)) return "style " + v[5];
        }
      } else if (f[0] == "ss_aw") {
        if (f.size() != 3) return "ss_aw fields";
        const std::int32_t k = combatant(f[1]);
        const std::int32_t to = data::parse_int(f[2], 2);
        if (dead[static_cast<std::size_t>(k)]) return "the dead move";
        if (to < 0) return "cell " + f[2];
        // The mover is part of this loop and still has its old cell, so a move to the cell it
        // already holds is a fault too. The cells of the dead are free to enter.
        for (std::size_t j = 0; j < n; ++j)
          if (!dead[j] && cell_of[j] == to) return "a move into a held cell: " + m[i].text;
        cell_of[static_cast<std::size_t>(k)] = to;
      } else {
        return "unexpected " + m[i].text;
      }
    }
  } catch (const data::field_error& e) {
    return e.what();
  }
  return "";
}

// Both texts and times must repeat for equal setup and seed. The game tests below rely on this
// when they compute a battle in advance and compare it with what the game sends.
TEST(Battle, AFixedSeedGivesTheSameBattle) {
  const BattleSetup s = melee(6);
  const battle::Result a = battle::fight(s, 42);
  const battle::Result b = battle::fight(s, 42);
  // An assertion rather than an expectation: with unequal sizes the loop could read past the end
  // of b.
  ASSERT_EQ(a.messages.size(), b.messages.size());
  for (std::size_t i = 0; i < a.messages.size(); ++i) {
    EXPECT_EQ(a.messages[i].text, b.messages[i].text);
    EXPECT_EQ(a.messages[i].at_ms, b.messages[i].at_ms);
  }
  EXPECT_EQ(battle::battle_messages(s, 42).size(), a.messages.size());
  // Other seeds roll other battles.
  std::set<std::vector<std::string>> seen;
  // The set drops equal battles, so more than one entry means that at least two of the five seeds
  // differ.
  for (std::uint64_t seed = 1; seed <= 5; ++seed) seen.insert(battle::battle_messages(s, seed));
  EXPECT_GT(seen.size(), 1u);
}

// Threefold power is tried from both sides, so an engine that favours one side fails one of the
// counts. Five battles in a hundred may go the other way through the rolls, and the fixed seeds
// keep the counts the same from run to run.
TEST(Battle, AStrongerPlayerBeatsAFarWeakerOne) {
  int won = 0;
  int lost = 0;
  for (std::uint64_t seed = 0; seed < 100; ++seed) {
    won += battle::fight(duel(300, 100), seed).victory ? 1 : 0;
    lost += battle::fight(duel(100, 300), seed).victory ? 0 : 1;
  }
  EXPECT_GE(won, 95);
  EXPECT_GE(lost, 95);
}

TEST(Battle, EveryMessageHasTheClientsFormAndPace) {
  struct Case {
    const char* name;
    BattleSetup setup;
  };
  const std::vector<Case> cases = {
      {"duel", duel(100, 100)},  {"uneven duel", duel(200, 60)}, {"full sides", melee(12)},
      {"five a side", melee(5)}, {"extreme numbers", extreme()},
  };
  // Five setups with 40 seeds make 200 battles. EXPECT carries on after a fault, so one run names
  // each setup and seed that fails.
  for (const Case& c : cases)
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
      const battle::Result r = battle::fight(c.setup, seed);
      EXPECT_EQ(check_battle(r), "") << c.name << " seed " << seed;
      EXPECT_LE(r.rounds, battle::kMaxRounds);
    }
}

TEST(Battle, SkillsAndMovesShowUp) {
  // Gathers what turned up over all 20 battles, since no single battle has to show everything.
  std::set<std::string> kinds;
  for (std::uint64_t seed = 0; seed < 20; ++seed)
    for (const std::string& t : battle::battle_messages(melee(12), seed)) {
      const auto f = fields_of(t);
      if (f[0] == "ss_aw") kinds.insert("move");
      // Looks at the first entry only; the styles of further entries in the same message are not
      // counted.
      if (f[0] == "ss_rep") kinds.insert("style " + split_on(f[1], ']')[5]);
      if (f[0] == "ss_b") {
        const auto v = split_on(f[3], ']');
        kinds.insert("jid " + v[7]);
        kinds.insert("cri " + v[3]);
        if (v[4] != "0") kinds.insert("lifesteal");
      }
    }
  for (const char* k :
       {"move", "style 0", "style 1", "style 11", "style 12", "style 13", "jid -1", "jid -2",
        "jid 0", "jid 1", "jid 3", "jid 5", "cri 0", "cri 1", "cri -1", "cri -2", "lifesteal"})
    EXPECT_EQ(kinds.count(k), 1u) << k;
  // Only the first five skills in use are cast (the board has five slots).
  EXPECT_EQ(kinds.count("style 2"), 0u);
}

TEST(Battle, NoBattleRunsPastTheRoundLimit) {
  // Neither side can hurt the other much: the round limit decides, by hit points left.
  BattleSetup s = duel(100, 100);
  // A million hit points against attacks of 100 and 50 outlast the rounds. The enemy's halved
  // attack leaves the player with more hit points, which is why victory is expected.
  s.sides[0][0].attr.hp = s.sides[1][0].attr.hp = 1'000'000;
  s.sides[1][0].attr.atk = 50;
  const battle::Result r = battle::fight(s, 7);
  EXPECT_TRUE(r.round_limit);
  EXPECT_EQ(r.rounds, battle::kMaxRounds);
  EXPECT_TRUE(r.victory);
  EXPECT_EQ(check_battle(r), "");
  // The loser still falls, after the result is out, so the board ends the battle.
  const auto f = fields_of(r.messages[r.messages.size() - 2].text);
  ASSERT_EQ(f[0], "ss_b");
  EXPECT_EQ(split_on(f[3], ']')[2], "0");
}

TEST(Battle, HitPointSharesAreZeroOnlyForTheDead) {
  struct Case {
    std::int64_t hp, max;
    const char* sent;
  };
  // Shares are cut to four decimals, not rounded: 2 of 3 gives 0.6666. By that rule 1 of
  // 1,000,000,000 would become 0, so a living fighter is raised to 0.0001; check_battle, for one,
  // takes a share of 0 for a death.
  for (const Case c : {Case{0, 100, "0"}, Case{-5, 100, "0"}, Case{1, 1'000'000'000, "0.0001"},
                       Case{100, 100, "1"}, Case{50, 100, "0.5"}, Case{2, 3, "0.6666"}})
    EXPECT_EQ(battle::hp_share(c.hp, c.max), c.sent) << c.hp << "/" << c.max;
}

// An empty side and a thirteenth fighter both throw before any battle comes back. Twelve a side is
// allowed, as the tests above fight it, so the one extra fighter is what gets refused.
TEST(Battle, BadSidesAreRefused) {
  BattleSetup none = duel(1, 1);
  none.sides[1].clear();
  EXPECT_THROW(battle::fight(none, 1), std::invalid_argument);
  BattleSetup many = melee(12);
  many.sides[0].push_back(many.sides[0][0]);
  EXPECT_THROW(battle::fight(many, 1), std::invalid_argument);
}

TEST(Battle, HitStepsReplayTheBoardsWindUpAndAdvance) {
  struct Case {
    std::int32_t from, to;
    std::int64_t steps;
  };
  // The expected values fit 25 steps of wind-up plus one step for each 10 units to close down to
  // 120: (300 - 120) / 10 = 18 gives 43, and (800 - 120) / 10 = 68 gives 93.
  for (const Case c : {Case{17, 9, 25},   // same column: hit on the first advance step
                       Case{17, 8, 43},   // one column left: 300 units to close to 120
                       Case{16, 11, 93},  // column 0 to 3: 800 units, not "farther than 800"
                       Case{24, 1, 25},   // more than 800 units apart vertically: at once
                       Case{4, 7, 93}})
    EXPECT_EQ(battle::hit_steps(c.from, c.to), c.steps) << c.from << " -> " << c.to;
}

// Rows are four cells wide. Index 3 is still in side 0's front row (16 to 19) and index 4 opens
// the row behind at 21, so this pair pins the change of row. Side 1 runs the other way, from 9 in
// its front row to 3 in its last.
TEST(Battle, CellsFillTheFrontRowFirst) {
  EXPECT_EQ(battle::cell_of(0, 0), 17);
  EXPECT_EQ(battle::cell_of(0, 3), 19);
  EXPECT_EQ(battle::cell_of(0, 4), 21);
  EXPECT_EQ(battle::cell_of(0, 11), 27);
  EXPECT_EQ(battle::cell_of(1, 0), 9);
  EXPECT_EQ(battle::cell_of(1, 11), 3);
}

TEST(Battle, ThePlayerFightsWithTheirAttributesSkillsAndLook) {
  PlayerData p = rules::new_player(1, "t", 0);
  // The last number of each skill marks it as in use. Six carry a 1: 0, 1, 3, 4, 5 and 11, so 11
  // is the one cut from the bar and 2 is passed over. Skill 6 has a 0 and must still come out as a
  // passive.
  p.level = 20;
  p.skills = {{0, 2, 1, 1}, {8, 10, 1, 0}, {6, 3, 1, 0}, {1, 1, 1, 1}, {2, 1, 1, 0},
              {3, 1, 1, 1}, {4, 1, 1, 1},  {5, 1, 1, 1}, {11, 1, 1, 1}};
  p.equipment = {{1, 3, 0, 1, 1, 1}};  // a worn sword
  const Fighter f = battle::fighter_of(p);
  const Attributes a = attributes_of(p);
  EXPECT_EQ(f.name, p.name);
  EXPECT_EQ(f.attr.atk, a.atk);  // the sword and 蛮击 are in attributes_of already
  EXPECT_EQ(f.attr.hp, a.hp);
  // fighter_of adds the base chances on top of the player's own, whereas attack and hit points
  // pass through unchanged.
  EXPECT_EQ(f.attr.shuangbei, a.shuangbei + battle::kBaseDoubleStrike);
  EXPECT_EQ(f.attr.sibei, a.sibei + battle::kBaseTripleStrike);
  EXPECT_EQ(f.speed, 120);
  // The first five skills in use, in order; of the passives only 弑火 acts in battle.
  ASSERT_EQ(f.bar.size(), 5u);
  EXPECT_EQ(f.bar[0].jid, 0);
  EXPECT_EQ(f.bar[4].jid, 5);
  ASSERT_EQ(f.passives.size(), 1u);
  EXPECT_EQ(f.passives[0].jid, 6);
  ASSERT_FALSE(p.skins.empty());
  EXPECT_EQ(f.pic, "juese0" + std::to_string(p.skins[0].pid));  // the worn skin's look
  // The skin has to go first because it wins over the portrait. touxiang counts from 0 and the
  // looks from 1, so 4 becomes juese05.
  p.skins.clear();
  p.touxiang = 4;
  EXPECT_EQ(battle::fighter_of(p).pic, "juese05");  // else the portrait
}

// Every enemy wears a look of its own, never the player's face.
TEST(BattleSetup, EnemiesWearTheirOwnLooks) {
  const PlayerData p = rules::new_player(1, "t", 0);
  const std::string own = battle::fighter_of(p).pic;
  // pic is a std::string because the setups are temporaries: the copy outlives them, a pointer
  // into them would not.
  struct Case {
    const char* what;
    std::string pic;
    const char* want;
  };
  const Case cases[] = {
      {"heart demon", adventure::demon_setup(p).sides[1].at(0).pic, "guai_xinmo"},
      {"heart demon (test)", battle::test_setup(p).sides[1].at(0).pic, "guai_xinmo"},
      {"secret-realm guard", adventure::floor_setup(p, 7, nullptr, false, false).sides[1].at(0).pic,
       "guai_shouwei"},
      {"sect boss", adventure::dungeon_setup(p, 2).sides[1].at(0).pic, "guai_yaonv"},
      {"demon boss", battle::boss_of(3).pic, "mojie_boss"},
      {"arena guard", battle::arena_guard(p).pic, "guai_shouwei"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pic, c.want) << c.what;
    EXPECT_NE(c.pic, own) << c.what;
  }
}

// --- through the game: the heart-demon trial and the timed outbox ---------------------------

class BattleGameTest : public ::testing::Test {
 protected:
  // Builds the game and logs one player in; a test calls it before req(). The fixed seed 99 lets a
  // test fight the same battle itself. Fields 1 and 4 of the login reply become the tail that
  // req() appends to each request.
  void make(bool test_battles) {
    GameOptions o;
    o.test_battles = test_battles;
    o.make_seed = [] { return std::uint64_t{99}; };
    game = std::make_unique<Game>(clock, std::move(o));
    game->on_connect(1);
    std::vector<Outbound> out;
    game->on_message(1, "login|12345678|1.2", out);
    const auto f = fields_of(out.at(0).text);
    tail = "|" + f[1] + "|" + f[4];
    id = std::stoll(f[4]);
  }
  std::vector<std::string> req(const std::string& kw) {
    std::vector<Outbound> out;
    game->on_message(1, kw + tail, out);
    std::vector<std::string> t;
    for (auto& o : out) t.push_back(o.text);
    return t;
  }
  // Declared before game, so it is destroyed after it and outlives the Game that was built on it.
  ManualClock clock;
  std::unique_ptr<Game> game;
  std::string tail;
  std::int64_t id = 0;
};

TEST_F(BattleGameTest, ABattleLeavesAtItsPaceAndOneAtATime) {
  make(false);
  // Fought before the request, from the player as they stand then, with the seed that make_seed
  // hands out.
  const auto expected = battle::fight(adventure::demon_setup(*game->find_player(id)), 99).messages;
  const std::int64_t start = clock.now_ms();
  EXPECT_EQ(req("xinmobat|"), (std::vector<std::string>{"ss_a2|xmbat"}));
  EXPECT_EQ(req("xinmobat|"), (std::vector<std::string>{"xinxi|战斗进行中"}));

  // The first message already left as the reply to the request, so the outbox holds only the rest.
  std::vector<std::string> got = {"ss_a2|xmbat"};
  while (const auto due = game->next_due_ms()) {
    // Jumping exactly to the due time is what allows the exact comparison with at_ms below; a
    // later time would hide a message sent too late.
    clock.set(*due);
    std::vector<Outbound> out;
    game->tick(out);
    // A due time with nothing to send would keep this loop running forever, so it ends the test.
    ASSERT_FALSE(out.empty());
    for (auto& o : out) {
      EXPECT_EQ(o.to, 1u);
      got.push_back(o.text);
      // got already includes the current message, so its partner is at size() - 1, and anything
      // past the end of expected has none.
      if (got.size() > expected.size()) continue;  // what the trial pays follows the result
      const auto& e = expected.at(got.size() - 1);
      // The trial writes its own result lines; everything else is the battle as fought.
      if (fields_of(e.text)[0] == "ss_js")
        EXPECT_EQ(fields_of(o.text)[1], fields_of(e.text)[1]);
      else
        EXPECT_EQ(o.text, e.text);
      EXPECT_EQ(clock.now_ms() - start, e.at_ms) << o.text;
    }
  }
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(fields_of(got[expected.size() - 1])[0], "ss_js");
  // Done: the next challenge fights again.
  EXPECT_EQ(req("xinmobat|"), (std::vector<std::string>{"ss_a2|xmbat"}));
}

TEST_F(BattleGameTest, AClockSteppedBackHoldsNoBattle) {
  make(false);
  req("xinmobat|");
  // The wait before the next message, taken before the clock moves. After a step back of one hour
  // and a tick the wait must be the same, not an hour longer.
  const std::int64_t gap = *game->next_due_ms() - clock.now_ms();
  clock.advance(-3'600'000);
  std::vector<Outbound> out;
  game->tick(out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(*game->next_due_ms() - clock.now_ms(), gap);
}

TEST_F(BattleGameTest, ALogoutDropsTheRestOfTheBattle) {
  make(false);
  req("xinmobat|");
  // Makes sure something is queued; otherwise the empty outbox at the end would prove nothing.
  ASSERT_TRUE(game->next_due_ms().has_value());
  game->on_disconnect(1);
  std::vector<Outbound> out;
  clock.advance(3'600'000);
  game->tick(out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(game->next_due_ms().has_value());
}

}  // namespace
}  // namespace xxs

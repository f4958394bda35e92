// Demon-boss rooms and their shared fight, and the arena with its points and daily limit.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "game/boss_arena.h"
#include "game/game.h"
#include "game/rules.h"
#include "multi_player_game.h"
#include "schema_undo.h"
#include "server_test_util.h"
#include "store/store.h"

namespace xxs {
namespace {

using test::fields_of;
using test::Who;

// Several players in one game with seed 7. The constructor runs before SetUp, so the seed is
// already in options when make() is called. The tests join the direct replies of a request with
// what drain() returns to get the full stream of a battle, then split it by connection.
class BossArenaGame : public test::MultiPlayerGame {
 protected:
  BossArenaGame() { options.seed = 7; }
  void SetUp() override { make(); }
  // Returns the count of the first level 0 stack of an item, or 0 when there is none, so a test
  // can take differences without caring whether the item was held before.
  std::int64_t held(const Who& w, std::int32_t wid) {
    for (const auto& s : data(w).items)
      if (s.wid == wid && s.level == 0) return s.count;
    return 0;
  }
  // Runs the clock until every queued battle message has gone; returns them.
  std::vector<Outbound> drain() {
    std::vector<Outbound> out;
    while (auto due = game->next_due_ms()) {
      // Never sets the clock back: a message already overdue is sent at the present time.
      clock.set(std::max(*due, clock.now_ms()));
      game->tick(out);
    }
    return out;
  }
  // A member as a room message shows it: name, '[' and touxiang plus one, so a portrait of 0 is
  // sent as "[1".
  static std::string rec(const PlayerData& d) {
    return d.name + "[" + std::to_string(d.touxiang + 1);
  }
};

TEST_F(BossArenaGame, RoomsAreMadeJoinedAndLeftAndEveryMemberSeesTheChange) {
  const Who a = login("11111111");
  const Who b = login("22222222");
  const Who c = login("33333333");
  // The suffix tells the two views apart: _n lists the open rooms for someone outside, _y shows
  // the room the player is in.
  EXPECT_EQ(req(a, "mojieBoss_get|"), (std::vector<std::string>{"mojieBoss_get_n"}));
  EXPECT_EQ(req(a, "mojie_cjroom|"),
            (std::vector<std::string>{"mojieBoss_get_y|0|" + rec(data(a))}));
  EXPECT_EQ(req(a, "mojie_cjroom|"), (std::vector<std::string>{"xinxi|你已经在房间中了"}));
  // In the list the number after '[' is the room's, not a portrait; the second room further down
  // appears as "[2".
  EXPECT_EQ(req(b, "mojieBoss_get|"),
            (std::vector<std::string>{"mojieBoss_get_n|" + data(a).name + "[1"}));
  // B joins: both members get the room with both in it.
  const auto joined = req_all(b, "jinru_mjroom|1");
  const std::string both = "mojieBoss_get_y|0|" + rec(data(a)) + "|" + rec(data(b));
  EXPECT_EQ(to(joined, a.conn), (std::vector<std::string>{both}));
  EXPECT_EQ(to(joined, b.conn), (std::vector<std::string>{both}));
  // Full rooms are not listed and take no third member.
  EXPECT_EQ(req(c, "mojieBoss_get|"), (std::vector<std::string>{"mojieBoss_get_n"}));
  EXPECT_EQ(req(c, "jinru_mjroom|1"), (std::vector<std::string>{"xinxi|房间已满"}));
  EXPECT_EQ(req(c, "jinru_mjroom|9"), (std::vector<std::string>{"xinxi|房间不存在"}));
  // A room number that does not parse gets no reply at all, while a well-formed unknown one gets a
  // message.
  EXPECT_TRUE(req(c, "jinru_mjroom|x").empty());
  // Only the owner sets the level, 0 to 99; both see it.
  EXPECT_EQ(req(b, "send_mjlevel|5"), (std::vector<std::string>{"xinxi|只有房主可以设置等级"}));
  for (const char* bad : {"send_mjlevel|100", "send_mjlevel|-1", "send_mjlevel|x"})
    EXPECT_TRUE(req(a, bad).empty()) << bad;
  // The owner receives an echo of the command and then the room; the other member receives the
  // room alone.
  const auto set = req_all(a, "send_mjlevel|42");
  const std::string at42 = "mojieBoss_get_y|42|" + rec(data(a)) + "|" + rec(data(b));
  EXPECT_EQ(to(set, a.conn), (std::vector<std::string>{"send_mjlevel|42", at42}));
  EXPECT_EQ(to(set, b.conn), (std::vector<std::string>{at42}));
  // B leaves: A sees itself alone, B the list again.
  const auto left = req_all(b, "tuichu_cjroom|");
  EXPECT_EQ(to(left, a.conn), (std::vector<std::string>{"mojieBoss_get_y|42|" + rec(data(a))}));
  EXPECT_EQ(to(left, b.conn), (std::vector<std::string>{"mojieBoss_get_n|" + data(a).name + "[1"}));
  // The owner leaving closes the room for the member still in it.
  req(c, "jinru_mjroom|1");
  const auto closed = req_all(a, "tuichu_cjroom|");
  EXPECT_EQ(to(closed, a.conn), (std::vector<std::string>{"mojieBoss_get_n"}));
  EXPECT_EQ(to(closed, c.conn), (std::vector<std::string>{"mojieBoss_get_n"}));
  EXPECT_EQ(req(c, "mojieBoss_get|"), (std::vector<std::string>{"mojieBoss_get_n"}));
  // A new room gets a new number.
  EXPECT_EQ(req(c, "mojie_cjroom|"),
            (std::vector<std::string>{"mojieBoss_get_y|0|" + rec(data(c))}));
  EXPECT_EQ(req(a, "mojieBoss_get|"),
            (std::vector<std::string>{"mojieBoss_get_n|" + data(c).name + "[2"}));
}

TEST_F(BossArenaGame, TheFightNeedsAFullRoomAtItsLevelAndBothSeeOneBattleAndArePaid) {
  const Who a = login("11111111");
  const Who b = login("22222222");
  req(a, "mojie_cjroom|");
  EXPECT_EQ(req(a, "mojiebat|0"), (std::vector<std::string>{"xinxi|房间需要两人才能挑战"}));
  req(b, "jinru_mjroom|1");
  // A level other than the room's is refused and the room shown again.
  EXPECT_EQ(req(b, "mojiebat|3"),
            (std::vector<std::string>{"xinxi|Boss等级已变更",
                                      "mojieBoss_get_y|0|" + rec(data(a)) + "|" + rec(data(b))}));
  // Taken before the fight, because new players may already hold items; the checks below compare
  // against these counts.
  const std::int64_t stones_a = held(a, 0), stones_b = held(b, 0), iron_b = held(b, 1);
  data(b).services.pool_level = 5;  // b's spirit pool raises b's share only, by 50 %
  // b is not the owner, which shows that either member may start the fight and that the asker
  // takes place 0 in the roster.
  auto out = req_all(b, "mojiebat|0");
  // Must come before drain(): the partner counts as busy only while the battle's messages are
  // still queued.
  EXPECT_EQ(req(a, "mojiebat|0"), (std::vector<std::string>{"xinxi|战斗进行中"}));
  const auto rest = drain();
  out.insert(out.end(), rest.begin(), rest.end());
  const auto seen_a = to(out, a.conn), seen_b = to(out, b.conn);
  ASSERT_FALSE(seen_b.empty());
  EXPECT_EQ(seen_b.front(), "ss_a2|mojiebat");
  // One battle, the same for both: the asker is combatant 0, the partner 1, the boss 2.
  std::vector<std::string> battle_a, battle_b;
  // Keeps only the battle's own messages. The item messages that follow may differ between the
  // players and would spoil the comparison.
  for (const auto& t : seen_a)
    if (t.rfind("ss_", 0) == 0) battle_a.push_back(t);
  for (const auto& t : seen_b)
    if (t.rfind("ss_", 0) == 0) battle_b.push_back(t);
  EXPECT_EQ(battle_a, battle_b);
  const auto roster = fields_of(battle_b.at(1));
  // Four fields are the tag and three combatants.
  ASSERT_EQ(roster.size(), 4u);
  EXPECT_NE(roster[1].find(data(b).name), std::string::npos);
  EXPECT_NE(roster[2].find(data(a).name), std::string::npos);
  EXPECT_NE(roster[3].find("魔界Boss"), std::string::npos);
  const auto js = fields_of(battle_b.back());
  ASSERT_EQ(js[0], "ss_js");
  EXPECT_EQ(js[2], "魔界Boss Lv0");
  // Paid with the result: after "ss_js", never before it.
  const bool won = js[1] == "2";
  // The seed fixes the outcome, but the checks cover both: a defeat pays 0 and leaves the counts
  // as they were.
  const std::int64_t stones = won ? rules::boss_stones(0) : 0;
  EXPECT_EQ(held(a, 0), stones_a + stones);
  // b's half extra is integer arithmetic, 500 * 3 / 2 = 750 stones and 10 * 3 / 2 = 15 iron. The
  // result line names the base amounts for both players and leaves the bonus out.
  EXPECT_EQ(held(b, 0), stones_b + stones * 3 / 2);
  EXPECT_EQ(held(b, 1), iron_b + (won ? rules::boss_iron(0) * 3 / 2 : 0));
  if (won) {
    EXPECT_EQ(js[3], "每人获得灵石500 玄铁10");
    EXPECT_EQ(fields_of(seen_a.back())[0].rfind("wupin_add", 0), 0u) << seen_a.back();
    const auto first_add = std::find_if(seen_a.begin(), seen_a.end(), [](const std::string& t) {
      return t.rfind("wupin_add", 0) == 0;
    });
    // Compares positions in a's stream: the first item message must come after the closing ss_js.
    EXPECT_GT(first_add - seen_a.begin(),
              std::find(seen_a.begin(), seen_a.end(), battle_a.back()) - seen_a.begin());
  }
  // A partner gone offline cannot be fought beside.
  game->on_disconnect(a.conn);
  EXPECT_EQ(req(b, "mojiebat|0"), (std::vector<std::string>{"xinxi|队友不在线"}));
}

// Fights the engine directly, without rooms, to pin the two ends of the level range: ten wins in
// ten at level 0 and none at level 99. Changes to the boss's growth or to a new player's
// attributes show up here.
TEST_F(BossArenaGame, ABossAtLevelZeroFallsToTwoNewPlayersAndOneAtNinetyNineDoesNot) {
  const PlayerData p = rules::new_player(1, "1", 0);
  for (const auto& [level, victory] : {std::pair{0, true}, std::pair{99, false}}) {
    battle::Setup s;
    s.kind = "mojiebat";
    s.sides[0] = {battle::fighter_of(p), battle::fighter_of(p)};
    s.sides[1] = {battle::boss_of(level)};
    int won = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) won += battle::fight(s, seed).victory ? 1 : 0;
    EXPECT_EQ(won, victory ? 10 : 0) << "level " << level;
  }
}

TEST_F(BossArenaGame, AnArenaMatchMovesBothPlayersPointsAndTheRanking) {
  const Who a = login("11111111");
  const Who b = login("22222222");
  EXPECT_EQ(req(a, "jjc_get|"),
            (std::vector<std::string>{"jjc_get|" + std::to_string(rules::kArenaBattlesPerDay)}));
  // Both players are new and hold equal points, so b is within reach and gets picked instead of
  // the guard.
  auto out = req_all(a, "pipei_battle|");
  const auto rest = drain();
  out.insert(out.end(), rest.begin(), rest.end());
  const auto seen = to(out, a.conn);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "ss_a2|jjcbat");
  EXPECT_TRUE(to(out, b.conn).empty()) << "the opponent does not watch";
  const auto js = fields_of(seen.back());
  ASSERT_EQ(js[0], "ss_js");
  EXPECT_EQ(js[2], "对手:" + data(b).name);
  const bool won = js[1] == "2";
  // The winner gains kArenaWin, and a loser who has 0 stays at 0. Either outcome is accepted, and
  // the ranking check below follows whoever won.
  EXPECT_EQ(data(a).social.points, won ? rules::kArenaWin : 0);
  EXPECT_EQ(data(b).social.points, won ? 0 : rules::kArenaWin);
  EXPECT_EQ(js[3], won ? "积分+20 当前积分20" : "积分+0 当前积分0");
  const Who& top = won ? a : b;
  const auto ranking = req(a, "paihang|1");
  ASSERT_EQ(ranking.size(), 1u);
  EXPECT_EQ(fields_of(ranking[0])[1], data(top).name + "[20");
  EXPECT_EQ(
      req(a, "jjc_get|"),
      (std::vector<std::string>{"jjc_get|" + std::to_string(rules::kArenaBattlesPerDay - 1)}));
}

TEST_F(BossArenaGame, NobodyNearMeansTheGuardAndTheDailyLimitTurnsWithTheDay) {
  const Who a = login("11111111");
  const Who far = login("22222222");
  data(far).social.points = 5000;  // out of reach
  // The points were written straight into the record, so the game has to be told that its social
  // part changed.
  game->mark_dirty(*game->find_live_player(std::stoll(far.id)), kDirtySocial);
  for (int i = 0; i < rules::kArenaBattlesPerDay; ++i) {
    auto out = req_all(a, "pipei_battle|");
    // Each match is run to its end before the next begins; the result line checked below is the
    // last message a receives.
    const auto rest = drain();
    out.insert(out.end(), rest.begin(), rest.end());
    const auto js = fields_of(to(out, a.conn).back());
    ASSERT_EQ(js[0], "ss_js");
    EXPECT_EQ(js[2], "对手:竞技场守卫");
  }
  // Matches against the guard leave the points of the player who was out of reach alone.
  EXPECT_EQ(data(far).social.points, 5000);
  EXPECT_EQ(req(a, "jjc_get|"), (std::vector<std::string>{"jjc_get|0"}));
  EXPECT_EQ(req(a, "pipei_battle|"), (std::vector<std::string>{"xinxi|今日竞技次数已用完"}));
  // Exactly one day later is the next day whatever hour the clock started at, so the full count
  // must be back.
  clock.advance(24LL * 3600 * 1000);
  EXPECT_EQ(req(a, "jjc_get|"),
            (std::vector<std::string>{"jjc_get|" + std::to_string(rules::kArenaBattlesPerDay)}));
}

// A database from before the arena (schema 6) keeps its players and their points; the arena
// count starts fresh and is written and read back.
TEST(BossArenaStore, ADatabaseFromBeforeTheArenaMigratesKeepingItsPlayers) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  PlayerData p = rules::new_player(7, "7777", 1'700'000'000'000);
  p.name = "老玩家";
  p.social.points = 33;
  { Store(path).save({{p, kDirtyAll}}); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The undo scripts run from the newest down to schema 6. user_version is set last, so the next
  // Store takes the file for an old one and migrates it.
  ASSERT_EQ(
      sqlite3_exec(
          db,
          (test::kUndoTo9 + test::kUndoTo8 + test::kUndoTo7 + test::kUndoTo6 + " PRAGMA user_version=6;").c_str(),
          nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  Store s(path);
  EXPECT_EQ(s.schema_version(), Store::kSchemaVersion);
  auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].name, "老玩家");
  EXPECT_EQ(loaded[0].social.points, 33);
  // The migrated row starts with day -1 and no matches used, whereas the points saved before the
  // undo are kept.
  EXPECT_EQ(loaded[0].social.arena_day, -1);
  EXPECT_EQ(loaded[0].social.arena_used, 0);
  loaded[0].social.arena_day = 20000;
  loaded[0].social.arena_used = 3;
  // Saves with the social flag alone, which must be enough to write the new columns. The second
  // load reads them from the database and not from the object changed above.
  s.save({{loaded[0], kDirtySocial}});
  const auto again = s.load_all();
  EXPECT_EQ(again[0].social.arena_day, 20000);
  EXPECT_EQ(again[0].social.arena_used, 3);
}

}  // namespace
}  // namespace xxs

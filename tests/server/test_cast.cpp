// Skill-bar casts in a battle being sent: the rest of the battle is fought again with the cast,
// what was sent stays, and every refusal changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/adventure.h"
#include "game/battle.h"
#include "game/boss_arena.h"
#include "game/session.h"
#include "one_player_game.h"

namespace xxs {
namespace {

using test::fields_of;
using test::split_on;

// The game under test and the local battle::fight calls share this seed, so a fight computed in a
// test predicts message by message what the game sends.
constexpr std::uint64_t kSeed = 99;

// Field 3 of an "ss_b" holds eight values; the last is the skill.
std::string skill_of_action(const std::string& text) {
  const auto f = fields_of(text);
  // The size check comes first so that f[0] and f[3] exist. Other messages give "", which equals
  // no skill number a test compares with.
  if (f.size() < 4 || f[0] != "ss_b") return "";
  const auto v = split_on(f[3], ']');
  return v.size() == 8 ? v[7] : "";
}

// The message index of the first turn of `fighter` (side 0) that `pred` accepts, or -1.
long turn_where(const battle::Result& r, std::size_t fighter,
                const std::function<bool(const battle::Turn&)>& pred) {
  // The result is an index into r.messages, not a turn number. Fighter is the position within side
  // 0, and the first match in the order of r.turns wins.
  for (const battle::Turn& t : r.turns)
    if (t.side == 0 && t.fighter == fighter && pred(t)) return static_cast<long>(t.message);
  return -1;
}

class CastGame : public test::OnePlayerGame {
 protected:
  CastGame() : OnePlayerGame(7) {
    // Without this the game's battle would not follow the kSeed fights the tests compare it with.
    make_seed = [] { return kSeed; };
  }
  void use_skills(std::vector<OwnedSkill> skills) { data().skills = std::move(skills); }
  // Ticks until `n` messages of the battle have reached each connection, collecting them.
  void send_until(std::size_t n) {
    // Only the count for `conn` ends the loop, but messages for other connections are collected on
    // the way. Reaching n means that indices 0 to n-1 have been sent and message n is the next
    // one.
    while (seen[conn].size() < n) {
      const auto due = game->next_due_ms();
      ASSERT_TRUE(due.has_value()) << "the battle ended first";
      // A due time already in the past must not turn the clock back, hence the max.
      clock.set(std::max(*due, clock.now_ms()));
      std::vector<Outbound> out;
      game->tick(out);
      for (auto& o : out) seen[o.to].push_back(o.text);
    }
  }
  void drain() {
    while (const auto due = game->next_due_ms()) {
      clock.set(std::max(*due, clock.now_ms()));
      std::vector<Outbound> out;
      game->tick(out);
      for (auto& o : out) seen[o.to].push_back(o.text);
    }
  }
  // The battle part of what `c` received equals `r` (the feature writes the result lines).
  void expect_battle(ConnId c, const battle::Result& r) {
    const auto& got = seen[c];
    ASSERT_GE(got.size(), r.messages.size());
    // The last message is left out of the text comparison, and only its keyword is checked below.
    // For 5 messages, k runs from 0 to 3.
    for (std::size_t k = 0; k + 1 < r.messages.size(); ++k)
      EXPECT_EQ(got[k], r.messages[k].text) << "message " << k;
    EXPECT_EQ(fields_of(got[r.messages.size() - 1])[0], "ss_js");
  }
  // Messages by receiver, in order of arrival. The tests start each list with the battle's opening
  // reply, so an index here is also an index into Result::messages.
  std::map<ConnId, std::vector<std::string>> seen;
};

TEST_F(CastGame, ACastTakesTheNextUnsentTurnAndKeepsWhatWasSent) {
  use_skills({{0, 1, 1, 1}, {1, 1, 1, 1}});
  battle::Setup setup = adventure::demon_setup(data());
  const battle::Result before = battle::fight(setup, kSeed);
  // The engine's own choice at the first turn it casts: 神罚, first on the bar.
  const long at = turn_where(before, 0, [&](const battle::Turn& t) {
    return skill_of_action(before.messages[t.message].text) == "0";
  });
  // Fails both for -1, no such turn, and for 0, where nothing would have been sent before the
  // cast.
  ASSERT_GT(at, 0);
  // turn_where gives only the message index, but the expected cast below needs the turn number, so
  // the turn is looked up again by its message.
  const auto turn =
      std::find_if(before.turns.begin(), before.turns.end(),
                   [&](const battle::Turn& t) { return t.message == std::size_t(at); });

  seen[conn] = req("xinmobat|");
  // If `at` is 5, messages 0 to 4 are out and the turn in message 5 is the next unsent one, which
  // the cast should take over.
  send_until(static_cast<std::size_t>(at));
  EXPECT_EQ(req("jineng_send|1"), std::vector<std::string>{}) << "a cast taken has no reply";
  drain();

  // Side 0, fighter 0, the turn taken over, skill 1: the same cast the request asked for, now
  // given to the engine up front.
  setup.casts.push_back({0, 0, turn->turn, 1});
  const battle::Result after = battle::fight(setup, kSeed);
  // Makes sure the reference fight really performed the cast; otherwise the comparison below would
  // prove nothing about casting.
  ASSERT_EQ(after.casts.at(0), battle::CastOutcome::kCast);
  expect_battle(conn, after);
  for (std::size_t k = 0; k < static_cast<std::size_t>(at); ++k)
    EXPECT_EQ(seen[conn][k], before.messages[k].text) << "sent message " << k << " changed";
  const std::string& cast = seen[conn].at(static_cast<std::size_t>(at));
  EXPECT_EQ(skill_of_action(cast), "1") << cast;
  EXPECT_EQ(fields_of(cast)[1], "0");
  EXPECT_EQ(fields_of(cast)[4], "1") << "the cast starts the bar's cooldown";
}

TEST_F(CastGame, RefusalsAreNoticesThatChangeNothing) {
  struct Case {
    const char* what;
    std::vector<OwnedSkill> skills;
    bool battle;
    // How many messages have left when the player taps.
    std::function<long(const battle::Result&)> sent;
    const char* request;
    const char* notice;
  };
  const auto at_start = [](const battle::Result&) { return 1L; };
  // In each skill entry the first number is the skill, the second its level, and the last is 0
  // when it is off the bar.
  const Case cases[] = {
      {"no battle", {{0, 1, 1, 1}}, false, at_start, "jineng_send|0", "当前不在战斗中"},
      {"not on the bar",
       {{0, 1, 1, 1}, {1, 1, 1, 0}},
       true,
       at_start,
       "jineng_send|1",
       "此技能不在技能栏中"},
      {"passive",
       {{0, 1, 1, 1}, {6, 1, 1, 1}},
       true,
       at_start,
       "jineng_send|6",
       "此技能无法主动施放"},
      {"level 0", {{1, 0, 1, 1}}, true, at_start, "jineng_send|1", "此技能无法主动施放"},
      {"no rage at the first turn", {{0, 1, 1, 1}}, true, at_start, "jineng_send|0", "怒气不足"},
      {"cooling down after the engine cast it",
       {{11, 1, 1, 1}},
       true,
       [](const battle::Result& r) {
         // The index plus one counts the messages up to and including that turn, so the engine's
         // cast has been sent when the player taps. If no turn matches, -1 + 1 gives 0 and the
         // ASSERT_GT below stops the test.
         return turn_where(r, 0,
                           [&](const battle::Turn& t) {
                             return r.messages[t.message].text.rfind("ss_rep|0]", 0) == 0;
                           }) +
                1;
       },
       "jineng_send|11",
       "技能冷却中"},
      {"nobody to heal",
       {{2, 1, 1, 1}},
       true,
       [](const battle::Result& r) {
         // No plus one here: the sending stops just before this turn's message, so the turn is
         // still open to a cast when the request arrives.
         return turn_where(r, 0, [](auto& t) { return t.turn == 1; });
       },
       "jineng_send|2",
       "无人需要治疗"},
      {"no turn left",
       {{0, 1, 1, 1}},
       true,
       [](const battle::Result& r) {
         // Each later turn of the fighter overwrites the value, so the last one remains. Adding
         // one sends that turn too, leaving the fighter none to cast in.
         long final_turn = 0;
         for (const battle::Turn& t : r.turns)
           if (t.side == 0 && t.fighter == 0) final_turn = static_cast<long>(t.message);
         return final_turn + 1;
       },
       "jineng_send|0",
       "胜负已分"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(true);
    seen.clear();
    use_skills(c.skills);
    // Must follow use_skills, because the setup is built from the player's data. It holds no cast,
    // so it is the battle expected after a refusal.
    const battle::Result r = battle::fight(adventure::demon_setup(data()), kSeed);
    if (c.battle) {
      seen[conn] = req("xinmobat|");
      const long n = c.sent(r);
      ASSERT_GT(n, 0);
      send_until(static_cast<std::size_t>(n));
    }
    EXPECT_EQ(req(c.request), std::vector<std::string>{"xinxi|" + std::string(c.notice)});
    if (!c.battle) continue;
    drain();
    // The rest of the battle must match the fight without any cast, which shows that the refused
    // request left it alone.
    expect_battle(conn, r);
  }
}

TEST_F(CastGame, InASharedBattleEachWatcherCastsForTheirOwnFighter) {
  std::string pw2, id2;
  const ConnId conn2 = login(2, "87654321", pw2, id2);
  PlayerData& partner = game->find_live_player(std::stoll(id2))->data;
  partner.skills = {{0, 1, 1, 1}, {1, 1, 1, 1}};
  // Returns the output for all receivers, not just conn2, so an empty result means that nobody was
  // sent anything.
  auto req2 = [&](const std::string& r) {
    std::vector<Outbound> out;
    game->on_message(conn2, r + "|" + pw2 + "|" + id2, out);
    return out;
  };
  req("mojie_cjroom|");
  const auto rooms = split_on(fields_of(req2("mojieBoss_get|").at(0).text).at(1), '[');
  req2("jinru_mjroom|" + rooms.at(1));

  battle::Setup setup;
  setup.kind = "mojiebat";
  // The order matters: the player on `conn` is fighter 0 and the partner fighter 1, and these
  // positions appear in the messages. The partner's skills are set before this point so that the
  // fighter is built with them.
  setup.sides[0] = {battle::fighter_of(data()), battle::fighter_of(partner)};
  setup.sides[1] = {battle::boss_of(0)};
  const battle::Result before = battle::fight(setup, kSeed);
  const long at = turn_where(before, 1, [&](const battle::Turn& t) {
    return skill_of_action(before.messages[t.message].text) == "0";
  });
  ASSERT_GT(at, 0) << "the partner never casts";
  const auto turn =
      std::find_if(before.turns.begin(), before.turns.end(),
                   [&](const battle::Turn& t) { return t.message == std::size_t(at); });

  last.clear();
  game->on_message(conn, "mojiebat|0|" + password + "|" + id, last);
  // The opening messages go to both watchers, so they are filed by receiver to keep both lists
  // aligned with the battle's message indices.
  for (const auto& o : last) seen[o.to].push_back(o.text);
  send_until(static_cast<std::size_t>(at));
  EXPECT_TRUE(req2("jineng_send|1").empty());
  drain();

  // Fighter 1 this time: the request came from conn2, so the cast belongs to the partner.
  setup.casts.push_back({0, 1, turn->turn, 1});
  const battle::Result after = battle::fight(setup, kSeed);
  ASSERT_EQ(after.casts.at(0), battle::CastOutcome::kCast);
  expect_battle(conn, after);
  expect_battle(conn2, after);
  const std::string& cast = seen[conn2].at(static_cast<std::size_t>(at));
  EXPECT_EQ(fields_of(cast)[1], "1") << cast;
  EXPECT_EQ(skill_of_action(cast), "1");
  EXPECT_EQ(fields_of(cast)[4], "0") << "only combatant 0's casts run the board's bar";
}

}  // namespace
}  // namespace xxs

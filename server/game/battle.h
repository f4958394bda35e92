// The battle engine: fights a battle between two sides from their attributes and skills and
// writes it as the battle messages the client plays back, each with the time at which it
// should leave. Pure logic: no sockets, no clock; the same setup and seed give the same battle.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/attributes.h"
#include "game/player.h"

namespace xxs::battle {

// The board draws 25 combatants; each side stands on three rows of four cells.
inline constexpr std::size_t kMaxCombatants = 25;
inline constexpr std::size_t kMaxPerSide = 12;
inline constexpr int kMaxRounds = 30;
inline constexpr std::size_t kBarSlots = 5;  // skills in use beyond the fifth are not cast
inline constexpr std::int64_t kStepMs = 20;  // the client's fixed step, 50 a second

// Every player fights with these chances on top of the attributes' double and triple strike.
inline constexpr std::int32_t kBaseDoubleStrike = 5;
inline constexpr std::int32_t kBaseTripleStrike = 2;

// Pacing, in client fixed steps (see docs/server-rules.md).
inline constexpr std::int64_t kFirstActionStep = 10;  // after "ss_a2" at step 0, "ss_a" at 1
inline constexpr std::int64_t kBeatSteps = 15;        // least time between two hits or events
inline constexpr std::int64_t kLatencySteps = 2;      // from sending to the board's intake
inline constexpr std::int64_t kDeathPauseSteps = 15;  // a death is seen before anyone steps up
inline constexpr std::int64_t kMoveSteps = 111;       // the board's slide into a new cell

struct Skill {
  std::int32_t jid = 0;
  std::int32_t level = 0;
  std::int32_t tier = 0;  // 阶
};

struct Fighter {
  std::string name;
  std::string pic;
  Attributes attr;
  std::int32_t speed = 100;  // the faster acts first in a round
  std::vector<Skill> bar;    // skills in use, in skill-bar order
  // Passive skills, whether in use or not: 弑火 (6) acts in battle; 青囊, 蛮击, 法击 and 双防
  // (7 to 10) raise the attributes here, for fighters whose attributes do not hold them yet.
  std::vector<Skill> passives;
  // The board cell to stand on; -1: the side's own order (cell_of). Two fighters of a side may
  // swap places this way (the secret realm's party slots).
  std::int32_t cell = -1;
};

// A skill a combatant casts at one of its turns instead of the engine's own choice: turn is
// the combatant's own count of actions, 0 for its first.
struct Cast {
  int side = 0;
  std::size_t fighter = 0;  // index within the side
  int turn = 0;
  std::int32_t jid = 0;
};

// What became of a Cast when the battle was fought.
enum class CastOutcome {
  kNotReached,   // the battle ended before that turn
  kCast,         // cast as asked
  kNotOnBar,     // not among the fighter's first kBarSlots skills
  kNotCastable,  // a passive skill, level 0, or outside the catalogue
  kCooling,      // still cooling down at that turn
  kNoRage,       // the rage is not there at that turn
  kUseless,      // a heal with nobody to heal
};

struct Setup {
  std::string kind;  // field 1 of "ss_a2": "xmbat", "lmfb", "jjcbat", "mojiebat", "mijing"
  // Side 0 is the receiving player's; its fighter 0 is the player, whose skill bar the board
  // shows. At most kMaxPerSide each, and at least one each.
  std::array<std::vector<Fighter>, 2> sides;
  // Result lines of "ss_js"; empty lines are filled with the battle's own summary.
  std::string line1;
  std::string line2;
  // Forced casts; when two name the same turn of a fighter, the first counts. Without any, the
  // engine chooses every skill itself.
  std::vector<Cast> casts;
};

// One turn of a combatant: the index of its action's message in Result::messages.
struct Turn {
  int side = 0;
  std::size_t fighter = 0;
  int turn = 0;
  std::size_t message = 0;
};

struct TimedMessage {
  std::int64_t at_ms = 0;  // from the start of the battle
  std::string text;        // without the ending ';'
};

struct Result {
  bool victory = false;      // side 0 won
  bool round_limit = false;  // decided at the round limit rather than by a wiped side
  int rounds = 0;
  int actions = 0;  // "ss_b" messages
  std::int64_t damage_dealt = 0;
  std::int64_t damage_taken = 0;
  std::vector<TimedMessage> messages;  // "ss_a2" first, "ss_js" last, times increasing
  std::vector<Turn> turns;             // in the order fought
  std::vector<CastOutcome> casts;      // one per Setup::casts, in its order
};

// Throws std::invalid_argument for a side that is empty or holds more than kMaxPerSide.
Result fight(const Setup& setup, std::uint64_t seed);

// The texts of fight(setup, seed).messages in order: what the client receives.
std::vector<std::string> battle_messages(const Setup& setup, std::uint64_t seed);

// The player as a fighter: attributes_of (realm, equipment, skin, passive skills) plus the
// base strike chances, speed 100 + level, 弑火, the first kBarSlots skills in use, the worn
// skin's look.
Fighter fighter_of(const PlayerData& p);

// Tests only (the server's --test-battles): the player against three heart demons, each with
// 25 % of the player's attributes and no skills.
Setup test_setup(const PlayerData& p);

// A hit-point share as sent: hp / max cut to four decimals, "0" only for the dead and never
// below 0.0001 for the living, since the board fades out a combatant at 0.
std::string hp_share(std::int64_t hp, std::int64_t max);

// The cell the board draws fighter i of a side on.
std::int32_t cell_of(int side, std::size_t i);

// Client fixed steps from the board's intake of an action to its hit, counting the intake's
// step as 1, for an actor on cell `from` and a target on cell `to`: the board's wind-up and
// advance, replayed.
std::int64_t hit_steps(std::int32_t from, std::int32_t to);

// Costs and cooldowns of the skill catalogue the client shows (rage nq, cooldown lq seconds);
// false for a number outside it.
bool skill_costs(std::int32_t jid, std::int32_t& nq, float& lq);

}  // namespace xxs::battle

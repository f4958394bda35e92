// The demon-realm boss, fought from two-member rooms at a level the room's owner sets, and the
// arena, where a player is matched against another of close strength for ranking points.
// docs/server-rules.md describes the same numbers for people; keep the two in step.
#pragma once

#include <cstdint>

#include "game/battle.h"
#include "game/player.h"

namespace xxs::rules {

// Boss rooms.
inline constexpr std::size_t kBossRoomSize = 2;      // members, the owner included
inline constexpr std::size_t kBossRoomsListed = 10;  // rooms offered to a player in none
inline constexpr std::int32_t kBossLevelMax = 99;    // levels run from 0
// The boss fights with the realm values of this level (1 at boss level 0, 180 at 99).
inline constexpr std::int32_t boss_realm_level(std::int32_t boss_level) {
  return 1 + boss_level * 179 / kBossLevelMax;
}
inline constexpr std::int32_t kBossHpFactor = 2;  // its health against the realm's
// What each member gets for a won fight, in spirit stones (item 0) and black iron (item 1).
inline constexpr std::int32_t boss_stones(std::int32_t boss_level) {
  return 500 + 100 * boss_level;
}
inline constexpr std::int32_t boss_iron(std::int32_t boss_level) {
  return 10 + 5 * boss_level;
}

// Arena.
inline constexpr std::int32_t kArenaBattlesPerDay = 5;
inline constexpr std::int64_t kArenaPointsWindow = 100;  // a match is this close in points
inline constexpr std::int32_t kArenaLevelWindow = 20;    // and in level
inline constexpr std::size_t kArenaScan = 8;    // neighbours looked at on each side of the ranking
inline constexpr std::int64_t kArenaWin = 20;   // the winner of a match between players
inline constexpr std::int64_t kArenaLoss = 10;  // the loser (never below 0 points)
inline constexpr std::int64_t kArenaGuardWin = 10;  // against the generated guard
inline constexpr std::int64_t kArenaGuardLoss = 5;
inline constexpr std::int32_t kArenaGuardShare = 90;  // the guard's attributes, percent of yours

}  // namespace xxs::rules

namespace xxs::battle {

// The boss of a room at `boss_level` (0 to 99).
Fighter boss_of(std::int32_t boss_level);
// The arena's stand-in when no player is near: the challenger's realm values, a little weaker.
Fighter arena_guard(const PlayerData& challenger);

}  // namespace xxs::battle

// The small services around the idle loop: the daily sign-in, claiming the main-quest reward,
// the spirit-energy boosts the worn treasure unlocks, the spirit pool and the search for a
// fellow cultivator's abode. docs/server-rules.md describes the same rules for people.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/player.h"

namespace xxs::services {

// Sign-in: once a day (day_of), for spirit stones and 玄冰石.
inline constexpr std::int32_t kSigninStones = 2000;
inline constexpr std::int32_t kSigninXuanbing = 15;

// Boosts: a code W of 0 to 11 is class W / 3 (洞察, 身法, 气劲, 力道) and grade W % 3 (低阶,
// 中阶, 高阶), worth 20 x (grade + 1) percent more spirit energy; -1 is an empty slot.
inline constexpr std::int32_t kBoostCodes = 12;
inline constexpr std::int64_t kBoostRefreshStones = 5000;
// The worn treasure of level L unlocks L / 10 + 1 slots (none worn: level 0, one slot); the
// treasure's top level gives the most.
inline constexpr std::int64_t kMaxBoostSlots = 11;
std::size_t boost_slots(const PlayerData& p);
// The boost codes of the unlocked slots, in slot order (-1 for an empty one).
std::vector<std::int32_t> unlocked_boosts(const PlayerData& p);
// The percent the effective boosts add to the worn treasure's spirit energy: a boost counts
// when the worn treasure's tier in its class is its grade + 1 and no earlier slot carries the
// same code.
std::int32_t boost_percent(const PlayerData& p);

// The spirit pool: level L costs L x 15 + 15 玄冰石 (item 11) to raise and adds L x 10 percent
// to every drop of spirit stones and black iron.
inline constexpr std::int32_t kXuanbing = 11;
inline constexpr std::int32_t kMaxPoolLevel = 100;
inline std::int64_t pool_cost(std::int32_t level) {
  return std::int64_t{level} * 15 + 15;
}
// A drop of spirit stones or black iron with the pool's bonus, truncated.
std::int64_t pool_drop(const PlayerData& p, std::int64_t amount);

}  // namespace xxs::services

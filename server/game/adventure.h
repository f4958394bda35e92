// The battles the main screen asks for: the secret realm (floor by floor, optionally with an
// ally), the heart-demon trial and the sect dungeon, and the auto-battle setting. The numbers
// live here; docs/server-rules.md describes them for people.
#pragma once

#include <cstdint>

#include "game/battle.h"
#include "game/player.h"

namespace xxs::adventure {

// The assistance pill 求援丹 (item 18, the product of recipe 4), one spent per challenge that
// names an ally, whatever its grade (the lowest first).
inline constexpr std::int32_t kQiuyuanWid = 18;
// Candidates of the ally list: the best of the realm ranking.
inline constexpr std::size_t kAllyCandidates = 15;

// Secret realm. Floor n (from 1) holds 1 + (n - 1) / 5 guards, at most 6; each has the realm
// values of level min(n, 180) times (40 + 5 n) %. A floor won pays 50 n spirit stones.
inline constexpr std::int32_t kGuardsEvery = 5;
inline constexpr std::size_t kMaxGuards = 6;
inline constexpr std::int64_t guard_percent(std::int32_t floor) {
  return 40 + 5 * static_cast<std::int64_t>(floor);
}
inline constexpr std::int64_t floor_stones(std::int32_t floor) {
  return 50 * static_cast<std::int64_t>(floor);
}
// A floor won also pays 5 n black iron and kFloorTianlingzhu 天灵珠 (item 9, the treasure
// forge's material); every kBlueprintFloors-th floor a blueprint as well (blueprint_drop).
inline constexpr std::int64_t floor_iron(std::int32_t floor) {
  return 5 * static_cast<std::int64_t>(floor);
}
inline constexpr std::int32_t kTianlingzhu = 9;
inline constexpr std::int32_t kFloorTianlingzhu = 10;
inline constexpr std::int32_t kBlueprintFloors = 5;

// Blueprints that battles drop: the tier follows the player's realm (realm r, from 0 for
// levels 1 to 10, gives tier r + 1, at most 16; tier 17 is the event shop's), the kind turns
// with `turn` through staff (item 2), sword (3) and armour (17).
inline constexpr std::int32_t kMaxDropTier = 16;
std::int32_t blueprint_tier(std::int32_t level);
std::int32_t blueprint_wid(std::int32_t turn);
// With the server's --test-battles: floors up to this one are held by guards at 1 % of those
// values, every later floor by guards at 100 times them.
inline constexpr std::int32_t kTestEasyFloors = 3;

// Heart-demon trial: three 心魔 with this share of the player's five main values, the player's
// strike chances, look and skills. The first win at a level pays 100 x level spirit stones.
inline constexpr std::int64_t kDemonPercent = 30;
inline constexpr std::int32_t kDemons = 3;
inline constexpr std::int64_t demon_stones(std::int32_t level) {
  return 100 * static_cast<std::int64_t>(level);
}
// The first win at a level also pays kDemonGouyu 勾玉 (item 10, the skin forge's material)
// and one blueprint of the player's realm.
inline constexpr std::int32_t kGouyu = 10;
inline constexpr std::int32_t kDemonGouyu = 20;

// Sect dungeon: the boss 魔族妖女 at the sect's boss level b has the realm values of level
// min(10 b, 180) times 200 %, hit points times 5 more. An attempt is spent when the battle
// starts; a win raises the sect's boss level by one and pays 100 b contribution.
inline constexpr std::int64_t kBossPercent = 200;
inline constexpr std::int64_t kBossHpFactor = 5;
inline constexpr std::int64_t boss_contribution(std::int32_t level) {
  return 100 * static_cast<std::int64_t>(level);
}

// The floor the player fights next.
std::int32_t next_floor(const PlayerData& p);

// The battle of a secret-realm floor: the player (and the ally, when there is one) against the
// floor's guards. `ally_first` puts the ally on the first party cell and the player on the
// second (the player stays combatant 0).
battle::Setup floor_setup(const PlayerData& p, std::int32_t floor, const PlayerData* ally,
                          bool ally_first, bool test_battles);
battle::Setup demon_setup(const PlayerData& p);
battle::Setup dungeon_setup(const PlayerData& p, std::int32_t boss_level);

}  // namespace xxs::adventure

// The numbers of items, equipment, skills and skins: prices, costs, yields, roll ranges and
// limits. docs/server-rules.md describes the same numbers for people; keep the two in step.
#pragma once

#include <cstdint>

#include "game/player.h"

namespace xxs::rules {

// Item kinds (indices of the item catalogue) the rules name.
inline constexpr std::int32_t kStones = 0;
inline constexpr std::int32_t kIron = 1;
inline constexpr std::int32_t kStaffPrint = 2;
inline constexpr std::int32_t kSwordPrint = 3;
inline constexpr std::int32_t kArmourPrint = 17;
inline constexpr std::int32_t kNvwaStone = 8;
inline constexpr std::int32_t kGouyu = 10;
inline constexpr std::int32_t kGrowthPill = 12;  // 增元丹
inline constexpr std::int32_t kQiPill = 13;      // 凝气丹
inline constexpr std::int32_t kItemKinds = 19;
inline constexpr std::int32_t kSkillKinds = 14;

// The sale price of one item of kind `wid` in spirit stones (the catalogue's price); 0 for a
// kind that cannot be sold.
std::int32_t item_price(std::int32_t wid);
// The catalogue's highest tier of a skill; 0 outside the catalogue.
std::int32_t skill_max_tier(std::int32_t jid);

// Pills. 增元丹 of grade g: level x 300 x g cultivation each. 凝气丹 of grade g: +10 % x g
// cultivation for one hour of the game's clock each (online or not), at most 30 days ahead.
inline constexpr std::int64_t kGrowthPillPerLevel = 300;
inline constexpr std::int32_t kQiPillPercentPerGrade = 10;
inline constexpr std::int64_t kQiPillMs = 3600LL * 1000;
inline constexpr std::int64_t kMaxBoostMs = 30LL * 24 * 3600 * 1000;

// Equipment.
inline constexpr std::size_t kMaxPieces = 100;
inline constexpr std::int32_t kMaxPieceLevel = 17;        // realm tiers 0 (凡人) to 17 (仙主)
inline constexpr std::int64_t kForgeIronPerLevel = 100;   // forging: blueprint level x 100 iron
inline constexpr std::int64_t kSellStonesPerLevel = 200;  // selling a piece: level x 200 stones
inline constexpr std::int32_t kMaxLocks = 8;              // one attribute always rerolls
inline constexpr std::int32_t kZsPrintLevel = 17;         // blueprints of the reincarnation forge
inline constexpr std::int32_t kMaxZs = 10;
// Reforging costs (locked + 1) x 100 x level spirit stones.
inline std::int64_t reforge_cost(int locked, std::int32_t level) {
  return (static_cast<std::int64_t>(locked) * 100 + 100) * level;
}
// The reincarnation forge at reincarnation level zs needs (zs+1)^2 x 10 blueprints of the
// piece's kind at level 17 and (zs+1)^2 x 1000 女娲石.
inline std::int64_t zs_print_cost(std::int32_t zs) {
  const std::int64_t m = zs + 1;
  return m * m * 10;
}
inline std::int64_t zs_stone_cost(std::int32_t zs) {
  const std::int64_t m = zs + 1;
  return m * m * 1000;
}
// Roll range of attribute `a` on a piece of realm tier `level` (both ends included).
struct Range {
  std::int32_t lo;
  std::int32_t hi;
};
Range piece_roll_range(int a, std::int32_t level);

// Skills.
inline constexpr std::int32_t kMaxSkillsInUse = 5;
inline constexpr std::int32_t kMaxSkillLevel = 100;
inline constexpr std::int64_t kSkillIronPerLevel = 500;  // the next level costs level x 500 iron
inline constexpr std::int32_t kFirstZsSkill = 6;         // reincarnation skill k is skill k + 6
inline constexpr std::int32_t kZsSkillCount = 8;

// Skins.
inline constexpr std::size_t kMaxSkins = 100;
inline constexpr std::int32_t kMaxSkinsPerForge = 10;
inline constexpr std::int64_t kSkinForgeGouyu = 100;
inline constexpr std::int64_t kSkinLookGouyu = 20;
inline constexpr std::int64_t kSkinRerollGouyu = 5;
inline constexpr std::int64_t kSkinDismantleGouyuPerLevel = 100;
inline constexpr std::int32_t kSkinLooks = 9;  // looks 1 to 9 (sprites juese01 to juese09)
inline constexpr std::int32_t kSkinBonusMin = 1;
inline constexpr std::int32_t kSkinBonusMax = 10;
inline constexpr std::size_t kMaxDevoursPerAttr = 9;
inline constexpr std::int32_t kDevourShares = 5;  // share k inherits 20 % x k

}  // namespace xxs::rules

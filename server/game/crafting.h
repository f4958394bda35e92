// Alchemy, herb fields and magic treasures: the numbers other units read and the spirit
// energy the worn treasure produces. docs/server-rules.md describes the same rules for people.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/session.h"

namespace xxs::craft {

// Alchemy.
inline constexpr std::int32_t kRecipes = 5;
// The pill each recipe makes and the amount of each of the four herbs (kinds 4 to 7) one
// batch needs: the client's recipe catalogue.
inline constexpr std::array<std::int32_t, kRecipes> kRecipePill = {12, 13, 14, 15, 18};
inline constexpr std::array<std::int32_t, kRecipes> kRecipeHerb = {1200, 1200, 2400, 1200, 1200};
inline constexpr std::int32_t kFirstHerb = 4;
inline constexpr std::int32_t kMaxBatches = 1000;
inline constexpr std::int64_t kBrewMinMs = 9000;  // the client's bar takes about 10 s
inline constexpr std::int32_t kMaxRank = 10;
// Batches brewed to rise from rank r: (r + 1) x 5.
inline std::int32_t rank_need(std::int32_t rank) {
  return (rank + 1) * 5;
}
// Chance of success in percent: 70 + 3 per rank.
inline std::int32_t brew_chance(std::int32_t rank) {
  return 70 + 3 * rank;
}
// Highest grade a graded pill (增元丹, 凝气丹) can roll: 1 + rank / 4, at most 3.
inline std::int32_t max_grade(std::int32_t rank) {
  return rank / 4 + 1 > 3 ? 3 : rank / 4 + 1;
}

// Fields.
inline constexpr std::size_t kMaxPlots = 4;
inline constexpr std::int64_t kGrowSeconds = 86400;
inline constexpr std::int32_t kMaxHerbBoy = 10;
// Ripe harvests for the herb boy to rise from level L: L x 4.
inline std::int32_t herb_boy_need(std::int32_t level) {
  return level * 4;
}
// What a ripe plot yields at herb-boy level L: ((L - 1) x 0.1 + 1) x 12000, truncated.
std::int64_t ripe_yield(std::int32_t level);
// Seconds left until a plot planted at planted_ms is ripe (0 when ripe).
std::int64_t seconds_left(std::int64_t planted_ms, std::int64_t now_ms);
// What harvesting now yields: the ripe yield times the share of the day grown, truncated.
std::int64_t harvest_amount(std::int64_t left_seconds, std::int32_t level);

// Treasures.
inline constexpr std::int32_t kTreasureMaterial = 9;  // 天灵珠
inline constexpr std::int32_t kFragments = 16;        // 法宝碎片
inline constexpr std::int32_t kRefiningPill = 15;     // 炼器丹
inline constexpr std::int64_t kForgeMaterial = 100;
inline constexpr std::int32_t kMaxTreasuresPerForge = 10;
inline constexpr std::size_t kMaxTreasures = 50;
inline constexpr std::int64_t kFragmentsPerLevel = 50;
inline constexpr std::int64_t kDismantleFragments = 100;
inline constexpr std::int32_t kMaxTreasureLevel = 100;
inline constexpr std::int32_t kMaxClassLevel = 100;
inline constexpr std::int64_t kEnergyPeriodMs = 5000;
// Spirit energy per 5 s of a treasure of level L.
inline std::int64_t energy_rate(std::int32_t level) {
  return std::int64_t{level} * 10;
}
// The client's requirement formula: spirit energy to raise a class of level V.
std::int64_t class_need(std::int32_t v);

// The worn treasure, or nullptr.
const Treasure* worn(const PlayerData& p);
// Credits the spirit energy produced since the last credit (offline time counts, at most the
// offline cap); returns what was added.
std::int64_t credit_energy(PlayerData& p, std::int64_t now_ms);
// "get_fabaoXx|..." for the worn treasure, or "get_fabaoXx2" when none is worn.
std::string worn_message(const PlayerData& p);
// "灵气:" and the energy held: the text of the summary's last line.
std::string energy_text(const PlayerData& p);

}  // namespace xxs::craft

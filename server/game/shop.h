// The event shop (daily discounts, their paid refresh, purchases with daily limits) and the
// lucky turntable. docs/server-rules.md describes the same numbers for people.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/session.h"

namespace xxs::shop {

// kWidCultivation: the good is cultivation (10 % of what the current level needs).
inline constexpr std::int32_t kWidCultivation = -1;

struct Good {
  std::int32_t wid = 0;
  std::int32_t level = 0;
  std::int32_t amount = 0;
  std::int32_t price = 0;  // in spirit stones, before the discount
  std::int32_t daily_limit = 0;
};

// The eight goods, in the order of the client's catalogue.
const std::array<Good, kShopGoods>& goods();

// Refreshing the discounts costs this many spirit stones.
inline constexpr std::int64_t kRefreshCost = 2000;
// Each good is discounted with this chance in percent, by kMinZhekou to kMaxZhekou tenths.
inline constexpr std::int32_t kDiscountChance = 30;
inline constexpr std::int32_t kMinZhekou = 5;
inline constexpr std::int32_t kMaxZhekou = 9;

// What a good of `price` costs at discount `zhekou` (n tenths; 0: the full price).
std::int64_t price(std::int32_t price, std::int32_t zhekou);

// The day number the shop's discounts and limits belong to (midnight UTC+8 turns it).
std::int32_t shop_day(std::int64_t now_ms);

// Brings the shop to today: on a new day the discounts are drawn again and the purchases of
// the day start from zero.
void roll_day(Game& g, Game::Player& p);
// Draws new discounts for today, keeping today's purchases. The paid refresh and the daily
// sign-in call it.
void refresh_discounts(Game& g, Game::Player& p);
// "get_zhekou" with the eight discounts.
std::string discounts_message(const PlayerData& p);

// The turntable: one spin costs kSpinCost spirit stones, gives kSpinPoints points and one of
// the 14 prizes, drawn by the weights below (out of kPrizeWeightTotal).
inline constexpr std::int64_t kSpinCost = 2000;
inline constexpr std::int64_t kSpinPoints = 10;
struct Prize {
  std::int32_t wid = 0;
  std::int32_t amount = 0;
  std::int32_t weight = 0;
};
inline constexpr std::size_t kCells = 14;
const std::array<Prize, kCells>& prizes();
inline constexpr std::int32_t kPrizeWeightTotal = 1000;
// The cell a roll of 1 to kPrizeWeightTotal lands on.
std::int32_t cell_for_roll(std::int32_t roll);

}  // namespace xxs::shop

// The event shop and the turntable. Each paid action checks everything before it takes the
// price, and changes the price and what it buys in the same request, so that both land in the
// same save (one transaction).
#include "game/shop.h"

#include <limits>

#include "game/cultivation.h"
#include "game/inventory.h"
#include "game/item_rules.h"
#include "game/routes.h"
#include "game/rules.h"
#include "game/social.h"
#include "util/log.h"

namespace xxs::shop {

const std::array<Good, kShopGoods>& goods() {
  static const std::array<Good, kShopGoods> g{{
      {kWidCultivation, 0, 0, 10000, 3},                        // 修为: 10 % of the level's need
      {rules::kStaffPrint, rules::kZsPrintLevel, 1, 2500, 5},   // 仙主*杖 blueprint
      {rules::kSwordPrint, rules::kZsPrintLevel, 1, 2500, 5},   // 仙主*剑 blueprint
      {rules::kArmourPrint, rules::kZsPrintLevel, 1, 2500, 5},  // 仙主*甲 blueprint
      {rules::kNvwaStone, 0, 1000, 50000, 2},                   // 女娲石 X1000
      {rules::kGouyu, 0, 10, 10000, 5},                         // 勾玉 X10
      {9, 0, 10, 10000, 5},                                     // 天灵珠 X10
      {11, 0, 10, 100000, 1},                                   // 玄冰石 X10
  }};
  return g;
}

const std::array<Prize, kCells>& prizes() {
  static const std::array<Prize, kCells> p{{
      {4, 2000, 150},
      {5, 2000, 150},
      {6, 2000, 150},
      {7, 2000, 150},
      {8, 200, 60},
      {9, 10, 80},
      {9, 50, 15},
      {10, 10, 80},
      {10, 50, 15},
      {11, 1, 60},
      {11, 5, 10},
      {0, 100, 70},
      {0, 1000, 9},
      {0, 50000, 1},
  }};
  return p;
}

std::int32_t cell_for_roll(std::int32_t roll) {
  std::int32_t upto = 0;
  for (std::size_t c = 0; c < kCells; ++c) {
    upto += prizes()[c].weight;
    if (roll <= upto) return static_cast<std::int32_t>(c);
  }
  return static_cast<std::int32_t>(kCells) - 1;
}

std::int64_t price(std::int32_t price, std::int32_t zhekou) {
  if (zhekou <= 0) return price;
  return std::int64_t{price} * zhekou / 10;
}

std::int32_t shop_day(std::int64_t now_ms) {
  return social_day(now_ms);
}

namespace {

void draw_discounts(Game& g, Game::Player& p) {
  for (auto& z : p.data.shop.zhekou)
    z = g.roll(1, 100) <= kDiscountChance ? g.roll(kMinZhekou, kMaxZhekou) : 0;
  g.mark_dirty(p, kDirtyShop);
}

}  // namespace

void roll_day(Game& g, Game::Player& p) {
  ShopState& s = p.data.shop;
  const std::int32_t today = shop_day(g.clock().now_ms());
  if (s.day == today) return;
  s.day = today;
  s.bought.fill(0);
  draw_discounts(g, p);
}

void refresh_discounts(Game& g, Game::Player& p) {
  const std::int32_t day = p.data.shop.day;
  roll_day(g, p);
  // A new day has drawn them already.
  if (p.data.shop.day == day) draw_discounts(g, p);
}

std::string discounts_message(const PlayerData& p) {
  // The list travels in one field, its values split by ']'.
  std::string list;
  for (const auto z : p.shop.zhekou) {
    if (!list.empty()) list.push_back(']');
    list += std::to_string(z);
  }
  return (Msg("get_zhekou") << list).s;
}

namespace {

// Room for `amount` more of an item: a stack holds at most a 32-bit count.
bool has_room(const PlayerData& p, std::int32_t wid, std::int32_t level, std::int64_t amount) {
  return held(p, wid, level) + amount <= std::numeric_limits<std::int32_t>::max();
}

// "get_zhekou": today's discounts.
void on_get_zhekou(Request& r) {
  roll_day(r.game, r.player);
  r.reply(discounts_message(r.data()));
}

// "shuaxin_zhekou": new discounts for 2000 spirit stones.
void on_shuaxin_zhekou(Request& r) {
  Game::Player& p = r.player;
  roll_day(r.game, p);
  if (held(p.data, rules::kStones, 0) < kRefreshCost) return r.notice("灵石不足");
  take_item(r.game, p, rules::kStones, 0, kRefreshCost, r.out);
  refresh_discounts(r.game, p);
  r.reply(discounts_message(p.data));
  r.notice("刷新成功");
}

// "hdsd_goumai|good": one good at today's discount, within its daily limit.
void on_hdsd_goumai(Request& r) {
  if (!r.own_fields_are(1)) return;
  const auto k = r.number(1);
  if (!k) return;
  if (*k < 0 || static_cast<std::size_t>(*k) >= kShopGoods) return r.notice("商品不存在");
  Game::Player& p = r.player;
  roll_day(r.game, p);
  const auto i = static_cast<std::size_t>(*k);
  const Good& good = goods()[i];
  ShopState& s = p.data.shop;
  if (s.bought[i] >= good.daily_limit) return r.notice("今日购买次数已用完");
  const std::int64_t cost = price(good.price, s.zhekou[i]);
  if (held(p.data, rules::kStones, 0) < cost) return r.notice("灵石不足");
  if (good.wid == kWidCultivation) {
    if (rules::at_cap(p.data)) return r.notice("修为已达瓶颈,无法购买");
  } else if (!has_room(p.data, good.wid, good.level, good.amount)) {
    return r.notice("物品数量已达上限");
  }
  take_item(r.game, p, rules::kStones, 0, cost, r.out);
  if (good.wid == kWidCultivation) {
    const std::int64_t gain = rules::need_jy(p.data.level) / 10;
    cultivate(r.game, p, gain, r.out);
    r.notice("修为+" + std::to_string(gain));
  } else {
    add_item(r.game, p, good.wid, good.level, good.amount, r.out);
  }
  ++s.bought[i];
  r.game.mark_dirty(p, kDirtyShop);
  r.reply("hdsd_goumai");
  LOG_DEBUG("player ", p.data.id, ": bought good ", *k, " for ", cost);
}

// "liulian": one spin.
void on_liulian(Request& r) {
  Game::Player& p = r.player;
  if (held(p.data, rules::kStones, 0) < kSpinCost) return r.notice("灵石不足");
  const std::int32_t cell = cell_for_roll(r.game.roll(1, kPrizeWeightTotal));
  const Prize& prize = prizes()[static_cast<std::size_t>(cell)];
  // The stones prize is paid on top of what is left after the price.
  const std::int64_t after = prize.wid == rules::kStones ? prize.amount - kSpinCost : prize.amount;
  if (!has_room(p.data, prize.wid, 0, after)) return r.notice("物品数量已达上限");
  take_item(r.game, p, rules::kStones, 0, kSpinCost, r.out);
  add_item(r.game, p, prize.wid, 0, prize.amount, r.out);
  ShopState& s = p.data.shop;
  s.zp_points = std::min<std::int64_t>(s.zp_points + kSpinPoints, 4'000'000'000'000'000'000);
  r.game.mark_dirty(p, kDirtyShop);
  r.reply((Msg("liulian") << s.zp_points << cell).s);
}

}  // namespace

}  // namespace xxs::shop

namespace xxs {

void register_shop(Routes& r) {
  r.add("get_zhekou", shop::on_get_zhekou);
  r.add("shuaxin_zhekou", shop::on_shuaxin_zhekou);
  r.add("hdsd_goumai", shop::on_hdsd_goumai);
  r.add("liulian", shop::on_liulian);
}

}  // namespace xxs

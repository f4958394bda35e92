// Alchemy and the herb fields: brewing pills from herbs, the alchemist's rank, four plots that
// ripen in a day of the game's clock, early harvests and the herb boy.
#include "game/crafting.h"

#include <algorithm>
#include <cmath>

#include "game/inventory.h"
#include "game/item_rules.h"
#include "game/routes.h"
#include "game/rules.h"
#include "util/log.h"

namespace xxs {

namespace craft {

std::int64_t ripe_yield(std::int32_t level) {
  return static_cast<std::int64_t>(
      std::trunc(((static_cast<double>(level) - 1) * 0.1 + 1) * 12000));
}

std::int64_t seconds_left(std::int64_t planted_ms, std::int64_t now_ms) {
  // A clock stepped back before the planting counts as no growth, never as more than a day.
  const std::int64_t grown =
      std::clamp<std::int64_t>((now_ms - planted_ms) / 1000, 0, kGrowSeconds);
  return kGrowSeconds - grown;
}

std::int64_t harvest_amount(std::int64_t left_seconds, std::int32_t level) {
  return (kGrowSeconds - left_seconds) * ripe_yield(level) / kGrowSeconds;
}

}  // namespace craft

namespace {

using namespace craft;

void on_get_liandan(Request& r) {
  const PlayerData& p = r.data();
  r.reply(
      (Msg("get_liandan") << p.alchemist_rank << p.alchemist_exp << rank_need(p.alchemist_rank)).s);
}

// "liandan_send|recipe|batches": pays the herbs, rolls success and grade, puts the pills in
// the bag.
void on_liandan_send(Request& r) {
  if (!r.own_fields_are(2)) return;
  const auto recipe = r.number(1);
  const auto batches = r.number(2);
  if (!recipe || !batches) return;
  if (*recipe < 0 || *recipe >= kRecipes) return r.notice("丹方不存在");
  if (*batches < 1 || *batches > kMaxBatches) return r.notice("炼丹数量不对");
  PlayerData& p = r.data();
  const std::int64_t now = r.game.clock().now_ms();
  const std::int64_t since = now - p.last_brew_ms;
  if (!r.game.options().fast && since >= 0 && since < kBrewMinMs) return r.notice("丹炉尚未冷却");
  const std::int64_t need = std::int64_t{kRecipeHerb[static_cast<std::size_t>(*recipe)]} * *batches;
  for (std::int32_t k = 0; k < 4; ++k)
    if (held(p, kFirstHerb + k, 0) < need) return r.notice("材料不够,请仔细查看!");
  for (std::int32_t k = 0; k < 4; ++k) take_item(r.game, r.player, kFirstHerb + k, 0, need, r.out);
  p.last_brew_ms = now;
  // The rank rises with every batch brewed, success or not.
  p.alchemist_exp += *batches;
  while (p.alchemist_rank < kMaxRank && p.alchemist_exp >= rank_need(p.alchemist_rank)) {
    p.alchemist_exp -= rank_need(p.alchemist_rank);
    ++p.alchemist_rank;
  }
  if (p.alchemist_rank >= kMaxRank)
    p.alchemist_exp = std::min(p.alchemist_exp, rank_need(kMaxRank));
  r.game.mark_dirty(r.player, kDirtyCore);
  if (r.game.roll(1, 100) > brew_chance(p.alchemist_rank)) {
    r.notice("炼丹失败,药材化为灰烬");
    return on_get_liandan(r);
  }
  const std::int32_t pill = kRecipePill[static_cast<std::size_t>(*recipe)];
  const bool graded = pill == rules::kGrowthPill || pill == rules::kQiPill;
  const std::int32_t grade = graded ? r.game.roll(1, max_grade(p.alchemist_rank)) : 0;
  add_item(r.game, r.player, pill, grade, *batches, r.out);
  r.reply("liandan_send");
}

void send_plots(Request& r) {
  const PlayerData& p = r.data();
  const std::int64_t now = r.game.clock().now_ms();
  Msg m("get_tian");
  for (const Plot& t : p.plots) m << (Rec() << t.zid << seconds_left(t.planted_ms, now) << t.id).s;
  r.reply(m.s);
  r.reply(
      (Msg("get_tian2") << p.herb_boy_level << p.herb_boy_exp << herb_boy_need(p.herb_boy_level))
          .s);
}

// "zt_send|seed": plants herb 4 + seed on a free plot.
void on_zt_send(Request& r) {
  if (!r.own_fields_are(1)) return;
  const auto seed = r.number(1);
  if (!seed) return;
  if (*seed < 0 || *seed > 3) return r.notice("种子不存在");
  PlayerData& p = r.data();
  if (p.plots.size() >= kMaxPlots) return r.notice("灵田已种满");
  p.plots.push_back({p.next_item_id++, kFirstHerb + *seed, r.game.clock().now_ms()});
  r.game.mark_dirty(r.player, kDirtyCrafting | kDirtyCore);
  r.reply("zt_send");
}

// "shouhuo|plot id": harvests the plot, ripe or not.
void on_shouhuo(Request& r) {
  if (!r.own_fields_are(1)) return;
  const auto id = r.number(1);
  if (!id) return;
  PlayerData& p = r.data();
  auto it =
      std::find_if(p.plots.begin(), p.plots.end(), [&](const Plot& t) { return t.id == *id; });
  if (it == p.plots.end()) return r.notice("灵田不存在");
  const std::int64_t left = seconds_left(it->planted_ms, r.game.clock().now_ms());
  const std::int64_t amount = harvest_amount(left, p.herb_boy_level);
  const std::int32_t zid = it->zid;
  p.plots.erase(it);
  if (left == 0 && p.herb_boy_level < kMaxHerbBoy &&
      ++p.herb_boy_exp >= herb_boy_need(p.herb_boy_level)) {
    p.herb_boy_exp = 0;
    ++p.herb_boy_level;
  }
  r.game.mark_dirty(r.player, kDirtyCrafting | kDirtyCore);
  add_item(r.game, r.player, zid, 0, static_cast<std::int32_t>(amount), r.out);
  r.reply((Msg("shouhuo") << amount).s);
}

}  // namespace

void register_crafting(Routes& r) {
  r.add("get_liandan", on_get_liandan);
  r.add("liandan_send", on_liandan_send);
  r.add("get_tian", send_plots);
  r.add("zt_send", on_zt_send);
  r.add("shouhuo", on_shouhuo);
}

}  // namespace xxs

// Dao companions: who the player has met, the intimacy with each, the companion's own
// cultivation, and the five daily actions with their limits and costs.
#include <algorithm>

#include "game/cultivation.h"
#include "game/inventory.h"
#include "game/routes.h"
#include "game/rules.h"
#include "game/social.h"
#include "game/social_rules.h"
#include "util/log.h"
#include "util/text.h"

namespace xxs {

namespace {

// Meeting a companion is not stored as an event: it is worked out from the player's level on each
// call, with k as the companion's number.
bool met(const PlayerData& d, std::size_t k) {
  return d.level >= rules::companion_meet_level(static_cast<std::int32_t>(k));
}

// The companion a request names (its one own field), with today's counters; nullptr after
// ignoring a bad request.
CompanionState* companion(Request& r, std::size_t& k) {
  if (r.f.size() != 4) {
    r.reject("companion request needs exactly one own field");
    return nullptr;
  }
  const auto n = parse_i32(r.f[1]);
  // The empty result has to be ruled out first because the later tests dereference it. The sign is
  // tested before the cast to an unsigned type.
  if (!n || *n < 0 || static_cast<std::size_t>(*n) >= kCompanionCount) {
    r.reject("companion number out of range or not a number");
    return nullptr;
  }
  k = static_cast<std::size_t>(*n);
  CompanionState& c = r.data().social.companions[k];
  const std::int32_t today = social_day(r.game.clock().now_ms());
  // The counters are reset lazily, on the first request that names this companion on a new day.
  // Comparing with != means that a clock stepped back to an earlier day resets them too. Intimacy,
  // level and jy carry over.
  if (c.day != today) {
    c.day = today;
    c.talks = c.gifts = c.duxiu = c.helps = c.shuangxiu = 0;
  }
  return &c;
}

// Marking the social data here also covers the daily counter that the caller has just raised.
// Actions that give no intimacy must mark it themselves.
void raise(Request& r, CompanionState& c) {
  c.intimacy += rules::kIntimacyStep;
  r.game.mark_dirty(r.player, kDirtySocial);
}

void on_daolv_get(Request& r) {
  if (r.f.size() != 4) return r.reject("daolv_get needs exactly one own field");
  const auto tab = parse_i32(r.f[1]);
  if (!tab || *tab < 0 || *tab > 2) return r.reject("companion tab is not 0, 1 or 2");
  const PlayerData& d = r.data();
  std::vector<std::size_t> list;
  for (std::size_t k = 0; k < kCompanionCount; ++k) {
    const std::int32_t in = d.social.companions[k].intimacy;
    // Tab 0 takes everyone met, tab 1 those with some intimacy, and tab 2 those close enough for
    // shuangxiu.
    if (met(d, k) &&
        (*tab == 0 || (*tab == 1 && in > 0) || (*tab == 2 && in >= rules::kShuangxiuIntimacy)))
      list.push_back(k);
  }
  // Tab 0 stays in number order. The other tabs put the highest intimacy first, and the stable
  // sort keeps number order among equals: intimacies 5, 9, 5 for companions 0, 1, 2 list as 1, 0,
  // 2.
  if (*tab != 0)
    std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
      return d.social.companions[a].intimacy > d.social.companions[b].intimacy;
    });
  // The tab digit is part of the message name, as in "daolv_get1", not a field of its own.
  Msg m("daolv_get" + std::to_string(*tab));
  for (const std::size_t k : list) m << k;
  r.reply(std::move(m.s));
}

void on_daolv_xq(Request& r) {
  std::size_t k = 0;
  const CompanionState* c = companion(r, k);
  if (!c) return;
  // For a companion not yet met, intimacy and the closing flag are sent as 0, while level and jy
  // are sent as they stand.
  const bool known = met(r.data(), k);
  r.reply((Msg("daolv_xq") << (known ? c->intimacy : 0) << c->level << c->jy
                           << (known && c->intimacy >= rules::kShuangxiuIntimacy ? 1 : 0))
              .s);
}

// Replies -1 when not met, 0 when the day's talks are used up, and 1 with the new intimacy on
// success.
void on_jiaotan(Request& r) {
  std::size_t k = 0;
  CompanionState* c = companion(r, k);
  if (!c) return;
  if (!met(r.data(), k)) return r.reply("jiaotan|-1");
  if (c->talks >= rules::kTalksPerDay) return r.reply("jiaotan|0");
  ++c->talks;
  raise(r, *c);
  r.reply((Msg("jiaotan") << 1 << c->intimacy).s);
}

// The codes differ from those of jiaotan: here 1 means the daily limit is reached, 0 too few
// stones, and 2 success.
void on_songli(Request& r) {
  std::size_t k = 0;
  CompanionState* c = companion(r, k);
  if (!c) return;
  if (!met(r.data(), k)) return r.reply("songli|-1");
  if (c->gifts >= rules::kGiftsPerDay) return r.reply("songli|1");
  auto& items = r.data().items;
  auto stack = std::find_if(items.begin(), items.end(),
                            [](const ItemStack& s) { return s.wid == 0 && s.level == 0; });
  if (stack == items.end() || stack->count < rules::kGiftStones) return r.reply("songli|0");
  stack->count -= rules::kGiftStones;
  // The remainder is copied before the erase, which invalidates the iterator. A stack holding
  // exactly the gift's price leaves 0, so the stack is removed and the client is told 0.
  const std::int32_t left = stack->count;
  if (left == 0) items.erase(stack);
  r.game.mark_dirty(r.player, kDirtyItems);
  r.reply((Msg("wupin_jian") << 0 << left << 0).s);
  ++c->gifts;
  raise(r, *c);
  r.reply((Msg("songli") << 2 << c->intimacy).s);
}

void on_duxiu(Request& r) {
  std::size_t k = 0;
  CompanionState* c = companion(r, k);
  if (!c) return;
  if (!met(r.data(), k)) return r.reply("duxiu|-1");
  if (c->duxiu >= rules::kDuxiuPerDay) return r.reply("duxiu|1");
  PlayerData& d = r.data();
  if (d.jy < rules::kDuxiuCost) return r.reply("duxiu|0");
  // The cost moves from the player to the companion one for one. It comes out of the jy held
  // within the current level, so the player's level cannot drop.
  d.jy -= rules::kDuxiuCost;
  c->jy += rules::kDuxiuCost;
  // One payment can raise several levels, each taking its own need from what is left. At the top
  // level the loop stops and further jy simply accumulates.
  while (c->level < rules::kMaxLevel && c->jy >= rules::need_jy(c->level)) {
    c->jy -= rules::need_jy(c->level);
    ++c->level;
  }
  ++c->duxiu;
  raise(r, *c);
  // raise has marked only the social data; the player's own jy belongs to the core data.
  r.game.mark_dirty(r.player, kDirtyCore);
  r.reply((Msg("duxiu") << 2 << c->intimacy << c->level << c->jy).s);
}

void on_paiyoujienan(Request& r) {
  std::size_t k = 0;
  CompanionState* c = companion(r, k);
  if (!c) return;
  if (!met(r.data(), k)) return r.reply("paiyoujienan|-1");
  if (c->helps >= rules::kHelpsPerDay) return r.reply("paiyoujienan|0");
  ++c->helps;
  r.game.mark_dirty(r.player, kDirtySocial);
  add_item(r.game, r.player, rules::kXuanbingWid, 0, rules::kHelpStones, r.out);
  r.reply((Msg("paiyoujienan") << 1 << rules::kHelpStones).s);
}

void on_shuangxiu(Request& r) {
  std::size_t k = 0;
  CompanionState* c = companion(r, k);
  if (!c) return;
  // Not having met and not being close enough share the one answer -1.
  if (!met(r.data(), k) || c->intimacy < rules::kShuangxiuIntimacy) return r.reply("shuangxiu|-1");
  if (c->shuangxiu >= rules::kShuangxiuPerDay) return r.reply("shuangxiu|0");
  ++c->shuangxiu;
  r.game.mark_dirty(r.player, kDirtySocial);
  r.reply("shuangxiu|1");
  // Dual cultivation is worth ten cycles of the player's own.
  cultivate(r.game, r.player,
            rules::kShuangxiuCycles * rules::speed(r.data(), r.game.clock().now_ms()).gain(),
            r.out);
}

}  // namespace

void register_companion(Routes& r) {
  r.add("daolv_get", on_daolv_get);
  r.add("daolv_xq", on_daolv_xq);
  r.add("jiaotan", on_jiaotan);
  r.add("songli", on_songli);
  r.add("duxiu", on_duxiu);
  r.add("paiyoujienan", on_paiyoujienan);
  r.add("shuangxiu", on_shuangxiu);
}

}  // namespace xxs

// The tribulation: the breakthrough out of a full tribulation level (10, 20, ...).
#include <algorithm>

#include "game/inventory.h"
#include "game/routes.h"
#include "game/rules.h"
#include "util/log.h"

namespace xxs {

namespace {

// Checks everything before taking anything, so a refused request costs no pills and leaves level
// and jy as they were.
void on_dujie_send(Request& r) {
  if (!r.own_fields_are(1)) return;
  const auto pills = r.number(1);
  if (!pills) return;
  PlayerData& d = r.data();
  if (*pills < 0 || *pills > rules::kTribulationMaxPills) {
    r.notice("渡劫丹数量不正确");
    return;
  }
  if (!rules::is_tribulation_level(d.level) || d.level >= rules::kMaxLevel || !rules::at_cap(d)) {
    r.notice("修为未满,无需渡劫");
    return;
  }
  if (held(d, rules::kTribulationPillWid, 0) < *pills) {
    r.notice("渡劫丹不足");
    return;
  }
  // The pills are spent whatever the outcome, together with the attempt they buy.
  take_item(r.game, r.player, rules::kTribulationPillWid, 0, *pills, r.out);
  // Worked out before a pass raises the level. With a chance of 30, rolls 1 to 30 pass and 31 to
  // 100 fail.
  const std::int32_t chance = rules::tribulation_chance(d.level, *pills);
  const bool passed = r.game.roll(1, 100) <= chance;
  const std::int32_t before = d.level;
  if (passed) {
    d.jy = 0;
    ++d.level;
    r.player.bottleneck_told = false;
  } else {
    // The level stays; a loss larger than the jy held leaves 0, not a negative amount.
    d.jy = std::max<std::int64_t>(0, d.jy - rules::tribulation_loss(d.level));
  }
  r.game.mark_dirty(r.player, kDirtyCore);
  LOG_DEBUG("player ", d.id, ": tribulation at ", before, " with ", *pills, " pills (", chance,
            "%) ", passed ? "passed" : "failed");
  // Carries the state after the attempt: on a pass jy is 0 and the level is the new one.
  r.reply((Msg("dujie_send") << (passed ? 1 : 0) << d.jy << d.level).s);
  if (passed) r.reply((Msg("jingjie") << d.level).s);
}

}  // namespace

void register_tribulation(Routes& r) {
  r.add("dujie_send", on_dujie_send);
}

}  // namespace xxs

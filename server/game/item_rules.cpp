/*
 * Looks up prices and skill tiers in the client's catalogues, which the first lookup loads, and
 * computes roll ranges from the attribute and level alone.
 */
#include "game/item_rules.h"

#include <mutex>

#include "data/globle.h"

namespace xxs::rules {

namespace {
// The client's catalogues, filled once in this process.
void load_catalogues() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (globle::wupin_gouzao_sz.empty()) globle::chushihua_wupin();
    if (globle::jineng_gouzao_sz.empty()) globle::chushihua_jineng();
  });
}
}  // namespace

std::int32_t item_price(std::int32_t wid) {
  load_catalogues();
  // The sign is tested first, as a negative wid would turn into a huge index when cast.
  if (wid < 0 || static_cast<std::size_t>(wid) >= globle::wupin_gouzao_sz.size()) return 0;
  return globle::wupin_gouzao_sz[static_cast<std::size_t>(wid)].jiage;
}

std::int32_t skill_max_tier(std::int32_t jid) {
  load_catalogues();
  if (jid < 0 || static_cast<std::size_t>(jid) >= globle::jineng_gouzao_sz.size()) return 0;
  return globle::jineng_gouzao_sz[static_cast<std::size_t>(jid)].maxJie;
}

Range piece_roll_range(int a, std::int32_t level) {
  const std::int32_t l = level < 0 ? 0 : level;
  // Integer division raises the first two groups every third level. At level 17 the ranges are 0
  // to 10, 0 to 8 and 1 to 22.
  switch (a) {
    case kSudu:
      return {0, 5 + l / 3};
    case kXixue:
    case kShuangbei:
    case kSibei:
      return {0, 3 + l / 3};
    default:  // health, attack, defence, spell damage, spell defence
      return {1, 5 + l};
  }
}

}  // namespace xxs::rules

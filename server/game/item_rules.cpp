/*
 * Looks up sale prices and top skill tiers in the catalogues, giving 0 for an index outside them,
 * and computes attribute roll ranges.
 */
#include "game/item_rules.h"

#include "gamedata/catalogue.h"

namespace xxs::rules {

std::int32_t item_price(std::int32_t wid) {
  const auto& items = gamedata::items();
  if (wid < 0 || static_cast<std::size_t>(wid) >= items.size()) return 0;
  return items[static_cast<std::size_t>(wid)].jiage;
}

std::int32_t skill_max_tier(std::int32_t jid) {
  const auto& skills = gamedata::skills();
  if (jid < 0 || static_cast<std::size_t>(jid) >= skills.size()) return 0;
  return skills[static_cast<std::size_t>(jid)].maxJie;
}

// A negative level counts as 0 and l / 3 rounds down: level 7 gives 0 to 7 for kSudu, 0 to 5 for
// kXixue and 1 to 12 by default.
Range piece_roll_range(int a, std::int32_t level) {
  const std::int32_t l = level < 0 ? 0 : level;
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

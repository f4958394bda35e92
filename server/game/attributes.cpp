#include "game/attributes.h"

#include <algorithm>

namespace xxs {

namespace {
constexpr std::int32_t kStyleStaff = 0;
constexpr std::int32_t kStyleArmour = 15;
}  // namespace

Attributes attributes_of(const PlayerData& p) {
  const std::int64_t l = std::clamp<std::int32_t>(p.level, 1, 180);
  Attributes a;
  a.hp = 200 + 50 * l;
  a.attack = 20 + 6 * l;
  a.defence = 10 + 3 * l;
  a.spell = 20 + 6 * l;
  a.spell_defence = 10 + 3 * l;
  a.rage = 0;
  a.lifesteal = 0;
  a.double_strike = 5;
  a.triple_strike = 2;
  a.speed = static_cast<std::int32_t>(100 + l);
  for (const EquipmentPiece& e : p.equipment) {
    if (e.shiyong != 1) continue;
    // The base value the detail panel shows for the kind, times reincarnation level + 1.
    const std::int64_t tier = std::clamp<std::int32_t>(e.level, 0, 17);
    const std::int64_t m = std::clamp<std::int32_t>(e.zs, 0, 1000) + 1;
    if (e.style == kStyleStaff) {
      a.spell += (tier * 10 + 10) * m;
    } else if (e.style == kStyleArmour) {
      a.defence += (tier * 5 + 5) * m;
      a.spell_defence += (tier * 5 + 5) * m;
    } else {
      a.attack += (tier * 10 + 10) * m;
    }
  }
  return a;
}

}  // namespace xxs

#include "game/attributes.h"

#include <algorithm>

#include "game/rules.h"

namespace xxs {

Attributes realm_attributes(std::int32_t level) {
  const std::int64_t l = std::clamp<std::int32_t>(level, 1, 180);
  Attributes a;
  a.hp = 200 + 60 * l;
  a.atk = 20 + 6 * l;
  a.def = 10 + 3 * l;
  a.mat = 20 + 6 * l;
  a.mdf = 10 + 3 * l;
  return a;
}

std::int64_t piece_base_value(const EquipmentPiece& e) {
  const std::int64_t l = std::max(0, e.level);
  if (e.style == kStyleStaff) return l * 10 + 10;
  if (e.style == kStyleArmour) return l * 5 + 5;
  return l * 10 + 10;
}

Attributes attributes_of(const PlayerData& p) {
  Attributes a = realm_attributes(p.level);
  // Percent bonuses of each attribute, added up over the sources.
  std::int64_t hp_pct = 0, atk_pct = 0, def_pct = 0, mat_pct = 0, mdf_pct = 0;
  for (const auto& e : p.equipment) {
    if (e.shiyong == 0) continue;
    const std::int64_t base = piece_base_value(e);
    if (e.style == kStyleStaff) {
      a.mat += base;
    } else if (e.style == kStyleArmour) {
      a.def += base;
      a.mdf += base;
    } else {
      a.atk += base;
    }
    // The reincarnation level multiplies the five main percentages, as the detail panel shows.
    const std::int64_t m = static_cast<std::int64_t>(std::max(0, e.zs)) + 1;
    hp_pct += e.attr[kHp] * m;
    atk_pct += e.attr[kAtk] * m;
    def_pct += e.attr[kDef] * m;
    mat_pct += e.attr[kMat] * m;
    mdf_pct += e.attr[kMdf] * m;
    a.rage += e.attr[kSudu];
    a.xixue += e.attr[kXixue];
    a.shuangbei += e.attr[kShuangbei];
    a.sibei += e.attr[kSibei];
  }
  for (const auto& s : p.skins) {
    if (s.shiyong == 0) continue;
    hp_pct += s.bonus(0);
    atk_pct += s.bonus(1);
    def_pct += s.bonus(2);
    mat_pct += s.bonus(3);
    mdf_pct += s.bonus(4);
    break;  // one skin is worn at a time
  }
  // Passive reincarnation skills: 1 % per level (青囊 health, 蛮击 attack, 法击 spell power,
  // 双防 both defences).
  for (const auto& k : p.skills) {
    const std::int64_t l = std::max(0, k.level);
    switch (k.jid) {
      case 7:
        hp_pct += l;
        break;
      case 8:
        atk_pct += l;
        break;
      case 9:
        mat_pct += l;
        break;
      case 10:
        def_pct += l;
        mdf_pct += l;
        break;
      default:
        break;
    }
  }
  // The worn treasure: each class adds tier x level x 0.2 % to its primary attribute (洞察 spell
  // power, 身法 spell defence, 气劲 defence and health, 力道 attack), kept in tenths of a percent.
  std::int64_t t_mat = 0, t_mdf = 0, t_def = 0, t_hp = 0, t_atk = 0;
  for (const auto& t : p.treasures) {
    if (t.shiyong == 0) continue;
    auto share = [&t](std::size_t k) {
      return std::int64_t{std::max(0, t.tier[k])} * std::max(0, t.class_level[k]) * 2;
    };
    t_mat = share(0);
    t_mdf = share(1);
    t_def = share(2);
    t_hp = share(2);
    t_atk = share(3);
    break;  // one treasure is worn at a time
  }
  a.hp = a.hp * (1000 + t_hp) / 1000;
  a.atk = a.atk * (1000 + t_atk) / 1000;
  a.def = a.def * (1000 + t_def) / 1000;
  a.mat = a.mat * (1000 + t_mat) / 1000;
  a.mdf = a.mdf * (1000 + t_mdf) / 1000;
  // Spirit roots add to the same percentages, in per mille: 金 health, 水 both defences, 火
  // attack, 土 spell power.
  auto root = [&p](std::int32_t k) {
    return std::int64_t{std::max(0, p.linggen[static_cast<std::size_t>(k)])} *
           rules::kRootPermillePerPoint;
  };
  a.hp = a.hp * (1000 + hp_pct * 10 + root(rules::kRootHealth)) / 1000;
  a.atk = a.atk * (1000 + atk_pct * 10 + root(rules::kRootFire)) / 1000;
  a.def = a.def * (1000 + def_pct * 10 + root(rules::kRootWater)) / 1000;
  a.mat = a.mat * (1000 + mat_pct * 10 + root(rules::kRootEarth)) / 1000;
  a.mdf = a.mdf * (1000 + mdf_pct * 10 + root(rules::kRootWater)) / 1000;
  return a;
}

}  // namespace xxs

// A player's fighting attributes, from the realm level and what the player wears.
#pragma once

#include <cstdint>

#include "game/player.h"

namespace xxs {

struct Attributes {
  std::int64_t hp = 0;             // 血量
  std::int64_t attack = 0;         // 攻击, physical
  std::int64_t defence = 0;        // 防御, against physical damage
  std::int64_t spell = 0;          // 法伤 / 法强
  std::int64_t spell_defence = 0;  // 法防
  std::int32_t rage = 0;           // 怒气: rage at the start of a battle, 0 to 100
  std::int32_t lifesteal = 0;      // 吸血, percent of the damage dealt
  std::int32_t double_strike = 0;  // 双倍, percent chance of a critical (double) hit
  std::int32_t triple_strike = 0;  // 三倍, percent chance of a triple hit
  std::int32_t speed = 0;          // who acts first in a round
};

// Realm base plus the worn equipment's base values (times the piece's reincarnation level
// + 1). docs/server-rules.md lists the numbers.
Attributes attributes_of(const PlayerData& p);

}  // namespace xxs

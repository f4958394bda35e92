// A player's fighting attributes: what the realm, the worn pieces, the worn skin, the
// passive reincarnation skills and the spirit roots give together. The battle rules and the
// attribute panel both read them from here.
#pragma once

#include <cstdint>

#include "game/player.h"

namespace xxs {

struct Attributes {
  std::int64_t hp = 0;         // health
  std::int64_t atk = 0;        // physical attack
  std::int64_t def = 0;        // defence
  std::int64_t mat = 0;        // spell power
  std::int64_t mdf = 0;        // spell defence
  std::int32_t rage = 0;       // rage bonus of the pieces
  std::int32_t xixue = 0;      // life steal, percent
  std::int32_t shuangbei = 0;  // chance of a double strike, percent
  std::int32_t sibei = 0;      // chance of a triple strike, percent
};

// The realm's base values at a level (1 to 180).
Attributes realm_attributes(std::int32_t level);

// The flat value a piece adds before percentages: a staff spell power, a sword attack, armour
// both defences (the base line of the detail panel).
std::int64_t piece_base_value(const EquipmentPiece& e);

Attributes attributes_of(const PlayerData& p);

}  // namespace xxs

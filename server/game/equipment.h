// Equipment pieces: forging, details, locks, reforging, wearing, selling, the reincarnation
// forge.
#pragma once

#include <cstdint>
#include <string>

#include "game/player.h"

namespace xxs {

// The protocol's record of a piece in the lists: id [ level [ suo [ style [ shiyong [ zs.
std::string piece_record(const EquipmentPiece& e);
// The details record of "wuqi_xianqing": the 16 values, the locks joined by ']'.
std::string piece_details(const EquipmentPiece& e);

}  // namespace xxs

// Owned skills and reincarnation skill points.
#pragma once

#include <cstdint>

#include "game/session.h"

namespace xxs {

// Gives the player reincarnation skill points (the reincarnation itself calls this).
void grant_zs_points(Game& g, Game::Player& p, std::int32_t points);

}  // namespace xxs

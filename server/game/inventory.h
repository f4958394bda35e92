// Items the player holds: the bag and the full lists the login chain sends.
#pragma once

#include <cstdint>
#include <vector>

#include "game/session.h"

namespace xxs {

void send_inventory(const Game::Player& p, std::vector<Outbound>& out);
void send_equipment(const Game::Player& p, std::vector<Outbound>& out);
void send_skills(const Game::Player& p, std::vector<Outbound>& out);
void send_skins(const Game::Player& p, std::vector<Outbound>& out);

// Adds `amount` of item `wid` at `level`, to the matching stack or as a new one, and tells the
// client ("wupin_add2" or "wupin_add"). Nothing for an amount of 0 or less.
void add_item(Game& g, Game::Player& p, std::int32_t wid, std::int32_t level, std::int32_t amount,
              std::vector<Outbound>& out);

// How many of item `wid` at `level` the player holds (its stack; there is one per kind and
// level, as the client counts only the first).
std::int64_t held(const PlayerData& p, std::int32_t wid, std::int32_t level);

// Takes `amount` (at most what is held) of item `wid` at `level` and tells the client the new
// count ("wupin_jian", which drops an emptied stack). Nothing for an amount of 0 or less.
void take_item(Game& g, Game::Player& p, std::int32_t wid, std::int32_t level, std::int64_t amount,
               std::vector<Outbound>& out);

}  // namespace xxs

// Cultivation cycles, offline gains and the main quest.
#pragma once

#include <cstdint>
#include <vector>

#include "game/session.h"

namespace xxs {

// Adds cultivation, sending "jingjie" on a level-up and the bottleneck notice once. `progress`:
// a cultivation cycle, whose replies need not wait for the commit unless the level changed.
void cultivate(Game& g, Game::Player& p, std::int64_t gain, std::vector<Outbound>& out,
               bool progress = false);
// Tells the player once (the quest with its full progress and a notice) that the current
// step's condition holds; its reward waits for "renwu_lingqu".
void check_quests(Game& g, Game::Player& p, std::vector<Outbound>& out);
void send_quest(const Game::Player& p, std::vector<Outbound>& out);

}  // namespace xxs

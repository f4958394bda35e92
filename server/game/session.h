// The live state behind a session, shared by the domain units of the game: a player as the game
// holds it (stored data plus what only lives while the server runs) and a connection.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>

#include "game/game.h"
#include "game/message.h"

namespace xxs {

struct Game::Player {
  PlayerData data;
  std::string id_text;
  unsigned dirty = 0;
  bool queued = false;
  std::uint64_t change_batch = 0;  // the save batch that holds this player's latest change
  ConnId conn = 0;  // the connection holding this player's session, 0 when offline
  std::int64_t last_cycle_ms = std::numeric_limits<std::int64_t>::min();
  TokenBucket chat;
  bool bottleneck_told = false;
  // Battle messages not yet due, oldest first (Unix ms).
  struct Due {
    std::int64_t at_ms = 0;
    std::string text;
  };
  std::deque<Due> battle_out;
  bool sending = false;  // listed in Game::sending_
  // The battle being sent, shared with the other watchers of a shared battle.
  std::shared_ptr<LiveBattle> battle;
  // Where the ranking indexes hold this player (game/social.h).
  bool ranked = false;
  std::int32_t ranked_level = 0;
  std::int64_t ranked_jy = 0;
  std::int64_t ranked_points = 0;
  std::int64_t counted_cycles = -1;  // cultivation cycles already counted as sect contribution
  std::int32_t quest_told = -1;      // the quest step the player was told is ready to claim
};

struct Game::Conn {
  ConnId id = 0;
  std::string address;       // key of the per-address limits; empty when exempt
  Player* player = nullptr;  // set while the connection holds a session
  std::string credential;
  std::size_t session_index = 0;  // position in session_conns_
  std::int64_t offline_ms = -1;   // absence measured at "login", until "lixian" takes it
  TokenBucket requests;
  std::uint64_t rejected = 0;
  std::uint64_t flooded = 0;
};

}  // namespace xxs

// State the social domains share across players: the recent chat, the ranking indexes and the
// sects. Built from the stored players when the game starts; one thread, no locks.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/session.h"

namespace xxs {

struct SocialState {
  // The last chat messages as sent ("chat|name|text|level"), oldest first.
  std::deque<std::string> chat_history;

  // Rankings, kept sorted as players change: best first.
  struct RealmKey {
    std::int32_t level;
    std::int64_t jy;
    std::int64_t id;
    bool operator<(const RealmKey& o) const {
      if (level != o.level) return level > o.level;
      if (jy != o.jy) return jy > o.jy;
      return id < o.id;
    }
  };
  struct PointsKey {
    std::int64_t points;
    std::int32_t level;
    std::int64_t id;
    bool operator<(const PointsKey& o) const {
      if (points != o.points) return points > o.points;
      if (level != o.level) return level > o.level;
      return id < o.id;
    }
  };
  std::set<RealmKey> by_realm;
  std::set<PointsKey> by_points;

  struct Sect {
    std::int64_t id = 0;
    std::string name;
    std::int64_t leader = 0;
    std::int32_t boss_level = 1;
    std::vector<Game::Player*> members;  // in the order they joined; the leader is among them
  };
  std::map<std::int64_t, Sect> sects;  // by id; the sect list shows the oldest first
  std::unordered_map<std::string, std::int64_t> sect_by_name;
  std::int64_t next_sect_id = 1;

  // Demon-boss rooms: at most two members, the owner first. They live while the server runs.
  struct BossRoom {
    std::int64_t id = 0;
    std::int32_t level = 0;
    std::vector<Game::Player*> members;
  };
  std::map<std::int64_t, BossRoom> boss_rooms;  // by id; the room list shows the oldest first
  std::unordered_map<std::int64_t, std::int64_t> boss_room_of;  // player id -> room id
  std::int64_t next_boss_room = 1;
};

// Builds the indexes and the sects from the players as loaded (the game's constructor).
void social_init(Game& g);
// Keeps the indexes in step with a player who changed, and mails the realms newly reached.
void social_player_changed(Game& g, Game::Player& p);
// The day number of a time, for daily limits: days turn at midnight UTC+8.
std::int32_t social_day(std::int64_t now_ms);
// Adds a mail to the player's box (kept to the box's size: the oldest goes first).
void send_mail(Game& g, Game::Player& p, std::string text, std::int32_t wid, std::int32_t level,
               std::int32_t amount);
// The recent chat, sent once the login chain is done (after the offline summary).
void send_chat_history(Game& g, const Game::Player& p, std::vector<Outbound>& out);
// The sect of a player, or nullptr.
SocialState::Sect* sect_of(Game& g, const Game::Player& p);

}  // namespace xxs

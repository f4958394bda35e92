// The operator's commands on the game (they arrive over the admin socket, server/ops/admin.h),
// and the bans and mutes they leave on players. Runs on the game's strand like every request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"

namespace xxs {

struct AdminResult {
  bool ok = false;
  std::string text;
  std::vector<ConnId> close;  // connections the network side closes after sending `out`
};

// list | show ID | kick ID | ban ID [--until TIME] | unban ID | mute ID MINUTES |
// broadcast TEXT. TIME is UTC: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]Z.
AdminResult run_admin_command(Game& game, const std::vector<std::string>& args,
                              std::vector<Outbound>& out);

// The notice that refuses a banned player's login; empty when not banned at `now_ms`.
std::string ban_notice(const PlayerData& p, std::int64_t now_ms);
// The notice that refuses a muted player's chat; empty when not muted.
std::string mute_notice(const PlayerData& p, std::int64_t now_ms);

// UTC text to Unix ms; false when malformed.
bool parse_utc_time(const std::string& text, std::int64_t& ms);

}  // namespace xxs

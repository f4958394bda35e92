// The game logic of the reference server, free of sockets: requests and a clock in, outbound
// messages out. One thread calls it; nothing here locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/clock.h"
#include "game/limits.h"
#include "game/player.h"

namespace xxs {

using ConnId = std::uint64_t;
// Outbound::to for a message to every connection that holds a session (chat).
inline constexpr ConnId kBroadcast = 0;

// One message to send: its text without the ending ';'. A broadcast goes to every session
// except the connection `except` (0: none), which gets its own copy directly.
struct Outbound {
  ConnId to = 0;
  std::string text;
  ConnId except = 0;
};

class Routes;
struct SocialState;

struct GameOptions {
  // Test and benchmark setting: no cultivation pace check and a looser flood guard.
  bool fast = false;
  // Makes a session credential; defaults to 128 bits from the kernel's secure source.
  std::function<std::string()> make_credential;
  // Seed of the game's rolls (equipment, skins, devouring); tests fix it. Without one the seed
  // comes from the kernel's secure source.
  std::optional<std::uint64_t> seed;
  // Tests only: the secret realm's first floors are fought against feeble guards and every
  // later floor against overwhelming ones, so that a test climbs and then loses for certain.
  bool test_battles = false;
  // Seeds battles; defaults to a draw from the game's random source.
  std::function<std::uint64_t()> make_seed;
  // The stored form of an account identifier, which players are found by (the server passes
  // its store's keyed hash); defaults to a keyed hash with a secret of this game only.
  std::function<std::string(std::string_view)> account_key;
  // Told each login's outcome: "ok", "new" (an account made) or why it was refused (the
  // operator's metrics).
  std::function<void(std::string_view outcome)> on_login;
};

namespace battle {
struct Setup;
struct Result;
}  // namespace battle

// What a feature makes of a battle's outcome before anything of it is sent: it pays what the
// battle gives (in the same step as the fight, so the two cannot part) and may write the
// result lines and messages to follow the result.
struct BattleEnd {
  std::string line1, line2;        // empty: the battle's own line
  std::vector<std::string> after;  // sent one step apart right after "ss_js"
};
using OnBattleEnd = std::function<void(const battle::Result&, BattleEnd&)>;

class Game {
 public:
  Game(const Clock& clock, GameOptions options, std::vector<PlayerData> players = {});
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // `address` names the peer's address for the per-address limits; empty: not limited.
  void on_connect(ConnId conn, std::string address = {});
  // Ends the connection's session, if any; the player goes offline.
  void on_disconnect(ConnId conn);
  // Handles one message text (without ';', already checked to be valid UTF-8).
  void on_message(ConnId conn, std::string_view text, std::vector<Outbound>& out);
  // Marks every online player as seen now (before the last save at shutdown).
  void on_shutdown();

  // Hands over the battle messages that are due by now (see start_battle).
  void tick(std::vector<Outbound>& out);
  // When the next battle message is due (Unix ms), if any waits.
  std::optional<std::int64_t> next_due_ms() const;

  // The players changed since the last call, as snapshots, with the parts that changed; with
  // `changes_only`, only those with a change other than progress (mark_dirty), so that a
  // commit others wait for stays small. Each non-empty answer is the next save batch: 1, 2 ...
  std::vector<PlayerSave> take_dirty(bool changes_only = false);
  // How many changes were marked so far: a handler that moved it changed stored state.
  std::uint64_t changes() const { return changes_; }
  // The batch that the next non-empty take_dirty() returns.
  std::uint64_t next_batch() const { return batches_taken_ + 1; }
  // The batch holding the latest change of the player on this connection; 0 when none is
  // known (no session, or nothing changed since it started).
  std::uint64_t change_batch(ConnId conn) const;

  // Calls f(ConnId) for each connection that holds a session.
  template <typename F>
  void for_each_session(F&& f) const {
    for (const ConnId c : session_conns_) f(c);
  }
  std::size_t session_count() const { return session_conns_.size(); }
  bool has_session(ConnId conn) const;
  std::size_t connection_count() const { return conns_.size(); }
  std::size_t player_count() const { return players_.size(); }
  // Battles whose messages are still being sent.
  std::size_t battles_in_flight() const { return sending_.size(); }
  // Every request keyword the game answers, the logins included.
  std::vector<std::string> keywords() const;

  // Inspection for tests and the operator.
  struct SessionView {
    std::string credential;
    std::int64_t player_id = 0;
  };
  std::optional<SessionView> session(ConnId conn) const;
  const PlayerData* find_player(std::int64_t id) const;
  // By the identifier a login sends (not its stored key).
  const PlayerData* find_player_by_tapid(std::string_view tapid) const;

  // --- For the domain units of the game (server/game/*.cpp); see session.h and routes.h.
  struct Player;
  struct Conn;
  struct LiveBattle;
  const Clock& clock() const { return clock_; }
  const GameOptions& options() const { return options_; }
  void mark_dirty(Player& p, unsigned parts);
  // Cultivation progress: saved like any change, but its replies do not wait for the commit
  // (a kill may cost the last second of cycles; see docs/server-rules.md).
  void mark_progress(Player& p, unsigned parts);
  // Ignores a request, logging why (the first few in full, then sparingly).
  void reject(Conn& c, std::string_view keyword, std::string_view reason);
  Player* find_by_name(std::string_view name);
  // A uniformly random integer in [lo, hi] from the game's random source.
  std::int32_t roll(std::int32_t lo, std::int32_t hi);
  Player* find_live_player(std::int64_t id);
  // Gives the player a new name; the caller checked that it is free.
  void set_name(Player& p, std::string name);
  // Fights a battle for the player and queues its messages, each due at its time from now;
  // those due at once go to `out`. False (nothing sent) while an earlier battle of the player
  // is still being sent. Returns the seed used in `seed_out` when given. `on_end`, when given,
  // sees the outcome first (see BattleEnd).
  bool start_battle(Player& p, const battle::Setup& setup, std::vector<Outbound>& out,
                    std::uint64_t* seed_out = nullptr, const OnBattleEnd& on_end = {});
  bool battle_in_progress(const Player& p) const;
  // What a battle-giving feature does the moment a battle's result is known, before any of its
  // messages leave: pays the result (so that payment and result are one change) and may
  // rewrite the two result lines. Messages it adds to `with_result` go to their watcher
  // together with the result, not before.
  using BattleSettle = std::function<void(const battle::Result& result, std::string& line1,
                                          std::string& line2, std::vector<Outbound>& with_result)>;
  // Fights one battle that every player in `watchers` sees in full (a party, or one player):
  // the same messages, at the same times; watcher i fights as fighter i of side 0. False, and
  // nothing fought, when a watcher is offline or still watching an earlier battle.
  bool start_shared_battle(const std::vector<Player*>& watchers, const battle::Setup& setup,
                           std::vector<Outbound>& out, const BattleSettle& settle);
  // The player casts skill `jid` at their next turn not yet sent in the battle they watch: the
  // rest of that battle is fought again with the cast and replaces what was still queued. An
  // empty answer when taken, else the notice that says why not (nothing changed).
  std::string_view cast_skill(Player& p, std::int32_t jid);
  // Chat history, rankings and sects (game/social.h).
  SocialState& social() { return *social_; }
  // Calls f(Player&) for every player, online or not.
  template <typename F>
  void for_each_player(F&& f) {
    for (auto& [id, p] : players_) f(*p);
  }

 private:
  using Fields = std::vector<std::string_view>;

  void handle_login(Conn& c, const Fields& f, bool reconnect, std::vector<Outbound>& out);
  void told_login(std::string_view outcome) const;
  void end_session(Conn& c);
  Player& create_player(std::string key);
  void follow_clock(std::int64_t now);
  // Queues the watchers' messages of `b` from message `from` on, each due at base + its time.
  void queue_battle(LiveBattle& b, std::size_t from, std::int64_t base, std::vector<Outbound>* out);

  const Clock& clock_;
  GameOptions options_;
  std::unordered_map<ConnId, std::unique_ptr<Conn>> conns_;
  std::unordered_map<std::int64_t, std::unique_ptr<Player>> players_;
  std::unordered_map<std::string, Player*> by_tapid_;
  std::unordered_map<std::string, Player*> by_name_;
  std::vector<ConnId> session_conns_;
  std::vector<Player*> dirty_;    // marked since the last take of all (a player may repeat)
  std::vector<Player*> changed_;  // marked with mark_dirty since the last take
  std::uint64_t changes_ = 0;
  std::uint64_t batches_taken_ = 0;
  std::vector<Player*> sending_;      // players whose battle messages are still queued
  // next_due_ms() as last walked; forgotten whenever a battle queue changes.
  mutable std::optional<std::int64_t> due_;
  mutable bool due_known_ = false;
  std::int64_t battle_clock_ms_ = 0;  // the clock at the last look, to notice a step back
  std::int64_t next_player_id_ = 1;
  std::unique_ptr<Routes> routes_;
  AddressLimits limits_;
  std::mt19937_64 rng_;
  std::unique_ptr<SocialState> social_;
};

}  // namespace xxs

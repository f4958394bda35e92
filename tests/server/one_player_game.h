// A game in fast mode with one logged-in player and the helpers most rule tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/clock.h"
#include "game/game.h"
#include "server_test_util.h"

namespace xxs::test {

class OnePlayerGame : public ::testing::Test {
 public:  // case tables set the player up through these
  explicit OnePlayerGame(std::uint64_t seed) : seed_(seed) {}
  // The game's clock starts at `start_ms`.
  OnePlayerGame(std::uint64_t seed, std::int64_t start_ms) : clock(start_ms), seed_(seed) {}

  void SetUp() override { start(true); }
  // A new game (with `players` in its store) and the player "12345678" logged in on `conn`.
  void start(bool fast, std::vector<PlayerData> players = {}) {
    GameOptions o;
    o.fast = fast;
    o.seed = seed_;
    o.make_seed = make_seed;
    game = std::make_unique<Game>(clock, std::move(o), std::move(players));
    login(conn, "12345678", password, id);
  }
  // Connects `c` and logs `tapid` in on it; `pw` and `pid` get the credential and the id.
  ConnId login(ConnId c, const std::string& tapid, std::string& pw, std::string& pid) {
    game->on_connect(c);
    last.clear();
    game->on_message(c, "login|" + tapid + "|1.2", last);
    const auto f = fields_of(last.at(0).text);
    pw = f[1];
    pid = f[4];
    return c;
  }

  Game::Player& player() { return *game->find_live_player(std::stoll(id)); }
  PlayerData& data() { return player().data; }
  // Sends a request with the player's credential; returns the texts of every reply.
  std::vector<std::string> req(const std::string& kw_and_fields) {
    last.clear();
    game->on_message(conn, kw_and_fields + "|" + password + "|" + id, last);
    std::vector<std::string> out;
    for (const auto& o : last) out.push_back(o.text);
    return out;
  }
  // The first reply with this keyword, or "".
  static std::string reply(const std::vector<std::string>& out, const std::string& kw) {
    for (const auto& s : out)
      if (s == kw || s.rfind(kw + "|", 0) == 0) return s;
    return "";
  }
  // Sets the player's stack of (wid, level) to `n`, adding it when missing.
  void give(std::int32_t wid, std::int32_t n, std::int32_t level = 0) {
    for (auto& s : data().items)
      if (s.wid == wid && s.level == level) {
        s.count = n;
        return;
      }
    data().items.push_back({data().next_item_id++, wid, n, level});
  }
  std::int64_t count(std::int32_t wid, std::int32_t level = 0) {
    for (const auto& s : data().items)
      if (s.wid == wid && s.level == level) return s.count;
    return 0;
  }

  ManualClock clock;
  std::function<std::uint64_t()> make_seed;  // battle seeds; unset: drawn by the game
  std::unique_ptr<Game> game;
  std::vector<Outbound> last;
  ConnId conn = 1;
  std::string password, id;

 private:
  std::uint64_t seed_;
};

}  // namespace xxs::test

// A game in fast mode that several players log in to, each on a connection of their own, and
// the helpers the tests of players meeting one another share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/clock.h"
#include "game/game.h"
#include "server_test_util.h"
#include "util/account_key.h"

namespace xxs::test {

// One logged-in player: the connection, the session credential and the player's id.
struct Who {
  ConnId conn = 0;
  std::string password;
  std::string id;
};

class MultiPlayerGame : public ::testing::Test {
 protected:
  MultiPlayerGame() {
    options.fast = true;
    // One secret for every game the test makes, so players are found again after a restart.
    options.account_key = [this](std::string_view id) { return key.of(id); };
  }

  // A new game with `players` in its store, made with `options`.
  void make(std::vector<PlayerData> players = {}) {
    GameOptions o = options;
    game = std::make_unique<Game>(clock, std::move(o), std::move(players));
  }

  // Everything one message makes the game send, to whom.
  std::vector<Outbound> send_all(ConnId conn, const std::string& text) {
    std::vector<Outbound> out;
    game->on_message(conn, text, out);
    return out;
  }
  // The texts of `out` for `conn`; with `broadcasts`, also what went to everyone but `conn`.
  std::vector<std::string> to(const std::vector<Outbound>& out, ConnId conn) const {
    std::vector<std::string> mine;
    for (const auto& o : out)
      if (o.to == conn || (broadcasts && o.to == kBroadcast && o.except != conn))
        mine.push_back(o.text);
    return mine;
  }
  std::vector<std::string> send(ConnId conn, const std::string& text) {
    return to(send_all(conn, text), conn);
  }

  // Connects a new connection and logs `tapid` in on it.
  Who login(const std::string& tapid) {
    Who w;
    w.conn = next_conn++;
    game->on_connect(w.conn);
    const auto f = fields_of(send(w.conn, "login|" + tapid + "|1.2").at(0));
    w.password = f.at(1);
    w.id = f.at(4);
    return w;
  }
  // A request with the player's credential.
  std::vector<Outbound> req_all(const Who& w, const std::string& kw_and_fields) {
    return send_all(w.conn, kw_and_fields + "|" + w.password + "|" + w.id);
  }
  std::vector<std::string> req(const Who& w, const std::string& kw_and_fields) {
    return to(req_all(w, kw_and_fields), w.conn);
  }

  PlayerData& data(const Who& w) {
    return const_cast<PlayerData&>(*game->find_player(std::stoll(w.id)));
  }
  static std::vector<std::string> keywords(const std::vector<std::string>& texts) {
    std::vector<std::string> k;
    for (const auto& t : texts) k.push_back(fields_of(t)[0]);
    return k;
  }

  ManualClock clock;
  GameOptions options;      // of the next make(); fast mode unless a test says otherwise
  AccountKey key = AccountKey::random();  // what options.account_key keys with
  bool broadcasts = false;  // whether a player's texts include what went to everyone else
  std::unique_ptr<Game> game;
  ConnId next_conn = 1;
};

}  // namespace xxs::test

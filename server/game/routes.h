// Requests after the session check: each domain unit of the game registers the keywords it
// answers. A keyword has one handler.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/session.h"
#include "util/text.h"

namespace xxs {

// One authenticated request: the fields (keyword first, credential and player id last), the
// session it came on and where its replies go.
struct Request {
  Game& game;
  Game::Conn& conn;
  Game::Player& player;
  const std::vector<std::string_view>& f;
  std::vector<Outbound>& out;

  PlayerData& data() { return player.data; }
  // The request's own fields, between the keyword and the credential.
  std::size_t own_fields() const { return f.size() - 3; }
  void reply(std::string text) { out.push_back({conn.id, std::move(text)}); }
  void notice(std::string_view text) { reply(xinxi(text)); }
  // Ignores the request, logging why (sparingly).
  void reject(std::string_view reason) { game.reject(conn, f[0], reason); }
  // True when the request has exactly `n` own fields; otherwise ignores it.
  bool own_fields_are(std::size_t n) {
    if (own_fields() == n) return true;
    reject("wrong number of fields");
    return false;
  }
  // Own field i (1-based) as a number; ignores the request when it is not one.
  std::optional<std::int32_t> number(std::size_t i) {
    auto v = parse_i32(f[i]);
    if (!v) reject("a field is not a number");
    return v;
  }
};

using RequestHandler = void (*)(Request&);

class Routes {
 public:
  // Throws std::logic_error when the keyword has a handler already.
  void add(std::string_view keyword, RequestHandler h);
  RequestHandler find(std::string_view keyword) const;
  std::vector<std::string> keywords() const;

 private:
  std::unordered_map<std::string, RequestHandler> table_;
};

// The domains; routes.cpp lists them.
void register_domains(Routes& r);
void register_account(Routes& r);
void register_cultivation(Routes& r);
void register_chat(Routes& r);
void register_inventory(Routes& r);
void register_equipment(Routes& r);
void register_skills(Routes& r);
void register_skins(Routes& r);
void register_tribulation(Routes& r);
void register_character(Routes& r);
void register_mail(Routes& r);
void register_sect(Routes& r);
void register_companion(Routes& r);
void register_crafting(Routes& r);
void register_treasures(Routes& r);
void register_roots(Routes& r);
void register_boss_arena(Routes& r);
void register_services(Routes& r);
void register_shop(Routes& r);
void register_adventure(Routes& r);

}  // namespace xxs

/*
 * Maps request keywords to handlers: register_domains has each domain fill the table through add,
 * and find then looks keywords up.
 */
#include "game/routes.h"

#include <stdexcept>

namespace xxs {

void Routes::add(std::string_view keyword, RequestHandler h) {
  // emplace keeps the first handler, so a second registration throws instead of replacing it.
  if (!table_.emplace(std::string(keyword), h).second)
    throw std::logic_error("request keyword registered twice: " + std::string(keyword));
}

// An unknown keyword gives nullptr, so test the result before calling it.
RequestHandler Routes::find(std::string_view keyword) const {
  auto it = table_.find(std::string(keyword));
  return it == table_.end() ? nullptr : it->second;
}

std::vector<std::string> Routes::keywords() const {
  std::vector<std::string> out;
  out.reserve(table_.size());
  for (const auto& [k, h] : table_) out.push_back(k);
  return out;
}

// A domain left out here has no handlers in the table; the order is free, as keywords cannot
// repeat.
void register_domains(Routes& r) {
  register_account(r);
  register_cultivation(r);
  register_chat(r);
  register_inventory(r);
  register_equipment(r);
  register_skills(r);
  register_skins(r);
  register_tribulation(r);
  register_character(r);
  register_mail(r);
  register_sect(r);
  register_companion(r);
  register_crafting(r);
  register_treasures(r);
  register_roots(r);
  register_boss_arena(r);
  register_services(r);
  register_shop(r);
  register_adventure(r);
}

}  // namespace xxs

#include "game/inventory.h"

#include <algorithm>
#include <limits>
#include <string>

#include "game/routes.h"

namespace xxs {

void send_inventory(const Game::Player& p, std::vector<Outbound>& out) {
  Msg m("getwupin");
  for (const auto& s : p.data.items) m << (Rec() << s.id << s.wid << s.count << s.level).s;
  out.push_back({p.conn, std::move(m.s)});
}

// The equipment, skill and skin lists end with a field that the client does not read; it
// carries the number of records.
void send_equipment(const Game::Player& p, std::vector<Outbound>& out) {
  Msg m("getwuqi");
  for (const auto& e : p.data.equipment)
    m << (Rec() << e.id << e.level << e.suo << e.style << e.shiyong << e.zs).s;
  m << p.data.equipment.size();
  out.push_back({p.conn, std::move(m.s)});
}

void send_skills(const Game::Player& p, std::vector<Outbound>& out) {
  Msg m("getjineng");
  for (const auto& s : p.data.skills) m << (Rec() << s.jid << s.level << s.jieduan << s.shiyong).s;
  m << p.data.skills.size();
  out.push_back({p.conn, std::move(m.s)});
}

void send_skins(const Game::Player& p, std::vector<Outbound>& out) {
  Msg m("getpifu");
  for (const auto& s : p.data.skins) m << (Rec() << s.id << s.pid << s.shiyong << s.pname).s;
  m << p.data.skins.size();
  out.push_back({p.conn, std::move(m.s)});
}

void add_item(Game& g, Game::Player& p, std::int32_t wid, std::int32_t level, std::int32_t amount,
              std::vector<Outbound>& out) {
  if (amount <= 0) return;
  for (auto& s : p.data.items) {
    if (s.wid == wid && s.level == level) {
      const std::int64_t n = std::min<std::int64_t>(std::numeric_limits<std::int32_t>::max(),
                                                    static_cast<std::int64_t>(s.count) + amount);
      const auto added = static_cast<std::int32_t>(n - s.count);
      s.count = static_cast<std::int32_t>(n);
      g.mark_dirty(p, kDirtyItems);
      out.push_back({p.conn, (Msg("wupin_add2") << wid << added << level).s});
      return;
    }
  }
  const ItemStack s{p.data.next_item_id++, wid, amount, level};
  p.data.items.push_back(s);
  g.mark_dirty(p, kDirtyItems | kDirtyCore);
  out.push_back({p.conn, (Msg("wupin_add") << (Rec() << s.id << wid << amount << level).s << 0).s});
}

void register_inventory(Routes& r) {
  r.add("getwuqi", [](Request& q) { send_equipment(q.player, q.out); });
  r.add("getjineng", [](Request& q) { send_skills(q.player, q.out); });
  r.add("getpifu", [](Request& q) { send_skins(q.player, q.out); });
}

}  // namespace xxs

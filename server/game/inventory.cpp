/*
 * Reads and changes the stacks, equipment, skills and skins in a player's data and queues the
 * matching client messages in the caller's output list. Stack changes pass through add_item and
 * take_item, which pair each change with a dirty mark and a message. The handlers for using and
 * selling look a stack up by id, make their checks first and change the bag last, so a refused
 * request costs nothing.
 */
#include "game/inventory.h"

#include <algorithm>
#include <limits>
#include <string>

#include "game/cultivation.h"
#include "game/equipment.h"
#include "game/item_rules.h"
#include "game/routes.h"
#include "game/rules.h"
#include "util/log.h"

namespace xxs {

// One record per stack, as id[wid[count[level; unlike the lists below, no closing record count.
void send_inventory(const Game::Player& p, std::vector<Outbound>& out) {
  Msg m("getwupin");
  for (const auto& s : p.data.items) m << (Rec() << s.id << s.wid << s.count << s.level).s;
  out.push_back({p.conn, std::move(m.s)});
}

// The equipment, skill and skin lists end with a field that the client does not read; it
// carries the number of records.
void send_equipment(const Game::Player& p, std::vector<Outbound>& out) {
  Msg m("getwuqi");
  for (const auto& e : p.data.equipment) m << piece_record(e);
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
      // The sum is made in 64 bits and capped at the 32-bit maximum. A stack of 2147483000 given
      // 1000 more stops at 2147483647, and the client is told 647, the amount really added.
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
  // The core part is marked too because taking an id advanced next_item_id.
  g.mark_dirty(p, kDirtyItems | kDirtyCore);
  out.push_back({p.conn, (Msg("wupin_add") << (Rec() << s.id << wid << amount << level).s << 0).s});
}

std::int64_t held(const PlayerData& p, std::int32_t wid, std::int32_t level) {
  for (const auto& s : p.items)
    if (s.wid == wid && s.level == level) return s.count;
  return 0;
}

// Erasing invalidates the iterator and any ItemStack pointer into the bag, so the loop returns at
// once and callers must not use such a pointer afterwards.
void take_item(Game& g, Game::Player& p, std::int32_t wid, std::int32_t level, std::int64_t amount,
               std::vector<Outbound>& out) {
  if (amount <= 0) return;
  auto& items = p.data.items;
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (it->wid != wid || it->level != level) continue;
    const auto left = static_cast<std::int32_t>(std::max<std::int64_t>(0, it->count - amount));
    if (left == 0)
      items.erase(it);
    else
      it->count = left;
    g.mark_dirty(p, kDirtyItems);
    out.push_back({p.conn, (Msg("wupin_jian") << wid << left << level).s});
    return;
  }
}

namespace {

// The pointer aims into the items vector and holds only until a stack is added or erased.
ItemStack* stack_by_id(PlayerData& p, std::int32_t id) {
  for (auto& s : p.items)
    if (s.id == id) return &s;
  return nullptr;
}

// "shiyong|stack|quantity": uses graded pills.
void on_use(Request& r) {
  if (!r.own_fields_are(2)) return;
  const auto id = r.number(1);
  // The second field is read only when the first parsed, so a set n means both are valid.
  const auto n = id ? r.number(2) : std::nullopt;
  if (!n) return;
  Game::Player& p = r.player;
  const ItemStack* s = stack_by_id(p.data, *id);
  if (s == nullptr) return r.notice("物品不存在");
  if (s->wid != rules::kGrowthPill && s->wid != rules::kQiPill) return r.notice("此物品不能使用");
  if (*n < 1) return r.notice("请选择使用数量");
  if (*n > s->count) return r.notice("物品数量不足");
  // Copied out because take_item may erase the stack that s points to.
  const std::int32_t wid = s->wid;
  const std::int32_t grade = std::clamp(s->level, 1, 100);  // 丹药评级
  // The stack's own level, not the clamped grade, must go to take_item, which matches it exactly:
  // a level 0 pill acts as grade 1 but lies in the level 0 stack.
  const std::int32_t level = s->level;
  if (wid == rules::kGrowthPill) {
    if (rules::at_cap(p.data)) return r.notice("修为已达瓶颈,无法使用");
    const std::int64_t gain =
        static_cast<std::int64_t>(p.data.level) * rules::kGrowthPillPerLevel * grade * *n;
    const std::int32_t level_before = p.data.level;
    const std::int64_t jy_before = p.data.jy;
    take_item(r.game, p, wid, level, *n, r.out);
    cultivate(r.game, p, gain, r.out);
    // What was taken in: a bottleneck reached on the way keeps the rest out.
    std::int64_t taken = p.data.jy - jy_before;
    // Each level passed used up its need_jy, so that is added back. Going from 80 points through a
    // level needing 100 to 30 points in the next gives 30 - 80 + 100 = 50.
    for (std::int32_t l = level_before; l < p.data.level; ++l) taken += rules::need_jy(l);
    r.reply((Msg("xwdan") << p.data.jy << taken).s);
  } else {
    const std::int32_t pct = rules::kQiPillPercentPerGrade * grade;
    const std::int64_t now = r.game.clock().now_ms();
    if (rules::pill_bonus(p.data, now) > pct) return r.notice("已有更高品级的凝气效果");
    // Time still running is extended and an expired boost starts from now: with two hours left,
    // three pills give five hours. The whole remaining time then runs at the new pill's
    // percentage.
    const std::int64_t until =
        std::max(now, p.data.boost_until_ms) + rules::kQiPillMs * static_cast<std::int64_t>(*n);
    if (until - now > rules::kMaxBoostMs) return r.notice("凝气效果已达上限");
    take_item(r.game, p, wid, level, *n, r.out);
    p.data.boost_percent = pct;
    p.data.boost_until_ms = until;
    r.game.mark_dirty(p, kDirtyCore);
    r.reply((Msg("jsdan") << *n << grade).s);
  }
  LOG_DEBUG("player ", p.data.id, ": used ", *n, " of item ", wid);
}

// "wupin_chushou|stack|quantity": sells for the catalogue price.
void on_sell(Request& r) {
  if (!r.own_fields_are(2)) return;
  const auto id = r.number(1);
  const auto n = id ? r.number(2) : std::nullopt;
  if (!n) return;
  Game::Player& p = r.player;
  const ItemStack* s = stack_by_id(p.data, *id);
  if (s == nullptr) return r.notice("物品不存在");
  const std::int32_t price = rules::item_price(s->wid);
  if (price <= 0) return r.notice("此物品不能出售");
  if (*n < 1) return r.notice("请选择出售数量");
  if (*n > s->count) return r.notice("物品数量不足");
  const std::int64_t proceeds = static_cast<std::int64_t>(price) * *n;
  // Checked before anything is taken, since add_item would silently cut the stones at the 32-bit
  // maximum. It also makes the narrowing of proceeds below lossless.
  if (held(p.data, rules::kStones, 0) + proceeds > std::numeric_limits<std::int32_t>::max())
    return r.notice("灵石已达上限");
  take_item(r.game, p, s->wid, s->level, *n, r.out);
  add_item(r.game, p, rules::kStones, 0, static_cast<std::int32_t>(proceeds), r.out);
  r.notice("出售成功,获得灵石" + std::to_string(proceeds));
}

}  // namespace

// Binds the request keywords to their handlers; the three list requests only read the player and
// need no checks.
void register_inventory(Routes& r) {
  r.add("getwuqi", [](Request& q) { send_equipment(q.player, q.out); });
  r.add("getjineng", [](Request& q) { send_skills(q.player, q.out); });
  r.add("getpifu", [](Request& q) { send_skins(q.player, q.out); });
  r.add("shiyong", on_use);
  r.add("wupin_chushou", on_sell);
}

}  // namespace xxs

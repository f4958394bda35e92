// The demon-realm boss rooms and fight, and the arena. A room lives while the server runs and is
// not stored; the arena's daily count and the ranking points are.
#include "game/boss_arena.h"

#include <algorithm>
#include <limits>

#include "game/inventory.h"
#include "game/item_rules.h"
#include "game/routes.h"
#include "game/services.h"
#include "game/social.h"
#include "util/log.h"
#include "util/text.h"

namespace xxs {

namespace battle {

// The level is clamped first, so a number outside 0 to kBossLevelMax still gives a boss. The realm
// derived from it sets both attributes and speed, while bar and passives stay empty, so the boss
// has no skills to cast.
Fighter boss_of(std::int32_t boss_level) {
  const std::int32_t level = std::clamp(boss_level, 0, rules::kBossLevelMax);
  const std::int32_t realm = rules::boss_realm_level(level);
  Fighter f;
  f.name = "魔界Boss";
  f.pic = "mojie_boss";
  f.attr = realm_attributes(realm);
  // Only the hit points are multiplied, so the boss lasts longer without hitting harder. This has
  // to follow the assignment of realm_attributes, which overwrites the whole of attr.
  f.attr.hp *= rules::kBossHpFactor;
  f.attr.shuangbei = kBaseDoubleStrike;
  f.attr.sibei = kBaseTripleStrike;
  f.speed = 100 + realm;
  return f;
}

// Fallback for on_pipei_battle when arena_opponent returns nullptr. It is built from the
// challenger's level alone, so better equipment or skins do not make the guard stronger.
Fighter arena_guard(const PlayerData& challenger) {
  Fighter f;
  f.name = "竞技场守卫";
  f.pic = "guai_shouwei";
  const Attributes a = realm_attributes(challenger.level);
  // Multiplies before dividing so small values survive: at a share of 80, 55 becomes 4400 / 100 =
  // 44.
  const auto share = [](std::int64_t v) { return v * rules::kArenaGuardShare / 100; };
  f.attr.hp = share(a.hp);
  f.attr.atk = share(a.atk);
  f.attr.def = share(a.def);
  f.attr.mat = share(a.mat);
  f.attr.mdf = share(a.mdf);
  f.attr.shuangbei = kBaseDoubleStrike;
  f.attr.sibei = kBaseTripleStrike;
  // Level 1 gives speed 100 and level 180 or more gives 279. At level 50 the guard has 149, one
  // below the 100 + level stated for fighter_of, so the challenger acts first.
  f.speed = 100 + std::clamp(challenger.level, 1, 180) - 1;
  return f;
}

}  // namespace battle

namespace {

using Room = SocialState::BossRoom;

// The portrait number the room view shows ("juese0" + number): the worn skin's, else the
// portrait's, as in battle.
std::int32_t portrait_of(const PlayerData& p) {
  // The first skin marked as worn wins; the portrait is used only when no skin is.
  for (const Skin& s : p.skins)
    if (s.shiyong == 1) return s.pid;
  return p.touxiang + 1;
}

// Goes from player id to room id to room, and gives nullptr if either step finds nothing. The
// pointer refers into boss_rooms, so it must not be used once that room is erased.
Room* room_of(Game& g, const Game::Player& p) {
  SocialState& s = g.social();
  auto it = s.boss_room_of.find(p.data.id);
  if (it == s.boss_room_of.end()) return nullptr;
  auto r = s.boss_rooms.find(it->second);
  return r == s.boss_rooms.end() ? nullptr : &r->second;
}

std::string room_view(const Room& room) {
  Msg m("mojieBoss_get_y");
  m << room.level;
  // Members go out in joining order, which puts the owner first.
  for (const Game::Player* p : room.members) m << (Rec() << p->data.name << portrait_of(p->data)).s;
  return std::move(m.s);
}

// Rooms with a free place whose owner is online, oldest first.
std::string room_list(Game& g) {
  Msg m("mojieBoss_get_n");
  std::size_t n = 0;
  for (const auto& [id, room] : g.social().boss_rooms) {
    // The limit counts rooms listed, not rooms looked at, so full or ownerless-for-now rooms do
    // not use up places.
    if (n == rules::kBossRoomsListed) break;
    // front() relies on a room having at least its owner: on_mojie_cjroom adds one at once, and
    // on_tuichu_cjroom erases the room when the owner leaves. A conn of 0 means the player is not
    // connected.
    if (room.members.size() >= rules::kBossRoomSize || room.members.front()->conn == 0) continue;
    m << (Rec() << room.members.front()->data.name << id).s;
    ++n;
  }
  return std::move(m.s);
}

void push(std::vector<Outbound>& out, const Game::Player& p, const std::string& text) {
  if (p.conn != 0) out.push_back({p.conn, text});
}

// Every member of a room that changed sees it as it is now.
void push_room(std::vector<Outbound>& out, const Room& room) {
  const std::string view = room_view(room);
  for (const Game::Player* p : room.members) push(out, *p, view);
}

void on_mojieBoss_get(Request& r) {
  if (const Room* room = room_of(r.game, r.player)) return r.reply(room_view(*room));
  r.reply(room_list(r.game));
}

void on_mojie_cjroom(Request& r) {
  // A player may be in one room at most, since boss_room_of holds a single room id for each player
  // id.
  if (room_of(r.game, r.player)) return r.notice("你已经在房间中了");
  SocialState& s = r.game.social();
  const std::int64_t id = s.next_boss_room++;
  Room& room = s.boss_rooms[id];
  room.id = id;
  room.members.push_back(&r.player);
  // boss_room_of and the room's member list must change together: room_of finds the room through
  // the first, while views and fights use the second.
  s.boss_room_of[r.data().id] = id;
  push_room(r.out, room);
}

void on_jinru_mjroom(Request& r) {
  if (!r.own_fields_are(1)) return;
  const auto id = parse_i64(r.f[1]);
  if (!id) return r.reject("room id is not a number");
  if (room_of(r.game, r.player)) return r.notice("你已经在房间中了");
  SocialState& s = r.game.social();
  auto it = s.boss_rooms.find(*id);
  if (it == s.boss_rooms.end()) return r.notice("房间不存在");
  Room& room = it->second;
  if (room.members.size() >= rules::kBossRoomSize) return r.notice("房间已满");
  // Appending keeps the owner at the front, the position by which the other handlers recognise the
  // owner.
  room.members.push_back(&r.player);
  s.boss_room_of[r.data().id] = room.id;
  push_room(r.out, room);
}

void on_tuichu_cjroom(Request& r) {
  Room* room = room_of(r.game, r.player);
  if (!room) return r.reply(room_list(r.game));
  SocialState& s = r.game.social();
  const bool owner = room->members.front() == &r.player;
  if (owner) {
    // The owner leaving closes the room: everyone in it is back at the list.
    std::vector<Game::Player*> members = room->members;
    // Works on a copy of the members, because erasing the room below destroys its own list while
    // the players still have to be told.
    for (const Game::Player* p : members) s.boss_room_of.erase(p->data.id);
    s.boss_rooms.erase(room->id);
    // Built after the erase, so the closed room is no longer offered in it.
    const std::string list = room_list(r.game);
    for (const Game::Player* p : members) push(r.out, *p, list);
    return;
  }
  // The leaver is removed before push_room, so only those who stay get the new view; the leaver
  // gets the list instead.
  std::erase(room->members, &r.player);
  s.boss_room_of.erase(r.data().id);
  push_room(r.out, *room);
  r.reply(room_list(r.game));
}

// The level field: 0 to 99, anything else is not something the client makes.
std::optional<std::int32_t> level_field(Request& r) {
  if (!r.own_fields_are(1)) return std::nullopt;
  const auto level = r.number(1);
  if (!level) return std::nullopt;
  // The upper bound is the one boss_of clamps to, so a level accepted here reaches the boss
  // unchanged.
  if (*level < 0 || *level > rules::kBossLevelMax) {
    r.reject("boss level out of range");
    return std::nullopt;
  }
  return level;
}

void on_send_mjlevel(Request& r) {
  const auto level = level_field(r);
  if (!level) return;
  Room* room = room_of(r.game, r.player);
  if (!room) return r.notice("你还没有加入房间");
  if (room->members.front() != &r.player) return r.notice("只有房主可以设置等级");
  room->level = *level;
  r.reply((Msg("send_mjlevel") << *level).s);
  push_room(r.out, *room);
}

// Caps the 64-bit amount before narrowing it: 3000000000 becomes 2147483647 rather than wrapping
// to a negative number.
std::int32_t pool_share(const PlayerData& d, std::int32_t amount) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(
      services::pool_drop(d, amount), std::numeric_limits<std::int32_t>::max()));
}

// Any member may start the fight, not only the owner, but the room must be full and every member
// connected and out of battle.
void on_mojiebat(Request& r) {
  const auto level = level_field(r);
  if (!level) return;
  Room* room = room_of(r.game, r.player);
  if (!room) return r.notice("你还没有加入房间");
  if (room->members.size() < rules::kBossRoomSize) return r.notice("房间需要两人才能挑战");
  // The fight is at the room's level; a client that shows another one is shown the room again.
  if (*level != room->level) {
    r.notice("Boss等级已变更");
    return r.reply(room_view(*room));
  }
  for (const Game::Player* p : room->members) {
    if (p->conn == 0) return r.notice("队友不在线");
    if (r.game.battle_in_progress(*p)) return r.notice("战斗进行中");
  }
  // The one who asked is combatant 0, whose skill bar the board shows.
  std::vector<Game::Player*> party{&r.player};
  for (Game::Player* p : room->members)
    if (p != &r.player) party.push_back(p);
  battle::Setup setup;
  setup.kind = "mojiebat";
  for (const Game::Player* p : party) setup.sides[0].push_back(battle::fighter_of(p->data));
  setup.sides[1].push_back(battle::boss_of(room->level));
  // Copied once so that the result line, the rewards and the log all name the level the boss was
  // built from.
  const std::int32_t fought = room->level;
  Game& g = r.game;
  // The callback captures locals such as party and fought by reference, so it has to run before
  // this call returns.
  const bool started = g.start_shared_battle(
      party, setup, r.out,
      [&](const battle::Result& res, std::string& line1, std::string& line2,
          std::vector<Outbound>& with_result) {
        line1 = "魔界Boss Lv" + std::to_string(fought);
        if (!res.victory) {
          line2 = "未能击败魔界Boss";
          return;
        }
        const std::int32_t stones = rules::boss_stones(fought);
        const std::int32_t iron = rules::boss_iron(fought);
        line2 = "每人获得灵石" + std::to_string(stones) + " 玄铁" + std::to_string(iron);
        // Both members are paid in this one step, with the result; the line shows the base
        // share, each member's own spirit pool raises what they get.
        for (Game::Player* p : party) {
          add_item(g, *p, rules::kStones, 0, pool_share(p->data, stones), with_result);
          add_item(g, *p, rules::kIron, 0, pool_share(p->data, iron), with_result);
        }
      });
  if (!started) return r.notice("战斗进行中");
  LOG_INFO("boss room ", room->id, ": fought at level ", fought);
}

// --- Arena.

std::int32_t arena_left(Game& g, const PlayerData& d) {
  // The count is reset lazily: arena_used matters only if arena_day is today. With 3 battles
  // stored under yesterday, used is 0 and the full allowance is left.
  const std::int32_t today = social_day(g.clock().now_ms());
  const std::int32_t used = d.social.arena_day == today ? d.social.arena_used : 0;
  return std::max(0, rules::kArenaBattlesPerDay - used);
}

void on_jjc_get(Request& r) {
  r.reply((Msg("jjc_get") << arena_left(r.game, r.data())).s);
}

// A player near the challenger on the points ranking: within the points and level windows,
// looking at no more than kArenaScan neighbours on each side, so the cost stays flat however
// many players there are. Picks one of those found at random; nullptr when none.
Game::Player* arena_opponent(Game& g, const Game::Player& me) {
  const SocialState& s = g.social();
  // The key needs the points and level under which the player is filed in the ranking, hence the
  // ranked_ fields; the windows below compare against the player's current values instead.
  const SocialState::PointsKey key{me.ranked_points, me.ranked_level, me.data.id};
  const auto at = s.by_points.find(key);
  if (at == s.by_points.end()) return nullptr;
  std::vector<std::int64_t> near;
  const auto close = [&](const SocialState::PointsKey& k) {
    // Both windows include their ends: with a points window of 100, a player on 500 accepts 400 to
    // 600.
    return k.id != me.data.id &&
           std::abs(k.points - me.data.social.points) <= rules::kArenaPointsWindow &&
           std::abs(k.level - me.data.level) <= rules::kArenaLevelWindow;
  };
  auto up = at;
  // Steps back before looking, so the player's own entry is skipped and begin() is never passed.
  // The count covers neighbours examined, whether or not they fit.
  for (std::size_t i = 0; i < rules::kArenaScan && up != s.by_points.begin(); ++i)
    if (close(*--up)) near.push_back(up->id);
  auto down = std::next(at);
  for (std::size_t i = 0; i < rules::kArenaScan && down != s.by_points.end(); ++i, ++down)
    if (close(*down)) near.push_back(down->id);
  if (near.empty()) return nullptr;
  // near is not empty here, so the upper bound is at least 0 and the pick is a valid index.
  const auto pick = static_cast<std::size_t>(g.roll(0, static_cast<std::int32_t>(near.size()) - 1));
  return g.find_live_player(near[pick]);
}

// Points stop at 0, so the change applied can be smaller than delta: 3 points with a delta of -10
// leave 0.
void add_points(Game& g, Game::Player& p, std::int64_t delta) {
  p.data.social.points = std::max<std::int64_t>(0, p.data.social.points + delta);
  g.mark_dirty(p, kDirtySocial);
}

void on_pipei_battle(Request& r) {
  Game& g = r.game;
  if (arena_left(g, r.data()) == 0) return r.notice("今日竞技次数已用完");
  if (g.battle_in_progress(r.player)) return r.notice("战斗进行中");
  Game::Player* rival = arena_opponent(g, r.player);
  battle::Setup setup;
  setup.kind = "jjcbat";
  setup.sides[0].push_back(battle::fighter_of(r.data()));
  // The rival serves only as a source of attributes and skills: just the challenger is passed as a
  // participant below, and nothing here requires the rival to be online or out of battle.
  setup.sides[1].push_back(rival ? battle::fighter_of(rival->data) : battle::arena_guard(r.data()));
  Game::Player& me = r.player;
  const bool started = g.start_shared_battle(
      {&me}, setup, r.out,
      [&](const battle::Result& res, std::string& line1, std::string& line2,
          std::vector<Outbound>&) {
        SocialData& d = me.data.social;
        const std::int32_t today = social_day(g.clock().now_ms());
        // The day must be rolled over before counting: 5 battles stored under an earlier day
        // become 0, then 1. A battle uses up an attempt whether won or lost.
        if (d.arena_day != today) {
          d.arena_day = today;
          d.arena_used = 0;
        }
        ++d.arena_used;
        const std::int64_t before = d.points;
        if (rival) {
          // Each branch calls add_points for the challenger, which also marks the arena count
          // changed above as dirty.
          add_points(g, me, res.victory ? rules::kArenaWin : -rules::kArenaLoss);
          add_points(g, *rival, res.victory ? -rules::kArenaLoss : rules::kArenaWin);
        } else {
          add_points(g, me, res.victory ? rules::kArenaGuardWin : -rules::kArenaGuardLoss);
        }
        // Measured from the points themselves rather than the rule's constant, so a loss cut short
        // at 0 is shown as what was really taken.
        const std::int64_t change = d.points - before;
        line1 = "对手:" + (rival ? rival->data.name : std::string("竞技场守卫"));
        // Only the plus sign is added by hand, since to_string already writes the minus.
        line2 = "积分" + std::string(change >= 0 ? "+" : "") + std::to_string(change) +
                " 当前积分" + std::to_string(d.points);
      });
  if (!started) return r.notice("战斗进行中");
}

}  // namespace

// The handlers are local to this source file, so a new one stays unreachable until it is added
// here under its message name.
void register_boss_arena(Routes& r) {
  r.add("mojieBoss_get", on_mojieBoss_get);
  r.add("mojie_cjroom", on_mojie_cjroom);
  r.add("jinru_mjroom", on_jinru_mjroom);
  r.add("tuichu_cjroom", on_tuichu_cjroom);
  r.add("send_mjlevel", on_send_mjlevel);
  r.add("mojiebat", on_mojiebat);
  r.add("jjc_get", on_jjc_get);
  r.add("pipei_battle", on_pipei_battle);
}

}  // namespace xxs

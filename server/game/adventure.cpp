#include "game/adventure.h"

#include <algorithm>
#include <limits>

#include "game/inventory.h"
#include "game/item_rules.h"
#include "game/routes.h"
#include "game/services.h"
#include "game/social.h"
#include "game/social_rules.h"
#include "util/log.h"

namespace xxs::adventure {

namespace {

std::int64_t percent_of(std::int64_t v, std::int64_t pct) {
  // Held far below overflow: a floor's percentage grows without bound.
  const std::int64_t cap = 1'000'000'000'000LL;
  // The product is formed in floating point and compared before the cast, since neither the
  // multiplication nor the conversion may exceed 64 bits. Fractions are cut off: 26 at 45 % is
  // 11.7 and gives 11.
  const long double x = static_cast<long double>(v) * static_cast<long double>(pct) / 100.0L;
  return x > static_cast<long double>(cap) ? cap : static_cast<std::int64_t>(x);
}

// Only the five main values change; rage, life steal and strike chances are copied as they are.
// Health stays at least 1, while the others may round down to 0.
Attributes scaled(const Attributes& a, std::int64_t pct) {
  Attributes out = a;
  out.hp = std::max<std::int64_t>(1, percent_of(a.hp, pct));
  out.atk = percent_of(a.atk, pct);
  out.def = percent_of(a.def, pct);
  out.mat = percent_of(a.mat, pct);
  out.mdf = percent_of(a.mdf, pct);
  return out;
}

// Takes 64 bits so that callers can pass a product such as 10 times a boss level and have it cut
// to range before it is narrowed.
std::int32_t clamp_level(std::int64_t level) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(level, 1, 180));
}

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

// Adds an item that is not a drop of stones or iron; its messages follow the result.
void pay_item(Game& g, Game::Player& p, std::int32_t wid, std::int32_t level, std::int64_t amount,
              BattleEnd& e) {
  std::vector<Outbound> notes;
  add_item(g, p, wid, level, clamp32(amount), notes);
  for (Outbound& o : notes) e.after.push_back(std::move(o.text));
}

// A drop of spirit stones or black iron, raised by the spirit pool. Returns what was paid.
std::int64_t pay_drop(Game& g, Game::Player& p, std::int32_t wid, std::int64_t amount,
                      BattleEnd& e) {
  const std::int32_t paid = clamp32(services::pool_drop(p.data, amount));
  pay_item(g, p, wid, 0, paid, e);
  return paid;
}

// The grade of 求援丹 to spend (the lowest held), if any.
std::optional<std::int32_t> pill_grade(const PlayerData& p) {
  // An empty result means no pill is held, which keeps that case apart from a pill of grade 0.
  std::optional<std::int32_t> best;
  for (const ItemStack& s : p.items)
    if (s.wid == kQiuyuanWid && s.count > 0 && (!best || s.level < *best)) best = s.level;
  return best;
}

void on_getmijing(Request& r) {
  r.reply((Msg("getmijing") << next_floor(r.data())).s);
}

void on_mijing_chushi(Request& r) {
  if (!r.own_fields_are(2)) return;
  const auto ally_id = r.number(1);
  if (!ally_id) return;
  const auto slot = r.number(2);
  if (!slot) return;
  if (*slot != 0 && *slot != 1) return r.reject("party slot is not 0 or 1");
  if (r.game.battle_in_progress(r.player)) return r.notice("战斗进行中");
  Game::Player& p = r.player;
  const Game::Player* ally = nullptr;
  std::optional<std::int32_t> grade;
  if (*ally_id != -1) {
    if (*ally_id == p.data.id) return r.notice("不能选择自己啊!");
    ally = r.game.find_live_player(*ally_id);
    if (ally == nullptr) return r.notice("此道友不存在");
    grade = pill_grade(p.data);
    if (!grade) {
      // Auto-battle keeps a climb going: the floor is fought alone instead.
      if (p.data.autobattle == 0) return r.reply("mijing_ff");
      ally = nullptr;
    }
  }
  const std::int32_t floor = next_floor(p.data);
  const battle::Setup setup = floor_setup(p.data, floor, ally ? &ally->data : nullptr, *slot == 1,
                                          r.game.options().test_battles);
  Game& g = r.game;
  std::vector<Outbound>& out = r.out;
  const bool helped = ally != nullptr;
  const std::int32_t pill = grade.value_or(0);
  const bool started =
      g.start_battle(p, setup, out, nullptr, [&](const battle::Result& res, BattleEnd& e) {
        if (helped) take_item(g, p, kQiuyuanWid, pill, 1, out);
        const std::string where = "秘境第" + std::to_string(floor) + "层";
        if (!res.victory) {
          e.line1 = where + " 挑战失败";
          return;
        }
        p.data.mijing_floor = floor;
        g.mark_dirty(p, kDirtyCore);
        e.line1 = where + " 通过";
        const std::int64_t stones = pay_drop(g, p, rules::kStones, floor_stones(floor), e);
        const std::int64_t iron = pay_drop(g, p, rules::kIron, floor_iron(floor), e);
        e.line2 = "获得灵石X" + std::to_string(stones) + " 玄铁X" + std::to_string(iron) +
                  " 天灵珠X" + std::to_string(kFloorTianlingzhu);
        pay_item(g, p, kTianlingzhu, 0, kFloorTianlingzhu, e);
        if (floor % kBlueprintFloors == 0) {
          pay_item(g, p, blueprint_wid(floor / kBlueprintFloors), blueprint_tier(p.data.level), 1,
                   e);
          e.line2 += " 图纸X1";
        }
        e.after.push_back((Msg("getmijing") << next_floor(p.data)).s);
      });
  if (!started) r.notice("战斗进行中");
}

void on_qiuyuan_ph(Request& r) {
  const SocialState& s = r.game.social();
  Msg m("qiuyuan_ph");
  std::size_t n = 0;
  // Stops at the end of the ranking or after kAllyCandidates entries; an empty ranking still gets
  // a reply, without records.
  for (auto it = s.by_realm.begin(); it != s.by_realm.end() && n < kAllyCandidates; ++it, ++n) {
    const PlayerData* d = r.game.find_player(it->id);
    m << (Rec() << d->name << it->level << it->id).s;
  }
  r.reply(std::move(m.s));
}

void on_xinmobat(Request& r) {
  Game::Player& p = r.player;
  Game& g = r.game;
  std::vector<Outbound>& out = r.out;
  const std::int32_t level = p.data.level;
  const bool started = g.start_battle(
      p, demon_setup(p.data), out, nullptr, [&](const battle::Result& res, BattleEnd& e) {
        if (!res.victory) {
          e.line1 = "心魔未除,道心不稳";
          return;
        }
        if (p.data.xinmo_level >= level) {
          e.line1 = "心魔已除";
          e.line2 = "此境界的心魔已经斩过,再无所得";
          return;
        }
        p.data.xinmo_level = level;
        g.mark_dirty(p, kDirtyCore);
        e.line1 = "心魔已除,道心通明";
        e.line2 = "获得灵石X" +
                  std::to_string(pay_drop(g, p, rules::kStones, demon_stones(level), e)) +
                  " 勾玉X" + std::to_string(kDemonGouyu) + " 图纸X1";
        pay_item(g, p, kGouyu, 0, kDemonGouyu, e);
        pay_item(g, p, blueprint_wid(level), blueprint_tier(level), 1, e);
      });
  if (!started) r.notice("战斗进行中");
}

void on_lmfb_bat(Request& r) {
  SocialState::Sect* s = sect_of(r.game, r.player);
  if (!s) return r.notice("你还没有加入仙盟");
  if (r.game.battle_in_progress(r.player)) return r.notice("战斗进行中");
  Game::Player& p = r.player;
  SocialData& d = p.data.social;
  const std::int32_t today = social_day(r.game.clock().now_ms());
  // The daily count is reset on the first request of a new day, before it is compared with the
  // limit.
  if (d.dungeon_day != today) {
    d.dungeon_day = today;
    d.dungeon_used = 0;
  }
  if (d.dungeon_used >= rules::kDungeonAttempts) return r.notice("今日挑战次数已用完");
  Game& g = r.game;
  std::vector<Outbound>& out = r.out;
  const std::int32_t level = s->boss_level;
  const std::int64_t sect_id = s->id;
  const bool started = g.start_battle(
      p, dungeon_setup(p.data, level), out, nullptr, [&](const battle::Result& res, BattleEnd& e) {
        // Counted for wins and losses alike, but not when the battle was refused.
        ++d.dungeon_used;
        g.mark_dirty(p, kDirtySocial);
        if (!res.victory) {
          e.line1 = "魔族妖女 Lv" + std::to_string(level) + " 挑战失败";
          return;
        }
        d.contribution += boss_contribution(level);
        e.line1 = "击败魔族妖女 Lv" + std::to_string(level);
        e.line2 = "获得贡献" + std::to_string(boss_contribution(level));
        // The sect's boss grows for every member: it is stored with each of them.
        auto& sects = g.social().sects;
        // Looked up again by id; if the sect is not found, the player still keeps the
        // contribution.
        if (auto it = sects.find(sect_id); it != sects.end()) {
          // Computed from the level that was fought, so beating level 4 pays 400 contribution and
          // sets the boss to 5.
          it->second.boss_level = std::min(level + 1, 1'000'000);
          for (Game::Player* m : it->second.members) {
            m->data.social.sect_boss_level = it->second.boss_level;
            g.mark_dirty(*m, kDirtySocial);
          }
        }
      });
  if (!started) r.notice("战斗进行中");
}

void on_tuoguan(Request& r) {
  PlayerData& d = r.data();
  // Any non-zero setting counts as on and switches to 0. on_mijing_chushi reads it when an ally is
  // named but no pill is held.
  d.autobattle = d.autobattle == 0 ? 1 : 0;
  r.game.mark_dirty(r.player, kDirtyCore);
  r.reply((Msg("tuoguan") << d.autobattle).s);
}

}  // namespace

std::int32_t blueprint_tier(std::int32_t level) {
  return std::min(kMaxDropTier, rules::realm_of_level(level) + 1);
}

std::int32_t blueprint_wid(std::int32_t turn) {
  constexpr std::int32_t kinds[] = {2, 3, 17};  // staff, sword, armour blueprints
  return kinds[static_cast<std::size_t>(((turn % 3) + 3) % 3)];
}

std::int32_t next_floor(const PlayerData& p) {
  // A stored record out of range (a damaged row) must not overflow: the climb stops at the top.
  constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max() - 1;
  // A negative record counts as 0 and leads to floor 1, and a record of 7 leads to 8. The result
  // never exceeds kTop, so adding one to it still fits.
  return std::clamp(p.mijing_floor, 0, kTop - 1) + 1;
}

battle::Setup floor_setup(const PlayerData& p, std::int32_t floor, const PlayerData* ally,
                          bool ally_first, bool test_battles) {
  battle::Setup s;
  s.kind = "mijing";
  s.sides[0].push_back(battle::fighter_of(p));
  if (ally != nullptr) {
    s.sides[0].push_back(battle::fighter_of(*ally));
    if (ally_first) {
      s.sides[0][0].cell = battle::cell_of(0, 1);
      s.sides[0][1].cell = battle::cell_of(0, 0);
    }
  }
  const std::int32_t n = std::max(floor, 1);
  const std::size_t guards =
      std::min<std::size_t>(kMaxGuards, 1 + static_cast<std::size_t>((n - 1) / kGuardsEvery));
  std::int64_t pct = guard_percent(n);
  if (test_battles) pct = n <= kTestEasyFloors ? 1 : 10'000;
  battle::Fighter guard;
  guard.name = "秘境守卫";
  guard.pic = "guai_shouwei";
  guard.attr = scaled(realm_attributes(clamp_level(n)), pct);
  guard.speed = 100 + clamp_level(n);
  for (std::size_t i = 0; i < guards; ++i) s.sides[1].push_back(guard);
  return s;
}

battle::Setup demon_setup(const PlayerData& p) {
  battle::Setup s;
  s.kind = "xmbat";
  s.sides[0].push_back(battle::fighter_of(p));
  battle::Fighter demon = s.sides[0][0];
  demon.name = "心魔";
  demon.pic = "guai_xinmo";  // the player's dark self: not the player's own face
  demon.attr = scaled(demon.attr, kDemonPercent);
  demon.speed -= 1;
  demon.passives.clear();
  for (int i = 0; i < kDemons; ++i) s.sides[1].push_back(demon);
  return s;
}

battle::Setup dungeon_setup(const PlayerData& p, std::int32_t boss_level) {
  battle::Setup s;
  s.kind = "lmfb";
  s.sides[0].push_back(battle::fighter_of(p));
  battle::Fighter boss;
  boss.name = "魔族妖女";
  boss.pic = "guai_yaonv";
  const std::int32_t b = std::max(boss_level, 1);
  boss.attr = scaled(realm_attributes(clamp_level(10LL * b)), kBossPercent);
  boss.attr.hp = percent_of(boss.attr.hp, 100 * kBossHpFactor);
  boss.speed = 100 + clamp_level(10LL * b);
  s.sides[1].push_back(boss);
  return s;
}

}  // namespace xxs::adventure

namespace xxs {

void register_adventure(Routes& r) {
  r.add("getmijing", adventure::on_getmijing);
  r.add("mijing_chushi", adventure::on_mijing_chushi);
  r.add("qiuyuan_ph", adventure::on_qiuyuan_ph);
  r.add("xinmobat", adventure::on_xinmobat);
  r.add("lmfb_bat", adventure::on_lmfb_bat);
  r.add("tuoguan", adventure::on_tuoguan);
}

}  // namespace xxs

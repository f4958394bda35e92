// Magic treasures: forging from 天灵珠, the list and details, renaming, wearing one, levels,
// the four classes raised with spirit energy, dismantling, and the energy the worn one makes.
#include <algorithm>

#include "game/crafting.h"
#include "game/inventory.h"
#include "game/routes.h"
#include "game/rules.h"
#include "game/services.h"
#include "util/log.h"

namespace xxs {

namespace craft {

std::int64_t class_need(std::int32_t v) {
  const std::int64_t n = v == 0 ? 2 : std::int64_t{v} + 1;
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < n; ++i) sum += 2 * i * (i + 1);
  return sum;
}

const Treasure* worn(const PlayerData& p) {
  for (const auto& t : p.treasures)
    if (t.shiyong != 0) return &t;
  return nullptr;
}

std::int64_t credit_energy(PlayerData& p, std::int64_t now_ms) {
  const Treasure* t = worn(p);
  if (t == nullptr || p.lingqi_ms <= 0 || now_ms < p.lingqi_ms) {
    // Nothing worn, never credited, or a clock stepped back: count from now.
    p.lingqi_ms = now_ms;
    return 0;
  }
  std::int64_t periods = (now_ms - p.lingqi_ms) / kEnergyPeriodMs;
  const std::int64_t cap = rules::kOfflineCapSeconds * 1000 / kEnergyPeriodMs;
  if (periods > cap) {
    periods = cap;
    p.lingqi_ms = now_ms;
  } else {
    p.lingqi_ms += periods * kEnergyPeriodMs;
  }
  // The effective spirit-energy boosts raise what the treasure makes.
  const std::int64_t gain =
      periods * energy_rate(t->level) * (100 + services::boost_percent(p)) / 100;
  p.lingqi = std::min<std::int64_t>(p.lingqi + gain, 4'000'000'000'000'000'000);
  return gain;
}

std::string worn_message(const PlayerData& p) {
  const Treasure* t = worn(p);
  if (t == nullptr) return "get_fabaoXx2";
  Msg m("get_fabaoXx");
  m << t->name;
  for (std::size_t k = 0; k < 4; ++k) m << t->tier[k] << t->class_level[k];
  m << t->level << energy_rate(t->level) << energy_text(p);
  return m.s;
}

std::string energy_text(const PlayerData& p) {
  return "灵气:" + std::to_string(p.lingqi);
}

}  // namespace craft

namespace {

using namespace craft;

Treasure* worn_mut(PlayerData& p) {
  for (auto& t : p.treasures)
    if (t.shiyong != 0) return &t;
  return nullptr;
}

// The treasure at list position own field i, or nothing (with the notice).
Treasure* at_position(Request& r, std::size_t i) {
  const auto pos = r.number(i);
  if (!pos) return nullptr;
  auto& list = r.data().treasures;
  if (*pos < 0 || static_cast<std::size_t>(*pos) >= list.size()) {
    r.notice("法宝不存在");
    return nullptr;
  }
  return &list[static_cast<std::size_t>(*pos)];
}

void send_worn(Request& r) {
  r.reply(worn_message(r.data()));
}

void on_get_fabao(Request& r) {
  PlayerData& p = r.data();
  if (credit_energy(p, r.game.clock().now_ms()) > 0) r.game.mark_dirty(r.player, kDirtyCore);
  Msg m("get_fabao");
  for (const Treasure& t : p.treasures) m << (Rec() << t.name << t.id << t.shiyong).s;
  r.reply(m.s);
  send_worn(r);
}

// "dazao_fb||n": n treasures, 100 天灵珠 each, with the four class tiers rolled 1 to 3.
void on_forge(Request& r) {
  if (!r.own_fields_are(2)) return;
  const auto n = r.number(2);
  if (!n) return;
  if (*n < 1) return r.notice("请选择打造数量");
  if (*n > kMaxTreasuresPerForge) return r.notice("一次最多打造10个法宝");
  PlayerData& p = r.data();
  if (p.treasures.size() + static_cast<std::size_t>(*n) > kMaxTreasures)
    return r.notice("法宝数量已达上限");
  const std::int64_t cost = kForgeMaterial * *n;
  if (held(p, kTreasureMaterial, 0) < cost) return r.notice("天灵珠不足");
  take_item(r.game, r.player, kTreasureMaterial, 0, cost, r.out);
  for (std::int32_t i = 0; i < *n; ++i) {
    Treasure t;
    t.id = p.next_item_id++;
    t.name = "法宝" + std::to_string(t.id);
    for (auto& j : t.tier) j = r.game.roll(1, 3);
    p.treasures.push_back(std::move(t));
  }
  r.game.mark_dirty(r.player, kDirtyCrafting | kDirtyCore);
  r.reply("dazao_fb");
}

void on_details(Request& r) {
  if (!r.own_fields_are(1)) return;
  const Treasure* t = at_position(r, 1);
  if (t == nullptr) return;
  Msg m("fabao_xq");
  m << t->name;
  for (const auto j : t->tier) m << j;
  r.reply(m.s);
}

// "fabao_cn|name|position": the player rename's rules, without uniqueness.
void on_rename(Request& r) {
  if (!r.own_fields_are(2)) return;
  Treasure* t = at_position(r, 2);
  if (t == nullptr) return;
  const std::string_view name = r.f[1];
  if (auto why = rules::check_name(name)) return r.notice("改名失败:" + *why);
  t->name = std::string(name);
  r.game.mark_dirty(r.player, kDirtyCrafting);
  r.reply("fabao_cn");
}

// "chuandai_fabao|position": wears it (taking any other off) or takes it off.
void on_wear(Request& r) {
  if (!r.own_fields_are(1)) return;
  Treasure* t = at_position(r, 1);
  if (t == nullptr) return;
  PlayerData& p = r.data();
  const std::int64_t now = r.game.clock().now_ms();
  credit_energy(p, now);  // what the old one made up to now is kept
  const bool wear = t->shiyong == 0;
  for (auto& o : p.treasures) o.shiyong = 0;
  t->shiyong = wear ? 1 : 0;
  p.lingqi_ms = now;
  r.game.mark_dirty(r.player, kDirtyCrafting | kDirtyCore);
  r.reply((Msg("chuandai_fabao") << t->shiyong).s);
  if (!wear) r.reply("get_fabaoXx2");
}

// "fabao_shengji|": the worn treasure's next level for 50 x level 法宝碎片 and level 炼器丹.
void on_level_up(Request& r) {
  PlayerData& p = r.data();
  Treasure* t = worn_mut(p);
  if (t == nullptr) return r.notice("请先穿戴法宝");
  if (t->level >= kMaxTreasureLevel) return r.notice("法宝已满级");
  const std::int64_t fragments = kFragmentsPerLevel * t->level;
  const std::int64_t pills = t->level;
  if (held(p, kFragments, 0) < fragments || held(p, kRefiningPill, 0) < pills)
    return r.notice("法宝碎片或炼器丹不足");
  credit_energy(p, r.game.clock().now_ms());  // energy so far at the old rate
  take_item(r.game, r.player, kFragments, 0, fragments, r.out);
  take_item(r.game, r.player, kRefiningPill, 0, pills, r.out);
  ++t->level;
  r.game.mark_dirty(r.player, kDirtyCrafting | kDirtyCore);
  r.reply((Msg("fabao_shengji") << t->level).s);
}

// "fabao_fenjie|position": a treasure not worn becomes 100 法宝碎片.
void on_dismantle(Request& r) {
  if (!r.own_fields_are(1)) return;
  Treasure* t = at_position(r, 1);
  if (t == nullptr) return;
  if (t->shiyong != 0) return r.notice("请先卸下此法宝");
  PlayerData& p = r.data();
  p.treasures.erase(p.treasures.begin() + (t - p.treasures.data()));
  r.game.mark_dirty(r.player, kDirtyCrafting);
  add_item(r.game, r.player, kFragments, 0, static_cast<std::int32_t>(kDismantleFragments), r.out);
  r.reply("fabao_fenjie");
}

// "shengji_sx|k": class k of the worn treasure one level up for its spirit energy.
void on_class_up(Request& r) {
  if (!r.own_fields_are(1)) return;
  const auto k = r.number(1);
  if (!k) return;
  if (*k < 0 || *k > 3) return r.notice("属性不存在");
  PlayerData& p = r.data();
  Treasure* t = worn_mut(p);
  if (t == nullptr) return r.notice("请先穿戴法宝");
  credit_energy(p, r.game.clock().now_ms());
  std::int32_t& v = t->class_level[static_cast<std::size_t>(*k)];
  if (v >= kMaxClassLevel) return r.notice("已满级");
  const std::int64_t need = class_need(v);
  if (p.lingqi < need) return r.notice("灵气不足");
  p.lingqi -= need;
  ++v;
  r.game.mark_dirty(r.player, kDirtyCrafting | kDirtyCore);
  r.reply("shengji_sx");
}

}  // namespace

void register_treasures(Routes& r) {
  r.add("get_fabao", on_get_fabao);
  r.add("dazao_fb", on_forge);
  r.add("fabao_xq", on_details);
  r.add("fabao_cn", on_rename);
  r.add("chuandai_fabao", on_wear);
  r.add("fabao_shengji", on_level_up);
  r.add("fabao_fenjie", on_dismantle);
  r.add("shengji_sx", on_class_up);
}

}  // namespace xxs

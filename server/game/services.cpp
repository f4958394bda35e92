// Sign-in, quest reward, spirit-energy boosts, spirit pool and search.
#include "game/services.h"

#include <algorithm>

#include "game/crafting.h"
#include "game/cultivation.h"
#include "game/day.h"
#include "game/inventory.h"
#include "game/item_rules.h"
#include "game/routes.h"
#include "game/rules.h"
#include "game/shop.h"
#include "game/social.h"
#include "util/log.h"

namespace xxs {

namespace services {

std::size_t boost_slots(const PlayerData& p) {
  const Treasure* t = craft::worn(p);
  const std::int64_t level = t == nullptr ? 0 : std::max(0, t->level);
  return static_cast<std::size_t>(std::min(level / 10 + 1, kMaxBoostSlots));
}

std::vector<std::int32_t> unlocked_boosts(const PlayerData& p) {
  std::vector<std::int32_t> v(boost_slots(p), -1);
  for (std::size_t k = 0; k < v.size() && k < p.services.boosts.size(); ++k) {
    const std::int32_t w = p.services.boosts[k];
    v[k] = w >= 0 && w < kBoostCodes ? w : -1;
  }
  return v;
}

std::int32_t boost_percent(const PlayerData& p) {
  const Treasure* t = craft::worn(p);
  if (t == nullptr) return 0;
  const std::vector<std::int32_t> codes = unlocked_boosts(p);
  std::int32_t percent = 0;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const std::int32_t w = codes[k];
    if (w < 0) continue;
    if (std::find(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(k), w) !=
        codes.begin() + static_cast<std::ptrdiff_t>(k))
      continue;  // only the first slot with a code counts
    const auto c = static_cast<std::size_t>(w / 3);
    const std::int32_t g = w % 3;
    if (t->tier[c] == g + 1) percent += 20 * (g + 1);
  }
  return percent;
}

std::int64_t pool_drop(const PlayerData& p, std::int64_t amount) {
  const std::int64_t level = std::clamp(p.services.pool_level, 0, kMaxPoolLevel);
  return amount * (100 + level * 10) / 100;
}

}  // namespace services

namespace {

using namespace services;

// "qiandao|": once a day, the sign-in reward.
void on_qiandao(Request& r) {
  PlayerData& p = r.data();
  const std::int32_t today = day_of(r.game.clock());
  if (p.services.signin_day == today) return r.notice("今日已签到,明日再来");
  p.services.signin_day = today;
  r.game.mark_dirty(r.player, kDirtyServices);
  add_item(r.game, r.player, rules::kStones, 0, kSigninStones, r.out);
  add_item(r.game, r.player, kXuanbing, 0, kSigninXuanbing, r.out);
  // The sign-in also draws the event shop's discounts anew, free of charge.
  shop::refresh_discounts(r.game, r.player);
  // The client says "签到成功！" itself; a notice beside it would cover that line.
  r.reply("qiandao");
}

// "renwu_lingqu|": the reward of the current main-quest step, once its condition holds; the
// quest then moves on, so each step pays once.
void on_renwu_lingqu(Request& r) {
  PlayerData& p = r.data();
  const auto step = rules::quest_at(p.quest_step);
  if (!step) return r.notice("主线任务已全部完成");  // a damaged stored step only
  const rules::QuestStep& q = *step;
  if (rules::quest_progress(q, p) < q.target) return r.notice("任务尚未完成");
  ++p.quest_step;
  r.game.mark_dirty(r.player, kDirtyCore);
  add_item(r.game, r.player, rules::kStones, 0, q.reward_stones, r.out);
  add_item(r.game, r.player, rules::kIron, 0, q.reward_iron, r.out);
  // The client says "奖励领取成功!" itself; the bag's counts show what came.
  r.reply("renwu_lingqu");
  // The next step: told as ready when it is done already, else shown as it stands.
  const std::size_t before = r.out.size();
  check_quests(r.game, r.player, r.out);
  if (r.out.size() == before) send_quest(r.player, r.out);
}

// "get_zengyi|": the codes of the unlocked boost slots.
void on_get_zengyi(Request& r) {
  Msg m("get_zengyi");
  for (const std::int32_t w : unlocked_boosts(r.data())) m << w;
  r.reply(m.s);
}

// "zengyi_sx|treasure|slot": draws a new code into an unlocked slot for 5000 spirit stones.
// The slots belong to the player and follow the worn treasure; the treasure's position is
// the client's choice in its list and is not needed.
void on_zengyi_sx(Request& r) {
  if (!r.own_fields_are(2)) return;
  if (!r.number(1)) return;
  const auto slot = r.number(2);
  if (!slot) return;
  PlayerData& p = r.data();
  if (craft::worn(p) == nullptr) return r.notice("请先穿戴法宝");
  if (*slot < 0 || static_cast<std::size_t>(*slot) >= boost_slots(p))
    return r.notice("增益栏位未解锁");
  if (held(p, rules::kStones, 0) < kBoostRefreshStones) return r.notice("灵石不足");
  // What the treasure made so far is counted at the old boosts.
  craft::credit_energy(p, r.game.clock().now_ms());
  take_item(r.game, r.player, rules::kStones, 0, kBoostRefreshStones, r.out);
  auto& b = p.services.boosts;
  if (b.size() <= static_cast<std::size_t>(*slot))
    b.resize(static_cast<std::size_t>(*slot) + 1, -1);
  b[static_cast<std::size_t>(*slot)] = r.game.roll(0, kBoostCodes - 1);
  r.game.mark_dirty(r.player, kDirtyServices | kDirtyCore);
  r.reply("zengyi_sx");
}

void send_pool(Request& r) {
  r.reply((Msg("get_lingchi") << r.data().services.pool_level).s);
}

void on_get_lingchi(Request& r) {
  send_pool(r);
}

// "shengji_lingchi|": the pool one level up for L x 15 + 15 玄冰石.
void on_shengji_lingchi(Request& r) {
  PlayerData& p = r.data();
  const std::int32_t level = p.services.pool_level;
  if (level >= kMaxPoolLevel) return r.notice("灵池已满级");
  const std::int64_t cost = pool_cost(level);
  if (held(p, kXuanbing, 0) < cost) return r.notice("玄冰石不足");
  take_item(r.game, r.player, kXuanbing, 0, cost, r.out);
  p.services.pool_level = level + 1;
  r.game.mark_dirty(r.player, kDirtyServices);
  r.notice("灵池升级成功");
  send_pool(r);
}

// "sousuo_xianfu|name": the abode of the player of that name (exact match, looked up in the
// game's own index; nothing typed ever reaches a query).
void on_sousuo_xianfu(Request& r) {
  if (!r.own_fields_are(1)) return;
  const std::string_view name = r.f[1];
  if (name.empty()) return r.notice("请输入道友的名字");
  Game::Player* o = r.game.find_by_name(name);
  if (o == nullptr) return r.notice("未找到此道友的仙府");
  const PlayerData& d = o->data;
  std::string text = "道友【" + d.name + "】的仙府 境界:" + rules::realm_name(d.level) +
                     " 仙盟:" + (d.social.sect_id > 0 ? d.social.sect_name : "无") +
                     (o->conn != 0 ? " (在线)" : " (离线)");
  r.notice(text);
}

}  // namespace

void register_services(Routes& r) {
  r.add("qiandao", on_qiandao);
  r.add("renwu_lingqu", on_renwu_lingqu);
  r.add("get_zengyi", on_get_zengyi);
  r.add("zengyi_sx", on_zengyi_sx);
  r.add("get_lingchi", on_get_lingchi);
  r.add("shengji_lingchi", on_shengji_lingchi);
  r.add("sousuo_xianfu", on_sousuo_xianfu);
}

}  // namespace xxs

// Spirit roots, the speed-bonus panel and reincarnation.
#include <algorithm>
#include <array>
#include <string>

#include "game/item_rules.h"
#include "game/routes.h"
#include "game/rules.h"
#include "game/skills.h"
#include "util/log.h"

namespace xxs {

namespace {

// Values joined with ']' (a list inside one field).
template <typename Range>
std::string list_field(const Range& values) {
  std::string s;
  for (const auto v : values) {
    if (!s.empty()) s.push_back(']');
    s += std::to_string(v);
  }
  return s;
}

std::string roots_message(const PlayerData& d) {
  return (Msg("linggen_get") << list_field(d.linggen) << d.zs_count).s;
}

void on_linggen_get(Request& r) {
  if (!r.own_fields_are(1)) return;
  r.reply(roots_message(r.data()));
}

// "linggen_send|k": one point into root k (0 to 4), while points are left.
void on_linggen_send(Request& r) {
  if (!r.own_fields_are(1)) return;
  const auto k = r.number(1);
  if (!k) return;
  if (*k < 0 || *k >= static_cast<std::int32_t>(rules::kRootCount)) return r.notice("灵根不存在");
  PlayerData& d = r.data();
  if (rules::root_points_left(d) <= 0) return r.notice("剩余灵根不足");
  ++d.linggen[static_cast<std::size_t>(*k)];
  r.game.mark_dirty(r.player, kDirtyCore);
  r.reply(roots_message(d));
}

// Five rows (uses left, bonus): the wood root (flat, for good), the qi pill (percent, the 5 s
// cycles it still lasts), reincarnations (percent, for good), and two rows no source fills yet.
// Then the base cultivation per cycle.
void on_addxl_get(Request& r) {
  if (!r.own_fields_are(1)) return;
  const PlayerData& d = r.data();
  const std::int64_t now = r.game.clock().now_ms();
  const std::int32_t wood = std::max(0, d.linggen[rules::kRootWood]);
  const std::int32_t pill = rules::pill_bonus(d, now);
  const std::int64_t pill_cycles =
      pill > 0 ? (d.boost_until_ms - now + rules::kCycleMs - 1) / rules::kCycleMs : 0;
  const std::int64_t rebirth = std::int64_t{std::max(0, d.zs_count)} * rules::kRebirthSpeedPercent;
  Msg m("addxl_get");
  m << (wood > 0 ? -1 : 0) << wood;
  m << pill_cycles << pill;
  m << (rebirth > 0 ? -1 : 0) << rebirth;
  const std::int32_t pool = rules::pool_speed_percent(d);
  const std::int32_t sect = rules::sect_speed_percent(d);
  m << (pool > 0 ? -1 : 0) << pool;
  m << (sect > 0 ? -1 : 0) << sect;
  m << rules::speed(d, now).base;
  r.reply(m.s);
}

std::string rebirth_message(const PlayerData& d) {
  std::array<std::int32_t, rules::kZsSkillCount> tiers{};
  for (const auto& s : d.skills) {
    const std::int32_t k = s.jid - rules::kFirstZsSkill;
    if (k >= 0 && k < rules::kZsSkillCount) tiers[static_cast<std::size_t>(k)] = s.jieduan;
  }
  return (Msg("zhuansheng_get") << d.zs_count << d.zs_points << list_field(tiers)).s;
}

void on_zhuansheng_get(Request& r) {
  if (!r.own_fields_are(1)) return;
  r.reply(rebirth_message(r.data()));
}

// "liji_zhuansheng|": from the top level back to level 1, with a skill point.
void on_liji_zhuansheng(Request& r) {
  if (!r.own_fields_are(1)) return;
  PlayerData& d = r.data();
  if (d.level < rules::kRebirthLevel)
    return r.notice("修炼至" + rules::realm_name(rules::kRebirthLevel) + "方可转生");
  if (d.zs_count >= rules::kMaxRebirths) return r.notice("转生次数已达上限");
  d.level = 1;
  d.jy = 0;
  ++d.zs_count;
  r.player.bottleneck_told = false;
  grant_zs_points(r.game, r.player, rules::kZsPointsPerRebirth);
  r.game.mark_dirty(r.player, kDirtyCore);
  LOG_INFO("player ", d.id, ": reincarnation ", d.zs_count);
  r.reply("liji_zhuansheng");
  r.reply(rebirth_message(d));
  r.notice("转生成功,获得转生技能点" + std::to_string(rules::kZsPointsPerRebirth));
}

}  // namespace

void register_roots(Routes& r) {
  r.add("linggen_get", on_linggen_get);
  r.add("linggen_send", on_linggen_send);
  r.add("addxl_get", on_addxl_get);
  r.add("zhuansheng_get", on_zhuansheng_get);
  r.add("liji_zhuansheng", on_liji_zhuansheng);
}

}  // namespace xxs

// Owned skills: use marks, upgrades with black iron, and the reincarnation skills learned with
// reincarnation skill points.
#include "game/skills.h"
#include "game/inventory.h"
#include "game/item_rules.h"
#include "game/routes.h"
#include "util/log.h"

namespace xxs {

void grant_zs_points(Game& g, Game::Player& p, std::int32_t points) {
  if (points <= 0) return;
  const std::int64_t total = static_cast<std::int64_t>(p.data.zs_points) + points;
  p.data.zs_points = static_cast<std::int32_t>(
      std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
  g.mark_dirty(p, kDirtyCore);
}

namespace {

bool is_zs_skill(std::int32_t jid) {
  return jid >= rules::kFirstZsSkill && jid < rules::kFirstZsSkill + rules::kZsSkillCount;
}

// The owned skill named by own field 1, or nothing (with the notice).
OwnedSkill* skill_of(Request& r) {
  const auto jid = r.number(1);
  if (!jid) return nullptr;
  for (auto& k : r.data().skills)
    if (k.jid == *jid) return &k;
  r.notice("未拥有此技能");
  return nullptr;
}

// "jineng_shiyong|jid": toggles the use mark; at most five skills in use.
void on_use_mark(Request& r) {
  if (!r.own_fields_are(1)) return;
  OwnedSkill* k = skill_of(r);
  if (k == nullptr) return;
  if (k->shiyong == 0) {
    std::int32_t in_use = 0;
    for (const auto& s : r.data().skills) in_use += s.shiyong != 0 ? 1 : 0;
    if (in_use >= rules::kMaxSkillsInUse) return r.notice("最多同时使用五个技能");
    k->shiyong = 1;
  } else {
    k->shiyong = 0;
  }
  r.game.mark_dirty(r.player, kDirtySkills);
  r.reply((Msg("jineng_shiyong") << k->jid << k->shiyong).s);
}

// "jineng_shengji|jid": one level for level x 500 black iron.
void on_upgrade(Request& r) {
  if (!r.own_fields_are(1)) return;
  OwnedSkill* k = skill_of(r);
  if (k == nullptr) return;
  if (k->level >= rules::kMaxSkillLevel) return r.notice("技能已达最高等级");
  Game::Player& p = r.player;
  const std::int64_t iron = rules::kSkillIronPerLevel * std::max(0, k->level);
  if (held(p.data, rules::kIron, 0) < iron) return r.notice("玄铁不足");
  take_item(r.game, p, rules::kIron, 0, iron, r.out);
  ++k->level;
  r.game.mark_dirty(p, kDirtySkills);
  r.reply((Msg("jineng_shengji") << k->jid).s);
}

// "xuexi_jineng|k": one reincarnation skill point opens skill k + 6 (level 1, tier 1) or
// raises its tier.
void on_learn(Request& r) {
  if (!r.own_fields_are(1)) return;
  const auto k = r.number(1);
  if (!k) return;
  if (*k < 0 || *k >= rules::kZsSkillCount) return r.notice("技能不存在");
  Game::Player& p = r.player;
  const std::int32_t jid = rules::kFirstZsSkill + *k;
  OwnedSkill* owned = nullptr;
  for (auto& s : p.data.skills)
    if (s.jid == jid) owned = &s;
  if (owned != nullptr && owned->jieduan >= rules::skill_max_tier(jid))
    return r.notice("此技能已达最高阶");
  if (p.data.zs_points < 1) return r.notice("技能点不足");
  --p.data.zs_points;
  ++p.data.zs_points_spent;
  if (owned == nullptr) {
    const OwnedSkill s{jid, 1, 1, 0};
    p.data.skills.push_back(s);
    r.reply((Msg("jineng_add") << (Rec() << s.jid << s.level << s.jieduan << s.shiyong).s).s);
  } else {
    ++owned->jieduan;
    r.reply((Msg("jineng_add2") << jid).s);
  }
  r.game.mark_dirty(p, kDirtySkills | kDirtyCore);
  r.reply("xuexi_jineng");
}

// "chongzhi_jineng|": every reincarnation skill back to level 0 and tier 0; the points spent
// come back, the black iron does not.
void on_reset(Request& r) {
  if (!r.own_fields_are(1)) return;
  Game::Player& p = r.player;
  bool any = false;
  for (const auto& s : p.data.skills) any = any || (is_zs_skill(s.jid) && (s.level || s.jieduan));
  if (!any && p.data.zs_points_spent == 0) return r.notice("没有可以重置的转生技能");
  for (auto& s : p.data.skills) {
    if (!is_zs_skill(s.jid)) continue;
    s.level = 0;
    s.jieduan = 0;
  }
  grant_zs_points(r.game, p, p.data.zs_points_spent);
  p.data.zs_points_spent = 0;
  r.game.mark_dirty(p, kDirtySkills | kDirtyCore);
  r.reply("chongzhi_jineng");
}

// "jineng_send|jid": a skill-bar button in battle; the battle's messages are the answer.
void on_cast(Request& r) {
  if (!r.own_fields_are(1)) return;
  const auto jid = r.number(1);
  if (!jid) return;
  const std::string_view refused = r.game.cast_skill(r.player, *jid);
  if (!refused.empty()) r.notice(refused);
}

}  // namespace

void register_skills(Routes& r) {
  r.add("jineng_send", on_cast);
  r.add("jineng_shiyong", on_use_mark);
  r.add("jineng_shengji", on_upgrade);
  r.add("xuexi_jineng", on_learn);
  r.add("chongzhi_jineng", on_reset);
}

}  // namespace xxs

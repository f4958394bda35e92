// Skins: forging, details, wearing, renaming, rerolling the look or the bonuses, dismantling,
// devouring and giving devourings up.
#include "game/inventory.h"
#include "game/item_rules.h"
#include "game/routes.h"
#include "game/rules.h"
#include "util/log.h"

namespace xxs {

namespace {

std::string skin_record(const Skin& s) {
  return (Rec() << s.id << s.pid << s.shiyong << s.pname).s;
}

// The five bonuses then the level: the fields of "pifu_dianji", "shuaxin_pf", "tunshi" and
// "dele_tunshi".
Msg& skin_values(Msg& m, const Skin& s) {
  for (int a = 0; a < kSkinAttrCount; ++a) m << s.bonus(a);
  return m << s.level();
}

void roll_bonuses(Game& g, Skin& s) {
  for (auto& b : s.base) b = g.roll(rules::kSkinBonusMin, rules::kSkinBonusMax);
}

Skin* skin_by_id(PlayerData& p, std::int32_t id) {
  for (auto& s : p.skins)
    if (s.id == id) return &s;
  return nullptr;
}

// The skin named by own field `i`, or nothing (with the notice).
Skin* skin_of(Request& r, std::size_t i) {
  const auto id = r.number(i);
  if (!id) return nullptr;
  if (Skin* s = skin_by_id(r.data(), *id)) return s;
  r.notice("皮肤不存在");
  return nullptr;
}

// Takes `cost` 勾玉 or tells the player there is not enough; true when paid.
bool pay_gouyu(Request& r, std::int64_t cost) {
  if (held(r.data(), rules::kGouyu, 0) < cost) {
    r.notice("勾玉不足");
    return false;
  }
  take_item(r.game, r.player, rules::kGouyu, 0, cost, r.out);
  return true;
}

// "dazao||n": n skins of level 1, 100 勾玉 each.
void on_forge(Request& r) {
  if (!r.own_fields_are(2)) return;
  const auto n = r.number(2);
  if (!n) return;
  if (*n < 1) return r.notice("请选择打造数量");
  if (*n > rules::kMaxSkinsPerForge) return r.notice("一次最多打造10个皮肤");
  Game::Player& p = r.player;
  if (p.data.skins.size() + static_cast<std::size_t>(*n) > rules::kMaxSkins)
    return r.notice("皮肤数量已达上限");
  if (!pay_gouyu(r, rules::kSkinForgeGouyu * *n)) return;
  for (std::int32_t i = 0; i < *n; ++i) {
    Skin s;
    s.id = p.data.next_item_id++;
    s.pid = r.game.roll(1, rules::kSkinLooks);
    s.pname = "皮肤" + std::to_string(s.id);
    roll_bonuses(r.game, s);
    r.reply((Msg("pifu_add") << skin_record(s)).s);
    p.data.skins.push_back(std::move(s));
  }
  r.game.mark_dirty(p, kDirtySkins | kDirtyCore);
  r.notice("打造皮肤成功X" + std::to_string(*n));
}

void on_details(Request& r) {
  if (!r.own_fields_are(1)) return;
  if (const Skin* s = skin_of(r, 1)) {
    Msg m("pifu_dianji");
    r.reply(skin_values(m, *s).s);
  }
}

// "pifu_chuanxie|skin": toggles the worn mark. One skin is worn at a time: the reply names no
// other skin, so wearing a second one is refused until the first is taken off.
void on_wear(Request& r) {
  if (!r.own_fields_are(1)) return;
  Skin* s = skin_of(r, 1);
  if (s == nullptr) return;
  if (s->shiyong == 0) {
    for (const auto& o : r.data().skins)
      if (o.shiyong != 0) return r.notice("请先卸下当前穿戴的皮肤");
  }
  s->shiyong = s->shiyong == 0 ? 1 : 0;
  r.game.mark_dirty(r.player, kDirtySkins);
  r.reply("pifu_chuanxie");
}

// "pifu_cname|skin|name": the player rename's rules, without uniqueness.
void on_rename(Request& r) {
  if (!r.own_fields_are(2)) return;
  Skin* s = skin_of(r, 1);
  if (s == nullptr) return;
  const std::string_view name = r.f[2];
  if (auto why = rules::check_name(name)) return r.notice("改名失败:" + *why);
  s->pname = std::string(name);
  r.game.mark_dirty(r.player, kDirtySkins);
  r.reply((Msg("pifu_cname") << s->pname).s);
}

// "xingxiang_sx|skin": a new look for 20 勾玉.
void on_new_look(Request& r) {
  if (!r.own_fields_are(1)) return;
  Skin* s = skin_of(r, 1);
  if (s == nullptr || !pay_gouyu(r, rules::kSkinLookGouyu)) return;
  // Always a different look: roll among the others.
  std::int32_t pid = r.game.roll(1, rules::kSkinLooks - 1);
  if (pid >= s->pid) ++pid;
  s->pid = pid;
  r.game.mark_dirty(r.player, kDirtySkins);
  r.reply((Msg("xingxiang_sx") << s->pid).s);
}

// "shuaxin_pf|skin": rerolls the rolled part of the bonuses for 5 勾玉; what was inherited
// stays.
void on_reroll(Request& r) {
  if (!r.own_fields_are(1)) return;
  Skin* s = skin_of(r, 1);
  if (s == nullptr || !pay_gouyu(r, rules::kSkinRerollGouyu)) return;
  roll_bonuses(r.game, *s);
  r.game.mark_dirty(r.player, kDirtySkins);
  Msg m("shuaxin_pf");
  r.reply(skin_values(m, *s).s);
}

// "fenjie_pifu|skin": level x 100 勾玉 back; not the worn skin.
void on_dismantle(Request& r) {
  if (!r.own_fields_are(1)) return;
  Skin* s = skin_of(r, 1);
  if (s == nullptr) return;
  if (s->shiyong != 0) return r.notice("请先卸下此皮肤");
  Game::Player& p = r.player;
  const std::int64_t gouyu = rules::kSkinDismantleGouyuPerLevel * s->level();
  if (held(p.data, rules::kGouyu, 0) + gouyu > std::numeric_limits<std::int32_t>::max())
    return r.notice("勾玉已达上限");
  const std::int32_t id = s->id;
  std::erase_if(p.data.skins, [id](const Skin& k) { return k.id == id; });
  r.game.mark_dirty(p, kDirtySkins);
  r.reply("fenjie_pifu");
  add_item(r.game, p, rules::kGouyu, 0, static_cast<std::int32_t>(gouyu), r.out);
}

// "tunshi|skin|victim": the victim disappears; the skin inherits 20 % x share (share 1 to 5)
// of one of the victim's bonuses, drawn among its own attributes that have fewer than nine
// devourings.
void on_devour(Request& r) {
  if (!r.own_fields_are(2)) return;
  Skin* s = skin_of(r, 1);
  if (s == nullptr) return;
  Skin* victim = skin_of(r, 2);
  if (victim == nullptr) return;
  if (victim == s) return r.notice("不能吞噬自己");
  if (victim->shiyong != 0) return r.notice("穿戴中的皮肤不能被吞噬");
  std::vector<int> open;
  for (int a = 0; a < kSkinAttrCount; ++a)
    if (s->devoured[static_cast<std::size_t>(a)].size() < rules::kMaxDevoursPerAttr)
      open.push_back(a);
  if (open.empty()) return r.notice("此皮肤的属性吞噬次数已满");
  const int a =
      open[static_cast<std::size_t>(r.game.roll(0, static_cast<std::int32_t>(open.size()) - 1))];
  const std::int32_t share = r.game.roll(1, rules::kDevourShares);
  const std::int64_t amount =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(victim->bonus(a)) * share * 20 / 100);
  s->devoured[static_cast<std::size_t>(a)].push_back(static_cast<std::int32_t>(amount));
  const std::int32_t skin_id = s->id;
  const std::int32_t victim_id = victim->id;
  auto& skins = r.data().skins;
  std::erase_if(skins, [victim_id](const Skin& k) { return k.id == victim_id; });
  r.game.mark_dirty(r.player, kDirtySkins);
  Msg m("tunshi");
  skin_values(m, *skin_by_id(r.data(), skin_id)) << share;
  r.reply(m.s);
}

// "get_tunshi|skin|attribute": the inherited percentages of one attribute.
void on_devour_list(Request& r) {
  if (!r.own_fields_are(2)) return;
  const Skin* s = skin_of(r, 1);
  if (s == nullptr) return;
  const auto a = r.number(2);
  if (!a) return;
  if (*a < 0 || *a >= kSkinAttrCount) return r.reject("attribute out of range");
  std::string list;
  for (const auto v : s->devoured[static_cast<std::size_t>(*a)]) {
    if (!list.empty()) list.push_back(']');
    list += std::to_string(v);
  }
  r.reply((Msg("get_tunshi") << list).s);
}

// "dele_tunshi|skin|attribute|record": gives one devouring up.
void on_devour_drop(Request& r) {
  if (!r.own_fields_are(3)) return;
  Skin* s = skin_of(r, 1);
  if (s == nullptr) return;
  const auto a = r.number(2);
  const auto j = a ? r.number(3) : std::nullopt;
  if (!j) return;
  if (*a < 0 || *a >= kSkinAttrCount) return r.reject("attribute out of range");
  auto& records = s->devoured[static_cast<std::size_t>(*a)];
  if (*j < 0 || static_cast<std::size_t>(*j) >= records.size()) return r.notice("吞噬记录不存在");
  records.erase(records.begin() + *j);
  r.game.mark_dirty(r.player, kDirtySkins);
  Msg m("dele_tunshi");
  r.reply(skin_values(m, *s).s);
}

}  // namespace

void register_skins(Routes& r) {
  r.add("dazao", on_forge);
  r.add("pifu_dianji", on_details);
  r.add("pifu_chuanxie", on_wear);
  r.add("pifu_cname", on_rename);
  r.add("xingxiang_sx", on_new_look);
  r.add("shuaxin_pf", on_reroll);
  r.add("fenjie_pifu", on_dismantle);
  r.add("tunshi", on_devour);
  r.add("get_tunshi", on_devour_list);
  r.add("dele_tunshi", on_devour_drop);
}

}  // namespace xxs

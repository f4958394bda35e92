/*
 * Forges, locks, rerolls, wears, sells and reincarnates the player's equipment pieces. Each
 * request is parsed, its piece is found by id in the player's equipment list, and limits and costs
 * are checked before anything is taken, so a refused request changes nothing. Materials go through
 * the shared inventory calls, while pieces are edited in place and marked dirty. The lock bits in
 * suo link the requests: they decide which attributes a reroll keeps and enter into its price.
 */
#include "game/equipment.h"

#include <bit>

#include "game/inventory.h"
#include "game/item_rules.h"
#include "game/routes.h"
#include "util/log.h"

namespace xxs {

// The short form, without attribute values, is what a newly forged piece is announced with.
std::string piece_record(const EquipmentPiece& e) {
  return (Rec() << e.id << e.level << e.suo << e.style << e.shiyong << e.zs).s;
}

// The locks are sent twice: as the raw bit mask and as a nested list joined with ']', lowest bit
// first. A suo of 5 has bits 0 and 2 set, so its list begins 1]0]1.
std::string piece_details(const EquipmentPiece& e) {
  std::string locks;
  for (int i = 0; i < kPieceAttrCount; ++i) {
    if (i > 0) locks.push_back(']');
    locks.push_back((e.suo >> i) & 1 ? '1' : '0');
  }
  Rec r;
  r << e.id << e.level << e.suo << e.style;
  for (const auto v : e.attr) r << v;
  r << locks << e.shiyong << e.zs;
  return r.s;
}

namespace {

// The mask drops bits above the last attribute, so only real attributes count towards the lock
// limit and the reroll price.
int lock_count(const EquipmentPiece& e) {
  return std::popcount(static_cast<std::uint32_t>(e.suo) & ((1u << kPieceAttrCount) - 1));
}

// Weapons (staff, sword) share one slot, armour has its own.
bool same_slot(const EquipmentPiece& a, const EquipmentPiece& b) {
  return (a.style == kStyleArmour) == (b.style == kStyleArmour);
}

// Any style other than staff or sword falls through to the armour blueprint.
std::int32_t print_of(std::int32_t style) {
  if (style == kStyleStaff) return rules::kStaffPrint;
  if (style == kStyleSword) return rules::kSwordPrint;
  return rules::kArmourPrint;
}

// Each value is drawn from a range set by the attribute's index and the piece's level. With
// keep_locked false the lock bits are ignored, as for a new piece.
void roll_attributes(Game& g, EquipmentPiece& e, bool keep_locked) {
  for (int a = 0; a < kPieceAttrCount; ++a) {
    if (keep_locked && ((e.suo >> a) & 1)) continue;
    const auto range = rules::piece_roll_range(a, e.level);
    e.attr[static_cast<std::size_t>(a)] = g.roll(range.lo, range.hi);
  }
}

// The piece named by own field `i`, or nothing (with the notice) when the player has none.
EquipmentPiece* piece_of(Request& r, std::size_t i) {
  const auto id = r.number(i);
  if (!id) return nullptr;
  // The result points into the equipment vector, so it must not be used after a piece is added or
  // removed.
  for (auto& e : r.data().equipment)
    if (e.id == *id) return &e;
  r.notice("装备不存在");
  return nullptr;
}

// "wuqi_duanzao|blueprint stack|quantity": one piece of the blueprint's kind and tier.
void on_forge(Request& r) {
  if (!r.own_fields_are(2)) return;
  const auto id = r.number(1);
  // The second field is read only if the first was good, so the one test of n below covers both.
  const auto n = id ? r.number(2) : std::nullopt;
  if (!n) return;
  Game::Player& p = r.player;
  const ItemStack* s = nullptr;
  for (const auto& it : p.data.items)
    if (it.id == *id) s = &it;
  if (s == nullptr) return r.notice("图纸不存在");
  std::int32_t style = 0;
  if (s->wid == rules::kStaffPrint)
    style = kStyleStaff;
  else if (s->wid == rules::kSwordPrint)
    style = kStyleSword;
  else if (s->wid == rules::kArmourPrint)
    style = kStyleArmour;
  else
    return r.notice("此物品不是图纸");
  if (*n < 1) return r.notice("请选择锻造数量");
  if (s->count < 1) return r.notice("图纸不足");
  // A blueprint above the top tier still makes a piece of the top level, and the iron is charged
  // for that clamped level. At level 0 no iron is needed.
  const std::int32_t level = std::clamp(s->level, 0, rules::kMaxPieceLevel);
  const std::int64_t iron = rules::kForgeIronPerLevel * level;
  if (held(p.data, rules::kIron, 0) < iron) return r.notice("玄铁不足");
  if (p.data.equipment.size() >= rules::kMaxPieces) return r.notice("装备已满,请先出售一些装备");
  // Both values are copied because s points into the item list, which take_item changes. The
  // blueprint's own level is kept, not the clamped one, so that the payment comes from the right
  // kind of stack.
  const std::int32_t wid = s->wid;
  const std::int32_t print_level = s->level;
  take_item(r.game, p, wid, print_level, 1, r.out);
  take_item(r.game, p, rules::kIron, 0, iron, r.out);
  // The id comes from a counter that the herb plots also draw on. Advancing it is why the core
  // data is marked dirty along with the equipment.
  EquipmentPiece e{p.data.next_item_id++, level, 0, style, 0, 0};
  roll_attributes(r.game, e, false);
  p.data.equipment.push_back(e);
  r.game.mark_dirty(p, kDirtyEquipment | kDirtyCore);
  r.reply((Msg("wuqi_add") << piece_record(e)).s);
  r.notice("锻造成功!");
}

void on_details(Request& r) {
  if (!r.own_fields_are(1)) return;
  if (EquipmentPiece* e = piece_of(r, 1)) r.reply((Msg("wuqi_xianqing") << piece_details(*e)).s);
}

// "suoding_send|slot|piece": toggles the lock of one attribute.
void on_lock(Request& r) {
  if (!r.own_fields_are(2)) return;
  const auto slot = r.number(1);
  if (!slot) return;
  if (*slot < 0 || *slot >= kPieceAttrCount) return r.reject("lock slot out of range");
  EquipmentPiece* e = piece_of(r, 2);
  if (e == nullptr) return;
  const bool locked = (e->suo >> *slot) & 1;
  // The limit applies only when adding a lock; releasing one is always allowed.
  if (!locked && lock_count(*e) >= rules::kMaxLocks) return r.notice("至少保留一条属性可以洗练");
  // The exclusive or flips just this bit: with suo 5, slot 1 gives 7, and slot 1 again gives 5.
  e->suo ^= 1 << *slot;
  r.game.mark_dirty(r.player, kDirtyEquipment);
  r.reply((Msg("suoding_send") << *slot << (locked ? 0 : 1)).s);
}

// "xilian|piece": rerolls the attributes that are not locked.
void on_reforge(Request& r) {
  if (!r.own_fields_are(1)) return;
  EquipmentPiece* e = piece_of(r, 1);
  if (e == nullptr) return;
  Game::Player& p = r.player;
  // The price depends on how many attributes are locked as well as on the level, so it is worked
  // out from the locks as they stand now.
  const std::int64_t cost = rules::reforge_cost(lock_count(*e), e->level);
  if (held(p.data, rules::kStones, 0) < cost) return r.notice("灵石不足");
  take_item(r.game, p, rules::kStones, 0, cost, r.out);
  roll_attributes(r.game, *e, true);
  r.game.mark_dirty(p, kDirtyEquipment);
  Rec v;
  for (const auto a : e->attr) v << a;
  v << e->zs;
  r.reply((Msg("wuqi_xilian") << v.s).s);
}

// "chuan_xie|piece": wears or takes off; wearing takes off the piece in the same slot first.
void on_wear(Request& r) {
  if (!r.own_fields_are(1)) return;
  EquipmentPiece* e = piece_of(r, 1);
  if (e == nullptr) return;
  if (e->shiyong == 0) {
    // The loop does not stop at the first match, so every other worn piece in the slot is taken
    // off. The client gets a message for each, ahead of the one for the requested piece.
    for (auto& other : r.data().equipment) {
      if (&other == e || other.shiyong == 0 || !same_slot(other, *e)) continue;
      other.shiyong = 0;
      r.reply((Msg("chuan_xie") << other.id << 0).s);
    }
    e->shiyong = 1;
  } else {
    e->shiyong = 0;
  }
  r.game.mark_dirty(r.player, kDirtyEquipment);
  r.reply((Msg("chuan_xie") << e->id << e->shiyong).s);
}

// "wuqi_chushou|piece": sells for level x 200 spirit stones.
void on_sell_piece(Request& r) {
  if (!r.own_fields_are(1)) return;
  EquipmentPiece* e = piece_of(r, 1);
  if (e == nullptr) return;
  if (e->shiyong != 0) return r.notice("请先卸下装备");
  Game::Player& p = r.player;
  const std::int64_t stones = rules::kSellStonesPerLevel * std::max(0, e->level);
  // The sum is checked in 64 bits before the piece is removed, because add_item takes a 32-bit
  // amount and a sale refused later would already have cost the piece.
  if (held(p.data, rules::kStones, 0) + stones > std::numeric_limits<std::int32_t>::max())
    return r.notice("灵石已达上限");
  // The id is copied and captured by value because erasing shifts the elements, after which e no
  // longer refers to this piece.
  const std::int32_t id = e->id;
  std::erase_if(p.data.equipment, [id](const EquipmentPiece& x) { return x.id == id; });
  r.game.mark_dirty(p, kDirtyEquipment);
  r.reply("wuqi_chushou");
  add_item(r.game, p, rules::kStones, 0, static_cast<std::int32_t>(stones), r.out);
}

// "dazao_zhuansheng|piece": raises the reincarnation level with blueprints and 女娲石.
void on_zs_forge(Request& r) {
  if (!r.own_fields_are(1)) return;
  EquipmentPiece* e = piece_of(r, 1);
  if (e == nullptr) return;
  if (e->zs >= rules::kMaxZs) return r.notice("已达最高转生等级");
  Game::Player& p = r.player;
  const std::int32_t print = print_of(e->style);
  // Both costs are read from the level before the raise, and both are checked before either is
  // taken, so a shortage of stones cannot use up the blueprints.
  const std::int64_t prints = rules::zs_print_cost(e->zs);
  const std::int64_t stones = rules::zs_stone_cost(e->zs);
  if (held(p.data, print, rules::kZsPrintLevel) < prints) return r.notice("图纸不足");
  if (held(p.data, rules::kNvwaStone, 0) < stones) return r.notice("女娲石不足");
  take_item(r.game, p, print, rules::kZsPrintLevel, prints, r.out);
  take_item(r.game, p, rules::kNvwaStone, 0, stones, r.out);
  ++e->zs;
  r.game.mark_dirty(p, kDirtyEquipment);
  r.reply((Msg("dazao_zhuansheng") << e->zs).s);
}

}  // namespace

void register_equipment(Routes& r) {
  r.add("wuqi_duanzao", on_forge);
  r.add("wuqi_xianqing", on_details);
  r.add("suoding_send", on_lock);
  r.add("xilian", on_reforge);
  r.add("chuan_xie", on_wear);
  r.add("wuqi_chushou", on_sell_piece);
  r.add("dazao_zhuansheng", on_zs_forge);
}

}  // namespace xxs

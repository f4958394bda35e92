/*
 * Mirrors the player's equipment in list_wuqi and draws it as bag slots and a detail panel.
 * open_piece stores an index in wp_sz and asks for details; their reply fills ls_wuqi_Xq and
 * ls_suoding, which the lock and reforge replies then update. Requests translate wp_sz into the
 * piece's id at the moment they are sent. The replies for selling and for the reincarnation forge
 * do not name their piece, so its id is kept in a sent_ field until they arrive. wp_sz also serves
 * the item tab, and beibao_int tells which list it points into.
 */
#include "features/equipment.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "features/dialog.h"
#include "features/feature_util.h"
#include "features/inventory.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace equipment {

namespace {

using feature::in_range;

// The kind word of a piece: staff, armour, or sword for every other code.
const char* kind_word(int32_t style) {
  return style == 0 ? "杖" : style == 15 ? "甲" : "剑";
}
const char* kind_icon(int32_t style) {
  return style == 0 ? "zhang" : style == 15 ? "jia" : "jian";
}
// The forge material follows another split: 0 staff, 1 sword, anything else armour.
const char* material_icon(int32_t style) {
  return style == 0 ? "zhang" : style == 1 ? "jian" : "jia";
}
// The item kind counted against the forge cost. It follows the same split as material_icon, so
// that the icon and the count beside it describe one material.
int32_t material_wid(int32_t style) {
  return style == 0 ? 2 : style == 1 ? 3 : 17;
}

// Worked out in 64 bits so that a large level cannot overflow. Level 3 gives 3 * 10 + 10 = 40 for
// a staff or sword and 3 * 5 + 5 = 20 for armour.
std::string base_line(int32_t style, int32_t level) {
  const int64_t l = level;
  if (style == 0) return "法伤:+" + std::to_string(l * 10 + 10);
  if (style == 15) return "双防:+" + std::to_string(l * 5 + 5);
  return "攻击:+" + std::to_string(l * 10 + 10);
}

std::string piece_name(const zhuye& z, int32_t style, int32_t level) {
  return std::string(kind_word(style)) + "*" + feature::tier_name(z, level);
}

// The order of the values is fixed: "7[3[0[15[1[2" is piece 7 of level 3, suo 0, style 15
// (armour), worn, with zs 2.
wuqi parse_piece(std::string_view field, int k) {
  const auto v = feature::record(field, '[', 6, k);
  wuqi w;
  w.id = feature::value(v[0], k);
  w.level = feature::value(v[1], k);
  w.suo = feature::value(v[2], k);
  w.style = feature::value(v[3], k);
  w.shiyong = feature::value(v[4], k);
  w.zs = feature::value(v[5], k);
  return w;
}

// wp_sz can outlive the entry it named, so it is checked on each use. The pointer leads into
// list_wuqi and is good only until that list changes, which is why callers copy the id out of it.
const wuqi* selected_piece(const zhuye& z) {
  if (!in_range(z.wp_sz, z.list_wuqi.size())) return nullptr;
  return &z.list_wuqi[static_cast<size_t>(z.wp_sz)];
}

std::string pct(int64_t v) {
  return std::to_string(v) + "%";
}

// Text slots 11 to 19; the reforge reply multiplies the three strike attributes too.
void draw_attributes(zhuye& z, const wuqi_xiangqing& x, bool all_multiplied) {
  // With zs 2 the factor is 3, so an hp of 5 is shown as 15%. The 怒气 value is not multiplied in
  // either case.
  const int64_t m = int64_t{x.zs} + 1;
  // With zs 2 and an xixue of 4, the details show 4% and the reforge reply shows 12%.
  const int64_t ms = all_multiplied ? m : 1;
  z.text(11).text = "怒气:+" + std::to_string(x.sudu);
  z.text(12).text = "血量:+" + pct(x.hp * m);
  z.text(13).text = "攻击:+" + pct(x.atk * m);
  z.text(14).text = "防御:+" + pct(x.def * m);
  z.text(15).text = "吸血:+" + pct(x.xixue * ms);
  z.text(16).text = "双倍:+" + pct(x.shuangbei * ms);
  z.text(17).text = "三倍:+" + pct(x.sibei * ms);
  z.text(18).text = "法伤:+" + pct(x.mat * m);
  z.text(19).text = "法防:+" + pct(x.mdf * m);
}

// Reads both ls_suoding and the level in ls_wuqi_Xq, so it has to run after they are updated. Two
// locks on a piece of level 5 cost (2 * 100 + 100) * 5 = 1500.
void draw_cost(zhuye& z) {
  int64_t locked = 0;
  for (int32_t s : z.ls_suoding) locked += s == 1;
  z.text(20).text =
      "当前洗练消耗灵石:" + std::to_string((locked * 100 + 100) * int64_t{z.ls_wuqi_Xq.level});
}

// Lock i sits on button 17 + i, so the nine locks take buttons 17 to 25.
void set_lock_icon(zhuye& z, size_t i, int32_t state) {
  if (auto* icon = z.button(17 + i).get<eng::Image>())
    icon->sprite = state == 0 ? "unlock" : "lock";
}

void on_getwuqi(zhuye& z, const data::Fields& f) {
  // A login chain run again after a reconnection brings the whole list again.
  z.list_wuqi.clear();
  // The last field is not read as a piece: a message of four fields gives pieces from fields 1 and
  // 2.
  if (f.size() >= 3)
    for (size_t k = 1; k + 1 < f.size(); ++k)
      z.list_wuqi.push_back(parse_piece(f.text(k), static_cast<int>(k)));
  // The next link of the login chain, which came here through the getwuqi request that the item
  // list's handler sends.
  z.send_request("getjineng", {"", ""});
}

void on_wuqi_add(zhuye& z, const data::Fields& f) {
  z.list_wuqi.push_back(parse_piece(f.text(1), 1));
  // The slots are shared with the item tab, so they are redrawn only while the equipment tab is on
  // show.
  if (z.beibao_int == 1) wuqi_down_dis(z);
}

void on_wuqi_xianqing(zhuye& z, const data::Fields& f) {
  const auto v = feature::record(f.text(1), '[', 16, 1);
  wuqi_xiangqing x;
  // The order of the pointers is the order of the first 13 values in the record; moving one would
  // put numbers into the wrong attributes.
  int32_t* ints[] = {&x.id,  &x.level, &x.suo,       &x.style, &x.sudu, &x.hp, &x.atk,
                     &x.def, &x.xixue, &x.shuangbei, &x.sibei, &x.mat,  &x.mdf};
  for (size_t i = 0; i < 13; ++i) *ints[i] = feature::value(v[i], 1);
  x.suoding = std::string(v[13]);
  x.shiyong = feature::value(v[14], 1);
  x.zs = feature::value(v[15], 1);
  const auto locks = data::split(x.suoding, ']');
  // The locks are read into a local array and counted first, so a reply with ten of them is
  // dropped before the open details change.
  std::array<int32_t, 9> states{};
  if (locks.size() > states.size()) {
    feature::warn(z, "piece " + std::to_string(x.id) + " has " + std::to_string(locks.size()) +
                         " lock values for 9 attributes; details dropped");
    return;
  }
  for (size_t i = 0; i < locks.size(); ++i) states[i] = feature::value(locks[i], 1);
  // Has to come before draw_cost, which takes the level from here rather than from x.
  z.ls_wuqi_Xq = x;
  const int64_t m = int64_t{x.zs} + 1;
  for (size_t i = 0; i < locks.size(); ++i) {
    z.ls_suoding[i] = states[i];
    set_lock_icon(z, i, states[i]);
  }
  z.text(9).text = piece_name(z, x.style, x.level);
  z.text(10).text = base_line(x.style, x.level);
  draw_attributes(z, x, false);
  draw_cost(z);
  if (eng::Text* t = eng::child_text(&z.button(15), 0)) t->text = x.shiyong == 1 ? "卸下" : "穿戴";
  // The forge captions read "owned/needed", and the need grows with the square of zs + 1: zs 0
  // asks for 10 of the material and 1000 stones, zs 2 for 90 and 9000. Only material stacks of
  // level 17 are counted.
  eng::Image& forge = z.image(46);
  forge.sprite = material_icon(x.style);
  if (eng::Text* t = eng::child_text(forge.object(), 0))
    t->text = inventory::ret_wid_count_level(z, material_wid(x.style), 17) + "/" +
              std::to_string(m * m * 10);
  eng::Image& stone = z.image(47);
  stone.sprite = "nvwashi";
  if (eng::Text* t = eng::child_text(stone.object(), 0))
    t->text = inventory::ret_wid_count(z, 8) + "/" + std::to_string(m * m * 1000);
}

// The slot comes from the server and indexes both the lock array and the buttons, so it is checked
// before either is touched. The cost is redrawn because each lock raises it.
void on_suoding_send(zhuye& z, const data::Fields& f) {
  const int32_t slot = f.int32(1), state = f.int32(2);
  if (!in_range(slot, z.ls_suoding.size())) {
    feature::warn(z, "lock slot " + std::to_string(slot) + " is not one of the 9; ignored");
    return;
  }
  set_lock_icon(z, static_cast<size_t>(slot), state);
  z.ls_suoding[static_cast<size_t>(slot)] = state;
  draw_cost(z);
}

void on_wuqi_xilian(zhuye& z, const data::Fields& f) {
  const auto v = feature::record(f.text(1), '[', 10, 1);
  int32_t n[10];
  for (size_t i = 0; i < 10; ++i) n[i] = feature::value(v[i], 1);
  // Changed in place: the reply brings only the nine attributes and zs, so id, level, style and
  // locks stay as the details reply left them.
  wuqi_xiangqing& x = z.ls_wuqi_Xq;
  x.sudu = n[0];
  x.hp = n[1];
  x.atk = n[2];
  x.def = n[3];
  x.xixue = n[4];
  x.shuangbei = n[5];
  x.sibei = n[6];
  x.mat = n[7];
  x.mdf = n[8];
  x.zs = n[9];
  draw_attributes(z, x, true);
  z.xinxi_dis("洗练成功!");
}

// This reply names its piece, so no sent id is needed to find it.
void on_chuan_xie(zhuye& z, const data::Fields& f) {
  const int32_t id = f.int32(1), shiyong = f.int32(2);
  for (wuqi& w : z.list_wuqi)
    if (w.id == id) w.shiyong = shiyong;
  wuqi_down_dis(z);
  Veil_dis(&z.button(16), 0);
}

// The id the latest request was sent for; nothing when no such request is outstanding.
std::optional<int32_t> take_sent(zhuye& z, std::optional<int32_t>& sent, const char* what) {
  // Reads and clears in one step, so a second reply to the same request finds nothing and is
  // ignored.
  const std::optional<int32_t> id = std::exchange(sent, std::nullopt);
  if (!id) feature::warn(z, std::string(what) + " reply without a request; ignored");
  return id;
}

void on_wuqi_chushou(zhuye& z, const data::Fields&) {
  const auto id = take_sent(z, z.sent_wuqi_chushou, "wuqi_chushou");
  if (!id) return;
  // Removed by id rather than by wp_sz, since the selection or the list may have changed after the
  // request went out.
  std::erase_if(z.list_wuqi, [&](const wuqi& w) { return w.id == *id; });
  wuqi_down_dis(z);
  Veil_dis(&z.button(16), 0);
  z.xinxi_dis("出售成功!");
}

void on_dazao_zhuansheng(zhuye& z, const data::Fields& f) {
  const int32_t zs = f.int32(1);
  const auto id = take_sent(z, z.sent_dazao_zhuansheng, "dazao_zhuansheng");
  if (!id) return;
  for (wuqi& w : z.list_wuqi)
    if (w.id == *id) w.zs = zs;
  wuqi_down_dis(z);
  Veil_dis(&z.button(16), 0);
  z.xinxi_dis("打造成功!");
}

// Case 2: sell the piece open in the detail panel.
std::optional<dialog::Prepared> case_sell(zhuye& z) {
  const wuqi* sel = selected_piece(z);
  if (!sel) return std::nullopt;
  // The closure below carries this id, so OK sells the piece the dialog described even if another
  // is selected by then.
  const int32_t id = sel->id;
  // The details describe this piece once their reply has come; until then its list entry does.
  const int32_t level = z.ls_wuqi_Xq.id == id ? z.ls_wuqi_Xq.level : sel->level;
  dialog::Prepared p;
  p.title = "出售武器";
  // A piece of level 4 is announced at 4 * 200 = 800.
  p.detail = "出售武器可以获得灵石:" + std::to_string(int64_t{level} * 200) + "个";
  p.send = [id](zhuye& zz) { wuqi_chushou(zz, id); };
  return p;
}

void send_for_piece(zhuye& z, const char* keyword, std::optional<int32_t>* sent) {
  const wuqi* sel = selected_piece(z);
  if (!sel) return;
  const int32_t id = sel->id;
  // The id is remembered only when the request really went out; otherwise a later stray reply
  // would be applied to this piece. A null sent marks actions that need no such record.
  if (feature::send_tracked(z, keyword, {std::to_string(id)}) && sent) *sent = id;
}

}  // namespace

void register_handlers() {
  dispatch::add("getwuqi", on_getwuqi);
  dispatch::add("wuqi_add", on_wuqi_add);
  dispatch::add("wuqi_xianqing", on_wuqi_xianqing);
  dispatch::add("suoding_send", on_suoding_send);
  dispatch::add("wuqi_xilian", on_wuqi_xilian);
  dispatch::add("chuan_xie", on_chuan_xie);
  dispatch::add("wuqi_chushou", on_wuqi_chushou);
  dispatch::add("dazao_zhuansheng", on_dazao_zhuansheng);
  dialog::add_case(2, case_sell);
}

void bind_controls(zhuye& z) {
  bind_tap(z, z.button(12), [&z] { wuqi_down_dis(z); });
  bind_tap(z, z.button(13), [&z] { dialog::xinxi_peizhi(z, 2); });
  bind_tap(z, z.button(14), [&z] { xilian(z); });
  bind_tap(z, z.button(15), [&z] { chuan_xie(z); });
  close_on_own_tap(z, z.button(16));
  for (int32_t i = 0; i < 9; ++i)
    bind_tap(z, z.button(17 + static_cast<size_t>(i)), [&z, i] { suoding_send(z, i); });
  bind_tap(z, z.button2(89), [&z] { dazao_zhuansheng(z); });
}

void wuqi_down_dis(zhuye& z) {
  // Set along with the drawing, because beibao_dianji uses it to decide whether a tapped slot
  // means an item or a piece.
  z.beibao_int = 1;
  z.text(3).text = "武器";
  for (size_t a = 0; a < z.list_wuqi.size(); ++a) {
    const wuqi& w = z.list_wuqi[a];
    // slot_button adds rows as needed, so the list may be longer than the rows made so far.
    eng::Object& slot = inventory::slot_button(z, a);
    if (eng::Text* t = eng::child_text(&slot, 2)) t->text = w.shiyong == 1 ? "戴" : "";
    if (eng::Text* t = eng::child_text(&slot, 3)) t->text = "+" + std::to_string(w.zs);
    if (eng::Text* t = eng::child_text(&slot, 0)) t->text = piece_name(z, w.style, w.level);
    if (eng::Text* t = eng::child_text(&slot, 1)) t->text.clear();
    if (eng::Image* icon = eng::child_image(&slot, 1)) {
      icon->sprite = kind_icon(w.style);
      // Emptying a slot sets its icon's alpha to 0, so a slot in use again needs it restored.
      icon->color.a = 1;
    }
  }
  // Clears the rows past the last piece: with 5 pieces and 12 rows these are rows 5 to 11. An
  // empty name marks a row that is already clear.
  for (size_t b = z.list_wuqi.size(); b < z.list_button.size(); ++b) {
    eng::Object* slot = z.list_button[b];
    eng::Text* name = eng::child_text(slot, 0);
    if (!name || name->text.empty()) continue;
    // The worn mark and the reincarnation level go too, or an emptied slot would keep them.
    for (size_t k : {size_t{0}, size_t{1}, size_t{2}, size_t{3}})
      if (eng::Text* t = eng::child_text(slot, k)) t->text.clear();
    if (eng::Image* icon = eng::child_image(slot, 1)) icon->color.a = 0;
  }
}

// The panel opens before the reply, so until then it shows the previous piece's details; case_sell
// compares ids for that reason.
void open_piece(zhuye& z, int32_t xx) {
  if (!in_range(xx, z.list_wuqi.size())) return;
  z.wp_sz = xx;
  z.send_request("wuqi_xianqing", {std::to_string(z.list_wuqi[static_cast<size_t>(xx)].id)});
  Veil_dis(&z.button(16), 1);
}

void suoding_send(zhuye& z, int32_t sz) {
  const wuqi* sel = selected_piece(z);
  if (!sel) return;
  z.send_request("suoding_send", {std::to_string(sz), std::to_string(sel->id)});
}

void xilian(zhuye& z) {
  send_for_piece(z, "xilian", nullptr);
}

void chuan_xie(zhuye& z) {
  send_for_piece(z, "chuan_xie", nullptr);
}

void dazao_zhuansheng(zhuye& z) {
  send_for_piece(z, "dazao_zhuansheng", &z.sent_dazao_zhuansheng);
}

// Takes the id from the dialog instead of the selection. Only the latest sale is remembered, so a
// second request before the reply replaces the first id.
void wuqi_chushou(zhuye& z, int32_t piece_id) {
  if (feature::send_tracked(z, "wuqi_chushou", {std::to_string(piece_id)}))
    z.sent_wuqi_chushou = piece_id;
}

}  // namespace equipment

/*
 * Mirrors the player's item stacks in list_wupin and draws them into the bag slots, which the
 * equipment tab shares. Server messages replace, add, change or remove stacks, after which the
 * counters in texts 24 and 25 are redrawn. A tap on a slot goes to an item or a piece of equipment
 * according to beibao_int; for an item, the panel sets wp_sz and the slider sets wp_zsz_int. The
 * two dialog cases read both when they open and turn them into a request, so a stack has to be
 * selected first.
 */
#include "features/inventory.h"

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "features/dialog.h"
#include "features/equipment.h"
#include "features/feature_util.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace inventory {

namespace {

using feature::in_range;

// id[wid[count[level; a kind outside the item catalogue gives nothing (and a warning).
std::optional<wupin> parse_stack(const zhuye& z, std::string_view field, int k) {
  const auto v = feature::record(field, '[', 4, k);
  wupin s{feature::value(v[0], k), feature::value(v[1], k), feature::value(v[2], k),
          feature::value(v[3], k)};
  // Stacks reach list_wupin through this check, which is why open_item_panel and case_item_action
  // can look their kind up with at().
  if (!in_range(s.wid, globle::wupin_gouzao_sz.size())) {
    feature::warn(z, "stack " + std::to_string(s.id) + " of unknown kind " + std::to_string(s.wid) +
                         " dropped");
    return std::nullopt;
  }
  return s;
}

// The counters are visible whichever tab is open, but the slots are redrawn only on the item tab,
// or items would overwrite the pieces shown there.
void refresh(zhuye& z) {
  if (z.beibao_int == 0) wupin_down_dis(z);
  updata_sj(z);
}

void on_getwupin(zhuye& z, const data::Fields& f) {
  // A login chain run again after a reconnection brings the whole list again.
  z.list_wupin.clear();
  for (size_t k = 1; k < f.size(); ++k)
    if (auto s = parse_stack(z, f.text(k), static_cast<int>(k))) z.list_wupin.push_back(*s);
  // Asks for the equipment list next, whose handler in turn carries the login chain on.
  z.send_request("getwuqi", {"", ""});
  updata_sj(z);
}

void on_wupin_add(zhuye& z, const data::Fields& f) {
  std::optional<wupin> s = parse_stack(z, f.text(1), 1);
  (void)f.int32(2);
  if (!s) return;
  z.list_wupin.push_back(*s);
  refresh(z);
}

void on_wupin_add2(zhuye& z, const data::Fields& f) {
  const int32_t wid = f.int32(1), amount = f.int32(2), level = f.int32(3);
  // Adds the amount to each stack of this kind and level, and creates none when there is no match;
  // a new stack comes with wupin_add.
  for (wupin& s : z.list_wupin)
    if (s.wid == wid && s.level == level) {
      // The server's count is the truth; wrap as 32-bit arithmetic would, without overflow.
      s.count =
          static_cast<int32_t>(static_cast<uint32_t>(s.count) + static_cast<uint32_t>(amount));
    }
  refresh(z);
}

// The count in this message is what remains, not what was taken away: a stack of 8 with a count of
// 5 becomes 5, and 0 removes it.
void on_wupin_jian(zhuye& z, const data::Fields& f) {
  const int32_t wid = f.int32(1), count = f.int32(2), level = f.int32(3);
  for (size_t i = 0; i < z.list_wupin.size();) {
    wupin& s = z.list_wupin[i];
    if (s.wid == wid && s.level == level) {
      s.count = count;
      if (count == 0) {
        // Erasing moves the next stack to index i, so the loop goes on without advancing;
        // otherwise that stack would be skipped.
        z.list_wupin.erase(z.list_wupin.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }
  refresh(z);
}

// The stack the item panel shows, when the selection still names one.
const wupin* selected_stack(const zhuye& z) {
  // Removing stacks can leave wp_sz past the end, so it is checked on each use. The pointer is
  // good only until list_wupin changes.
  if (!in_range(z.wp_sz, z.list_wupin.size())) return nullptr;
  return &z.list_wupin[static_cast<size_t>(z.wp_sz)];
}

// Case 0: use a graded pill at once, forge a treasure or a skin, or sell.
std::optional<dialog::Prepared> case_item_action(zhuye& z) {
  const wupin* sel = selected_stack(z);
  if (!sel) return std::nullopt;
  // Copied, and turned into strings for the closures, so that what OK sends no longer depends on
  // the list, the selection or the slider.
  const wupin stack = *sel;
  const int32_t quantity = z.wp_zsz_int;
  const std::string q = std::to_string(quantity);
  const std::string id = std::to_string(stack.id);
  dialog::Prepared p;
  p.hide_item_panel = true;
  // These kinds skip the dialog: with send_now set, the request goes out at once and the title
  // lines are not needed.
  if (stack.wid == 12 || stack.wid == 13) {
    p.send_now = true;
    p.send = [id, q](zhuye& zz) { zz.send_request("shiyong", {id, q}); };
    return p;
  }
  if (stack.wid == 9) {
    p.title = "打造法宝";
    p.description = "打造可以获得法宝.";
    p.detail = "打造法宝需要100天灵珠.";
    p.send = [q](zhuye& zz) { zz.send_request("dazao_fb", {"", q}); };
    return p;
  }
  if (stack.wid == 10) {
    p.title = "打造皮肤";
    p.description = "打造可以获得一级皮肤.";
    p.detail = "打造皮肤需要100勾玉.";
    p.send = [q](zhuye& zz) { zz.send_request("dazao", {"", q}); };
    return p;
  }
  const int64_t price = globle::wupin_gouzao_sz.at(static_cast<size_t>(stack.wid)).jiage;
  p.title = "出售物品";
  p.description = "当前物品单价:" + std::to_string(price) + "灵石";
  // Multiplied in 64 bits so that a large stack cannot overflow. A quantity of 3 at a price of 50
  // shows 150.
  p.detail = "出售后获得总灵石:" + std::to_string(int64_t{quantity} * price);
  p.send = [id, q](zhuye& zz) { zz.send_request("wupin_chushou", {id, q}); };
  return p;
}

// Case 1: forge one piece from a blueprint. The server makes one piece per request, so the
// dialog shows one and the request carries one, whatever the slider says.
std::optional<dialog::Prepared> case_forge(zhuye& z) {
  const wupin* sel = selected_stack(z);
  if (!sel) return std::nullopt;
  const wupin stack = *sel;
  const std::string id = std::to_string(stack.id);
  const char* kind = stack.wid == 2 ? "杖" : stack.wid == 17 ? "甲" : "剑";
  dialog::Prepared p;
  p.hide_item_panel = true;
  p.title = "锻造装备 X 1";
  p.description =
      std::string("锻造后,会获得装备:[") + kind + "*" + feature::tier_name(z, stack.level) + " X1]";
  // A blueprint of level 3 announces a cost of 3 * 100 = 300.
  p.detail = "锻造此数量装备会消耗玄铁:" + std::to_string(int64_t{stack.level} * 100);
  p.send = [id](zhuye& zz) { zz.send_request("wuqi_duanzao", {id, "1"}); };
  return p;
}

// The stored quantity and its label change together, so the dialog acts on the number the player
// sees.
void set_quantity(zhuye& z, int32_t quantity) {
  z.wp_zsz_int = quantity;
  z.text(5).text = "选择数量:" + std::to_string(quantity);
}

// Count × value, truncated toward zero, inside 32 bits.
int32_t share_of(int64_t count, float value) {
  const double v = static_cast<double>(count) * static_cast<double>(value);
  // Both tests are negated so that a NaN, for which comparisons are false, leaves here instead of
  // reaching the cast, where it would be undefined behaviour. In the normal case a count of 7 at
  // 0.5 gives 3.5 and so 3.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void open_item_panel(zhuye& z, int32_t xx) {
  // Rows past the last stack stay tappable, so a tap on an empty one ends here.
  if (!in_range(xx, z.list_wupin.size())) return;
  z.wp_sz = xx;
  Veil_dis(&z.button(5), 1);
  const wupin& s = z.list_wupin[static_cast<size_t>(xx)];
  const wupin_gouzao& c = globle::wupin_gouzao_sz.at(static_cast<size_t>(s.wid));
  z.text(4).text = c.name;
  z.image(2).sprite = c.pic;
  z.text(42).text = c.shuoming;
  eng::Object& b6 = z.button(6);
  eng::Object& b7 = z.button(7);
  auto label = [&](const char* t) {
    if (eng::Text* l = eng::child_text(&b6, 0)) l->text = t;
  };
  // leixing decides which of the two action buttons appear. Button 6 opens case 0 and button 7 the
  // blueprint case, so only type 2 offers both.
  switch (c.leixing) {
    case 1:
      label("使用");
      // Set in each branch that shows the button, because type 2 moves it left to make room for
      // button 7 and the panel is reused.
      b6.position = {0, -175, 0};
      Veil_dis(&b6, 1);
      Veil_dis(&b7, 0);
      break;
    case 2:
      label("出售");
      b6.position = {-199.05f, -175, 0};
      Veil_dis(&b6, 1);
      Veil_dis(&b7, 1);
      break;
    case 3:
      label("打造");
      b6.position = {0, -175, 0};
      Veil_dis(&b6, 1);
      Veil_dis(&b7, 0);
      break;
    default:
      Veil_dis(&b6, 0);
      Veil_dis(&b7, 0);
      break;
  }
  // Moving the slider from code calls its handler, which rounds down; the quantity is set after.
  if (s.count >= 1) {
    // The slider stands for a share of the stack, so one item out of 4 is 0.25. A count below 1
    // takes the other branch, which also avoids dividing by zero.
    z.scrollbar(0).set_value(1.0f / static_cast<float>(s.count));
    set_quantity(z, 1);
  } else {
    z.scrollbar(0).set_value(0);
    set_quantity(z, 0);
  }
}

}  // namespace

void register_handlers() {
  dispatch::add("getwupin", on_getwupin);
  dispatch::add("wupin_add", on_wupin_add);
  dispatch::add("wupin_add2", on_wupin_add2);
  dispatch::add("wupin_jian", on_wupin_jian);
  dialog::add_case(0, case_item_action);
  dialog::add_case(1, case_forge);
}

void bind_controls(zhuye& z) {
  bind_tap(z, z.button(2), [&z] {
    wupin_down_dis(z);
    Veil_dis(&z.button(4), 1);
  });
  bind_tap(z, z.button(3), [&z] { Veil_dis(&z.button(4), 0); });
  close_on_own_tap(z, z.button(4));
  bind_tap(z, z.button(11), [&z] { wupin_down_dis(z); });
  close_on_own_tap(z, z.button(5));
  bind_tap(z, z.button(6), [&z] { dialog::xinxi_peizhi(z, 0); });
  bind_tap(z, z.button(7), [&z] { dialog::xinxi_peizhi(z, 1); });
  z.scrollbar(0).add_listener([&z](float v) { wipun_sl_dis(z, v); });
}

// Makes the bag start with at least 12 rows; a longer list gets more through slot_button.
void make_rows(zhuye& z) {
  for (size_t b = z.list_button.size(); b < 12; ++b) slot_button(z, b);
}

// Rows are added in order until b exists: with 12 rows, asking for 14 creates 12, 13 and 14. Each
// row's listener keeps its own index, so a row has to stay at its place in list_button.
eng::Object& slot_button(zhuye& z, size_t b) {
  while (z.list_button.size() <= b) {
    eng::Object* row = eng::instantiate(z.button(1), &z.container(1));
    row->active = true;
    const auto k = static_cast<int32_t>(z.list_button.size());
    // Bag slots play no tap sound.
    if (auto* btn = row->get<eng::Button>()) btn->add_listener([&z, k] { beibao_dianji(z, k); });
    z.list_button.push_back(row);
  }
  return *z.list_button[b];
}

std::string stack_name(const zhuye& z, int32_t wid, int32_t level) {
  if (!in_range(wid, globle::wupin_gouzao_sz.size())) return "";
  std::string name = globle::wupin_gouzao_sz[static_cast<size_t>(wid)].name;
  // The level means different things by kind: for 2, 3 and 17 it is a tier name, for 12 and 13 a
  // grade numeral, and for other kinds it is not shown.
  if (wid == 2 || wid == 3 || wid == 17) name += "*" + feature::tier_name(z, level);
  if (wid == 12 || wid == 13) name += "*" + feature::numeral(z, level) + "品";
  return name;
}

void wupin_down_dis(zhuye& z) {
  z.beibao_int = 0;
  z.text(3).text = "物品";
  for (size_t b = 0; b < z.list_wupin.size(); ++b) {
    const wupin& s = z.list_wupin[b];
    eng::Object& slot = slot_button(z, b);
    if (eng::Text* t = eng::child_text(&slot, 0)) t->text = stack_name(z, s.wid, s.level);
    if (eng::Text* t = eng::child_text(&slot, 1)) t->text = "X" + std::to_string(s.count);
    if (eng::Image* icon = eng::child_image(&slot, 1)) {
      icon->sprite = in_range(s.wid, globle::wupin_gouzao_sz.size())
                         ? globle::wupin_gouzao_sz[static_cast<size_t>(s.wid)].pic
                         : "";
      // Restores the alpha as well, which is 0 on a slot that was emptied before.
      icon->color = {1, 1, 1, 1};
    }
  }
  // Goes over the used rows too, because texts 2 and 3 hold the equipment tab's worn mark and
  // level and would otherwise remain beside an item. Names, counts and icons are cleared only past
  // the last stack: going from 5 stacks to 3 empties rows 3 and 4.
  for (size_t b = 0; b < z.list_button.size(); ++b) {
    eng::Object* slot = z.list_button[b];
    if (eng::Text* t = eng::child_text(slot, 2)) t->text.clear();
    if (eng::Text* t = eng::child_text(slot, 3)) t->text.clear();
    eng::Text* name = eng::child_text(slot, 0);
    if (b >= z.list_wupin.size() && name && !name->text.empty()) {
      name->text.clear();
      if (eng::Text* t = eng::child_text(slot, 1)) t->text.clear();
      if (eng::Image* icon = eng::child_image(slot, 1)) icon->color.a = 0;
    }
  }
}

// The rows are the same objects on both tabs, so xx is an index into whichever list is drawn at
// the time of the tap.
void beibao_dianji(zhuye& z, int32_t xx) {
  if (z.beibao_int == 0)
    open_item_panel(z, xx);
  else
    equipment::open_piece(z, xx);
}

// A value of 0.25 on a stack of 20 selects 5. Without a valid selection the quantity becomes 0.
void wipun_sl_dis(zhuye& z, float value) {
  const wupin* s = selected_stack(z);
  set_quantity(z, s ? share_of(s->count, value) : 0);
}

// Gives the count of the first stack of this kind whatever its level, not a sum over several
// stacks; a kind that is absent counts as 0.
int64_t count_of(const zhuye& z, int32_t wid) {
  for (const wupin& s : z.list_wupin)
    if (s.wid == wid) return s.count;
  return 0;
}

// As count_of, but the level has to match as well, for materials that are kept in separate stacks
// by level.
int64_t count_of_level(const zhuye& z, int32_t wid, int32_t level) {
  for (const wupin& s : z.list_wupin)
    if (s.wid == wid && s.level == level) return s.count;
  return 0;
}

std::string ret_wid_count(const zhuye& z, int32_t wid) {
  return std::to_string(count_of(z, wid));
}

std::string ret_wid_count_level(const zhuye& z, int32_t wid, int32_t level) {
  return std::to_string(count_of_level(z, wid, level));
}

// Kinds 0 and 1 feed the two counters. The counts are assigned, not added up, so if a kind has
// several stacks the last one is shown.
void updata_sj(zhuye& z) {
  int32_t s = 0, b = 0;
  for (const wupin& w : z.list_wupin) {
    if (w.wid == 0) s = w.count;
    if (w.wid == 1) b = w.count;
  }
  // After the loop, so that an emptied bag shows 0 rather than the last count seen.
  z.text(24).text = data::return_str(s);
  z.text(25).text = data::return_str(b);
}

}  // namespace inventory

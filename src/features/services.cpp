/*
 * Sends the requests behind these services and draws what comes back. A tap bound in bind_controls
 * either sends at once or shows a panel first, and the registered handlers change the screen when
 * the reply arrives. Refreshing a boost takes a longer path: the row tap stores its number in
 * zhuye, dialog case 18 builds the confirmation from that number, and the reply to the refresh
 * asks for the whole boost list again.
 */
#include "features/services.h"

#include <string>
#include <string_view>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "features/dialog.h"
#include "features/feature_util.h"
#include "features/inventory.h"
#include "net/request.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace services {

namespace {

// Indexed by a boost code's remainder after division by 3.
constexpr std::array<const char*, 3> kGrade = {"低阶", "中阶", "高阶"};

void set_child_text(eng::Object* o, size_t k, std::string s) {
  if (eng::Text* t = eng::child_text(o, k)) t->text = std::move(s);
}

void on_qiandao(zhuye& z, const data::Fields&) {
  z.xinxi_dis("签到成功！");
}

void on_renwu_lingqu(zhuye& z, const data::Fields&) {
  z.xinxi_dis("奖励领取成功!");
  Veil_dis(&z.button2(11), 0);
}

// Draws every row as an empty slot first, then overwrites those the reply fills. Both size checks
// come before the old rows are destroyed, so a dropped reply leaves the previous drawing in place.
// Integer division cuts toward zero: levels -9 to 9 give one row, 10 to 19 give two, and anything
// below -9 gives none.
void on_get_zengyi(zhuye& z, const data::Fields& f) {
  // Rows follow the worn treasure's level as the client last heard it.
  const int64_t rows = z.fabao_level >= -9 ? int64_t{z.fabao_level} / 10 + 1 : 0;
  const size_t slots = f.size() - 1;
  if (rows > kMaxBoostRows)
    return feature::warn(z, "get_zengyi: treasure level " + std::to_string(z.fabao_level) +
                                " asks for too many boost rows; dropped");
  // Field i is written to row i - 1 below, so this check keeps that index inside the list. Fewer
  // slots than rows is fine: the rest keep the refresh hint.
  if (static_cast<int64_t>(slots) > rows)
    return feature::warn(z, "get_zengyi: " + std::to_string(slots) + " slots for " +
                                std::to_string(rows) + " rows; dropped");
  eng::Object& box = z.container(16);
  for (const auto& ch : box.children()) ch->destroy();
  z.list_Image_zengyi.clear();
  z.list_zengyi.clear();
  for (int64_t k = 0; k < rows; ++k) {
    eng::Object* row = eng::instantiate(*z.image(38).object(), &box);
    row->active = true;
    z.list_Image_zengyi.push_back(row);
    set_child_text(row, 0, "请刷新来增加灵气获得");
    const auto xx = static_cast<int32_t>(k);
    if (eng::Button* b = eng::first_child_button(row))
      b->add_listener([&z, xx] {
        zhuye::play(z.music);
        zengyi_sx(z, xx);
      });
  }
  for (size_t i = 1; i < f.size(); ++i) {
    const std::string_view s = f.text(i);
    bool duplicate = false;
    // Only earlier fields are compared, so of two equal boosts the first can still take effect and
    // the second cannot.
    for (size_t j = 1; j < i; ++j) duplicate = duplicate || f.text(j) == s;
    if (s == "-1") continue;
    const int32_t w = f.int32(i);
    // A code the game does not have is shown as an empty slot.
    if (w < 0 || w > 11) {
      feature::warn(z, "get_zengyi: boost code " + std::to_string(w) + " drawn as empty");
      continue;
    }
    // The quotient picks the category and the remainder the grade. Code 7 gives c = 2 and g = 1:
    // middle grade, 20 * 1 + 20 = 40%, in effect only while fb_sz_jie[2] is 2.
    const auto c = static_cast<size_t>(w / 3);
    const auto g = static_cast<size_t>(w % 3);
    const bool effective = z.fb_sz_jie[c] == static_cast<int32_t>(g) + 1 && !duplicate;
    set_child_text(z.list_Image_zengyi[i - 1], 0,
                   "[" + std::string(kGrade[g]) + std::string(zhuye::fabao_fl[c]) + "] 灵气获得:+" +
                       std::to_string(20 * g + 20) + "%(" + (effective ? "生效" : "未生效") + ")");
  }
}

// Nothing is read from this reply; the new boosts are drawn when the get_zengyi reply comes.
void on_zengyi_sx(zhuye& z, const data::Fields&) {
  get_zengyi(z);
  z.xinxi_dis("刷新成功");
}

// At level 3 the panel shows 30% now, 40% for the next level, and 60 in front of the slash.
void on_get_lingchi(zhuye& z, const data::Fields& f) {
  const int64_t level = f.int32(1);
  eng::Object* pool = z.image(44).object();
  set_child_text(pool, 0, "等级: " + std::string(f.text(1)) + "级");
  set_child_text(pool, 1, "掉落灵石玄铁加成:  " + std::to_string(level * 10) + "%");
  set_child_text(pool, 2, "下一级掉落加成: " + std::to_string(level * 10 + 10) + "%");
  set_child_text(z.image(45).object(), 0,
                 std::to_string(level * 15 + 15) + "/" + inventory::ret_wid_count(z, 11));
}

// The treasure and the row are copied into the closure, so the request names what was chosen when
// the dialog was prepared, even if either changes before the player confirms.
std::optional<dialog::Prepared> case_refresh(zhuye& z) {
  dialog::Prepared p;
  p.title = "刷新增益";
  p.description = "刷新增益需要5000灵石";
  p.detail = "可以刷新各种灵气增益";
  const std::string treasure = std::to_string(z.fabao_int);
  const std::string slot = std::to_string(z.zengyi_int);
  p.send = [treasure, slot](zhuye& zz) { zz.send_request("zengyi_sx", {treasure, slot}); };
  return p;
}

}  // namespace

void qiandao(zhuye& z) {
  z.send_request("qiandao", {""});
}
void renwu_lingqu(zhuye& z) {
  z.send_request("renwu_lingqu", {""});
}
void get_zengyi(zhuye& z) {
  z.send_request("get_zengyi", {""});
}
void get_lingchi(zhuye& z) {
  z.send_request("get_lingchi", {""});
}
void shengji_lingchi(zhuye& z) {
  z.send_request("shengji_lingchi", {""});
}
void sousuo_xianfu(zhuye& z) {
  // Sent even when empty: the server says what is missing.
  z.send_request("sousuo_xianfu", {net::strip_typed(z.input(4).text)});
}

// The row must be stored before the dialog opens, because case_refresh reads it from there.
void zengyi_sx(zhuye& z, int32_t xx) {
  z.zengyi_int = xx;
  dialog::xinxi_peizhi(z, 18);
}

void register_handlers() {
  dispatch::add("qiandao", on_qiandao);
  dispatch::add("renwu_lingqu", on_renwu_lingqu);
  dispatch::add("get_zengyi", on_get_zengyi);
  dispatch::add("zengyi_sx", on_zengyi_sx);
  dispatch::add("get_lingchi", on_get_lingchi);
  dialog::add_case(18, case_refresh);
}

void bind_controls(zhuye& z) {
  bind_tap(z, z.button(96), [&z] { qiandao(z); });
  bind_tap(z, z.button2(10), [&z] { renwu_lingqu(z); });
  bind_tap(z, z.button2(63), [&z] {
    Veil_dis(&z.button2(64), 1);
    get_zengyi(z);
  });
  close_on_own_tap(z, z.button2(64));
  bind_tap(z, z.button2(80), [&z] {
    Veil_dis(&z.button2(81), 1);
    get_lingchi(z);
  });
  close_on_own_tap(z, z.button2(81));
  bind_tap(z, z.button2(82), [&z] { shengji_lingchi(z); });
  // The search box: its panel opens from the menu and closes on its backdrop.
  if (auto* scene = z.runtime().scene()) {
    eng::Object* panel = scene->slots.get("search_panel");
    eng::Object* open = scene->slots.get("search_open");
    if (panel && open) {
      bind_tap(z, *open, [panel] { Veil_dis(panel, 1); });
      close_on_own_tap(z, *panel);
    }
  }
  bind_tap(z, z.button2(85), [&z] { sousuo_xianfu(z); });
}

}  // namespace services

/*
 * Runs the sect screens: picking one of four listed sects to join, founding one, the member list,
 * the sect challenge, the shop and leaving. Taps send requests, and the reply handlers open, fill
 * or close the panels. The pick is shared through z: xm_id holds the four ids as text, with "-1"
 * for an empty entry, and xm_id_int the index chosen, with -1 for none. The shop works alike
 * through z.int_sp, which a row's tap sets before it opens the dialog. Member and shop rows are
 * made ahead, the shop's from the catalogue tables, which must be loaded by then.
 */
#include "features/sect.h"

#include <array>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "engine/lookup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "features/chat.h"
#include "features/dialog.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace sect {

namespace {

// Entries listed at once; they stand on buttons 33 to 36, and kCircled has one mark for each.
constexpr size_t kEntries = 4;
constexpr size_t kMemberRows = 20;
constexpr std::array<const char*, kEntries> kCircled = {"①", "②", "③", "④"};
constexpr eng::Color kUnselected{0.2901961f, 0.4627451f, 0.3137255f, 1};
constexpr eng::Color kSelected{0.11764706f, 1, 0, 1};

eng::Text* entry_text(zhuye& z, size_t i) {
  return eng::child_text(&z.button(33 + i), 0);
}

void set_text(eng::Object* row, size_t k, std::string text) {
  if (eng::Text* t = eng::child_text(row, k)) t->text = std::move(text);
}

// Field 1 is a list of "name]id" pieces parted by '['. "Lotus]7[Crane]12" gives entries 0 and 1
// the ids "7" and "12", and entries 2 and 3 become "-1" with no text.
void on_xianmeng_no(zhuye& z, const data::Fields& f) {
  // The old index would point into the new list, so the choice is dropped before the entries
  // change, and filled entries go back to the unselected colour.
  z.xm_id_int = -1;
  const auto pieces = data::split(f.text(1), '[');
  if (pieces.size() > kEntries)
    z.runtime().log().warning("xianmeng_no: " + std::to_string(pieces.size()) +
                              " sects for four entries; the rest dropped");
  for (size_t i = 0; i < kEntries; ++i) {
    eng::Text* t = entry_text(z, i);
    if (i < pieces.size() && !pieces[i].empty()) {
      const auto parts = data::split(pieces[i], ']');
      if (parts.size() < 2)
        throw data::field_error("xianmeng_no field 1: entry " + std::to_string(i) + " has no ']'");
      if (t) {
        t->color = kUnselected;
        t->text = std::string("  ") + kCircled[i] + "  " + std::string(parts[0]);
      }
      // Stored even when the button has no text, since joining depends on the id and not on the
      // label.
      z.xm_id[i] = std::string(parts[1]);
    } else {
      z.xm_id[i] = "-1";
      if (t) t->text.clear();
    }
  }
  Veil_dis(&z.button(39), 1);
}

void on_xianmeng_yes(zhuye& z, const data::Fields& f) {
  z.text(27).text = std::string(f.text(1));
}

// Besides the text that xianmeng_yes sets, this closes the founding panel, button 41, and the list
// of sects, button 39.
void on_xianmeng_yes2(zhuye& z, const data::Fields& f) {
  z.text(27).text = std::string(f.text(1));
  Veil_dis(&z.button(41), 0);
  Veil_dis(&z.button(39), 0);
}

void on_jiaru(zhuye& z, const data::Fields&) {
  Veil_dis(&z.button(39), 0);
  z.xinxi_dis("恭喜,加入成功!");
}

// Fields 1 to 4 fill the panel's texts, and each field from 5 on is one member as
// "name[contribution".
void on_lmxq(zhuye& z, const data::Fields& f) {
  Veil_dis(&z.button(47), 1);
  z.text(58).text = std::string(f.text(1));
  z.text(59).text = std::string(f.text(2));
  z.text(60).text = std::string(f.text(3));
  z.text(73).text = std::string(f.text(4));
  // The keyword counts as field 0, so a reply of size 8 has three members, in fields 5, 6 and 7.
  const size_t members = f.size() - 5;
  if (members > z.list_Image_lmcy.size())
    z.runtime().log().warning("lmxq_get: " + std::to_string(members) + " members for " +
                              std::to_string(z.list_Image_lmcy.size()) + " rows; the rest dropped");
  for (size_t i = 0; i < z.list_Image_lmcy.size(); ++i) {
    eng::Object* row = z.list_Image_lmcy[i];
    // Rows are reused between replies, so those past the last member are hidden and line up again
    // when a longer list comes.
    if (i >= members) {
      Veil_image_dis(row, 0);
      continue;
    }
    const auto parts = data::split(f.text(i + 5), '[');
    if (parts.size() < 2)
      throw data::field_error("lmxq_get field " + std::to_string(i + 5) + ": no '['");
    set_text(row, 0, std::to_string(i + 1));
    // The first member sent is labelled as the leader and the others as members, so the reply's
    // order matters.
    set_text(row, 1, (i == 0 ? "盟主:" : "成员:") + std::string(parts[0]));
    set_text(row, 2, "贡献值:" + std::string(parts[1]));
    Veil_image_dis(row, 1);
  }
}

// Closes the detail panel and button 31 beneath it, since both show the sect just left.
void on_tuichu(zhuye& z, const data::Fields&) {
  Veil_dis(&z.button(47), 0);
  Veil_dis(&z.button(31), 0);
  z.xinxi_dis("仙盟退出成功!");
}

void on_get_xm_fb(zhuye& z, const data::Fields& f) {
  const std::string level(f.text(1));
  const std::string left(f.text(2));
  Veil_dis(&z.button(42), 1);
  z.text(51).text = "魔族妖女 Lv" + level;
  z.text(52).text = "剩余挑战次数:" + left;
}

// Case 8: a skill point of the sect shop, for the good selected when the dialog opened.
std::optional<dialog::Prepared> shop_case(zhuye& z) {
  const auto& shop = globle::shangpin_gouzao_sz;
  const auto& skills = globle::jineng_gouzao_sz;
  // The sign is tested before the cast, because a negative index would turn into a huge size_t. No
  // good selected, or one whose sid names no skill, gives no dialog.
  if (z.int_sp < 0 || static_cast<size_t>(z.int_sp) >= shop.size()) return std::nullopt;
  const int32_t s = shop[static_cast<size_t>(z.int_sp)].sid;
  if (s < 0 || static_cast<size_t>(s) >= skills.size()) return std::nullopt;
  const jineng_gouzao& k = skills[static_cast<size_t>(s)];
  dialog::Prepared p;
  p.title = k.name;
  p.description = "购买此技能点可以对此技能开通或升阶.";
  p.detail = k.shuoming + "此技能最高" + std::to_string(k.maxJie) + "阶";
  // The good is copied when the dialog is prepared, so a later change of z.int_sp cannot alter
  // what is bought. The request carries the good's position in the shop table, not the skill's
  // sid.
  p.send = [good = z.int_sp](zhuye& zz) { zz.send_request("xm_jn_xuexi", {std::to_string(good)}); };
  return p;
}

std::optional<dialog::Prepared> leave_case(zhuye&) {
  dialog::Prepared p;
  p.title = "退出仙盟";
  p.description = "退出仙盟后需要24小时才能再加入仙盟";
  p.detail = "退出仙盟贡献不会清零";
  // Preparing the dialog sends nothing; the request to leave is made only when p.send is run.
  p.send = [](zhuye& zz) { tuichu_xm(zz); };
  return p;
}

}  // namespace

void register_handlers() {
  dispatch::add("xianmeng_no", on_xianmeng_no);
  dispatch::add("xianmeng_yes", on_xianmeng_yes);
  dispatch::add("xianmeng_yes2", on_xianmeng_yes2);
  dispatch::add("jiaru_xianmeng", on_jiaru);
  dispatch::add("lmxq_get", on_lmxq);
  dispatch::add("tuichu_xm", on_tuichu);
  dispatch::add("get_xm_fb", on_get_xm_fb);
  // Case 8 is opened by the shop rows and case 19 by button2 84, so these numbers must match the
  // calls to xinxi_peizhi.
  dialog::add_case(8, shop_case);
  dialog::add_case(19, leave_case);
}

void bind_controls(zhuye& z) {
  bind_tap(z, z.button(30), [&z] { caidan(z, 1); });
  bind_tap(z, z.button2(7), [&z] { Veil_dis(&z.button(31), 0); });
  bind_tap(z, z.button(37), [&z] { Veil_dis(&z.button(41), 1); });
  close_on_own_tap(z, z.button(41));
  bind_tap(z, z.button(40), [&z] { chuangjian_xianmeng(z); });
  close_on_own_tap(z, z.button(39));
  // Button 33 + i selects entry i; i is captured by value so that each button keeps its own.
  for (int32_t i = 0; i < 4; ++i)
    bind_tap(z, z.button(33 + static_cast<size_t>(i)), [&z, i] { xianmeng_id_xz(z, i); });
  bind_tap(z, z.button2(12), [&z] { jiaru_xianmeng(z); });
  bind_tap(z, z.button(46), [&z] { lmxq_get(z); });
  close_on_own_tap(z, z.button(47));
  bind_tap(z, z.button2(84), [&z] { dialog::xinxi_peizhi(z, 19); });
  bind_tap(z, z.button(43), [&z] { get_xm_fb(z); });
  close_on_own_tap(z, z.button(42));
  bind_tap(z, z.button(44), [&z] { Veil_dis(&z.button(42), 0); });
  // Closes the challenge panel first and then sends the battle request directly.
  bind_tap(z, z.button(45), [&z] {
    Veil_dis(&z.button(42), 0);
    z.send_request("lmfb_bat", {""});
  });
}

// The number of rows made here is the limit on_lmxq uses; members past it are dropped with a
// warning.
void make_member_rows(zhuye& z) {
  for (size_t i = 0; i < kMemberRows; ++i) {
    eng::Object* row = eng::instantiate(*z.image(6).object(), &z.container(4));
    row->active = true;
    z.list_Image_lmcy.push_back(row);
  }
}

void make_shop_rows(zhuye& z) {
  const auto& shop = globle::shangpin_gouzao_sz;
  const auto& skills = globle::jineng_gouzao_sz;
  // One row per good, in table order, so row k stays good k. A good whose sid names no skill still
  // gets its row, without icon or name, and shop_case opens no dialog for it.
  for (size_t k = 0; k < shop.size(); ++k) {
    eng::Object* row = eng::instantiate(*z.image(8).object(), &z.container(7));
    row->active = true;
    z.list_Image_xmshangpin.push_back(row);
    const int32_t s = shop[k].sid;
    if (s >= 0 && static_cast<size_t>(s) < skills.size()) {
      if (eng::Image* icon = eng::child_image(row, 2))
        icon->sprite = "jn_pic/" + skills[static_cast<size_t>(s)].pic;
      set_text(row, 0, skills[static_cast<size_t>(s)].name);
    }
    // A fixed text for each row, not read from the shop table.
    set_text(row, 1, "贡献:3000");
    // No tap sound for a shop row.
    if (eng::Button* b = eng::first_child_button(row))
      b->add_listener([&z, k] {
        // Set before the dialog is opened, because shop_case reads it to find the good.
        z.int_sp = static_cast<int32_t>(k);
        dialog::xinxi_peizhi(z, 8);
      });
  }
}

void caidan(zhuye& z, int32_t sz) {
  // 1 and 2 open the first and second screens and any other value the third. Only 1 also asks the
  // server for data, and nothing is sent when the screen does not exist.
  const size_t entry = sz == 1 ? 0 : sz == 2 ? 1 : 2;
  if (entry >= z.list_Button_jiemian.size()) return;
  Veil_dis(z.list_Button_jiemian[entry], 1);
  if (sz == 1) z.send_request("xianmeng_get", {""});
}

void xianmeng_id_xz(zhuye& z, int32_t xx) {
  if (xx < 0 || static_cast<size_t>(xx) >= kEntries) return;
  // A tap on an empty entry keeps the earlier choice: with entry 1 chosen, tapping an empty entry
  // 3 leaves 1 lit.
  if (z.xm_id[static_cast<size_t>(xx)] != "-1") z.xm_id_int = xx;
  for (size_t i = 0; i < kEntries; ++i)
    if (eng::Text* t = entry_text(z, i))
      t->color = static_cast<int32_t>(i) == z.xm_id_int ? kSelected : kUnselected;
}

void jiaru_xianmeng(zhuye& z) {
  if (z.xm_id_int == -1) {
    z.xinxi_dis("请选中要加入的仙盟.");
    return;
  }
  // The range tests come first, so that xm_id is read only with a valid index. Nothing chosen has
  // its own message above.
  if (z.xm_id_int < 0 || static_cast<size_t>(z.xm_id_int) >= kEntries ||
      z.xm_id[static_cast<size_t>(z.xm_id_int)] == "-1") {
    z.xinxi_dis("请选中正确的仙盟.");
    return;
  }
  z.send_request("jiaru_xianmeng", {z.xm_id[static_cast<size_t>(z.xm_id_int)]});
}

void chuangjian_xianmeng(zhuye& z) {
  // The field's placeholder is drawn by the field and is never part of its text.
  const std::string name = chat::typed_text(z.input(5));
  // An empty name is turned away here with a message, and no request is sent.
  if (name.empty()) {
    z.xinxi_dis("仙盟名不能为空!");
    return;
  }
  z.send_request("chuangjian_xianmeng", {name});
}

// This request and the two below are answered under their own keywords, by on_lmxq, on_tuichu and
// on_get_xm_fb.
void lmxq_get(zhuye& z) {
  z.send_request("lmxq_get", {""});
}
void tuichu_xm(zhuye& z) {
  z.send_request("tuichu_xm", {""});
}
void get_xm_fb(zhuye& z) {
  z.send_request("get_xm_fb", {""});
}

}  // namespace sect

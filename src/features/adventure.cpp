#include "features/adventure.h"

#include <string>

#include "core/dispatch.h"
#include "core/hooks.h"
#include "core/panels.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "data/globle.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "features/chat.h"
#include "ui/bindings.h"

namespace adventure {

namespace {

void set_text(eng::Object* o, size_t k, std::string text) {
  if (eng::Text* t = eng::child_text(o, k)) t->text = std::move(text);
}

void forget_ally(zhuye& z) {
  z.yuanzhu_int = -1;
  z.yuanzhu_dh = 0;
  z.yuanzhu_sz = -1;
  z.yuanzhu_name.clear();
}

void on_getmijing(zhuye& z, const data::Fields& f) {
  z.text(48).text = "秘境 " + std::to_string(f.int32(1)) + " 层";
}

void on_mijing_ff(zhuye& z, const data::Fields&) {
  Veil_image_dis(z.image(4).object(), 0);
  forget_ally(z);
  mijing_yuanzhu_c(z);
  z.xinxi_dis("求援丹不够啊!");
}

void on_qiuyuan_ph(zhuye& z, const data::Fields& f) {
  // A level that names no realm drops the whole list before anything changes.
  std::vector<paihang> rows;
  for (size_t j = 1; j < f.size(); ++j) {
    const auto e = data::split(f.text(j), '[');
    if (e.size() < 3)
      throw data::field_error("qiuyuan_ph field " + std::to_string(j) + ": too few '[' parts");
    const int field = static_cast<int>(j);
    std::string realm;
    if (!chat::realm_of(z.runtime().log(), "qiuyuan_ph", data::parse_int(e[1], field), realm))
      return;
    paihang rec;
    rec.name = std::string(e[0]);
    rec.jingjie = realm;
    rec.sz = data::parse_int(e[2], field);
    rows.push_back(std::move(rec));
  }
  z.list_paihang = std::move(rows);
  chushi_qiuyuan_jm(z);
}

// A row of the ally list was tapped: `a` its place when the list was drawn, `rec` what it showed.
void choose(zhuye& z, size_t a, const paihang& rec) {
  if (rec.name == globle::username) {
    z.xinxi_dis("不能选择自己啊!");
    return;
  }
  // The ally is remembered by the player it names: a later ranking replaces list_paihang.
  z.yuanzhu_int = static_cast<int32_t>(a);
  z.yuanzhu_sz = rec.sz;
  z.yuanzhu_name = rec.name;
  mijing_yuanzhu_c(z);
  Veil_dis(&z.button2(67), 0);
}

}  // namespace

void register_handlers() {
  // A secret-realm run the battle board armed goes on by itself.
  hooks::add(hooks::Point::fixed_step, hooks::kSecretRealmCountdown, [](zhuye& z) {
    if (globle::jjc_zd) mijing_chushi(z);
  });
  dispatch::add("getmijing", on_getmijing);
  dispatch::add("mijing_ff", on_mijing_ff);
  dispatch::add("qiuyuan_ph", on_qiuyuan_ph);
}

void bind_controls(zhuye& z) {
  // Secret realm.
  bind_tap(z, z.button2(1), [&z] {
    Veil_dis(&z.button2(2), 1);
    getmijing(z);
    mijing_yuanzhu_c(z);
  });
  close_on_own_tap(z, z.button2(2));
  bind_tap(z, z.button2(4), [&z] {
    Veil_dis(&z.button2(2), 0);
    mijing_chushi(z);
  });
  // The slot tapped is where the ally goes.
  bind_tap(z, z.button2(66), [&z] {
    z.yuanzhu_dh = 0;
    qiuyuan_sz(z);
  });
  bind_tap(z, z.button2(65), [&z] {
    z.yuanzhu_dh = 1;
    qiuyuan_sz(z);
  });
  close_on_own_tap(z, z.button2(67));
  // Heart-demon trial.
  bind_tap(z, z.button2(0), [&z] { xinmobat(z); });
  bind_tap(z, z.button(97), [&z] { Veil_dis(&z.button(98), 1); });
  close_on_own_tap(z, z.button(98));
}

void getmijing(zhuye& z) {
  z.send_request("getmijing", {""});
}

void mijing_chushi(zhuye& z) {
  globle::jjc_zd = false;
  const int32_t ally = z.yuanzhu_int == -1 ? -1 : z.yuanzhu_sz;
  z.send_request("mijing_chushi", {std::to_string(ally), std::to_string(z.yuanzhu_dh)});
}

void xinmobat(zhuye& z) {
  z.send_request("xinmobat", {""});
}

void qiuyuan_sz(zhuye& z) {
  if (!z.list_paihang.empty())
    chushi_qiuyuan_jm(z);
  else
    z.send_request("qiuyuan_ph", {""});
}

void mijing_yuanzhu_c(zhuye& z) {
  eng::Object* first = &z.button2(65);
  eng::Object* second = &z.button2(66);
  if (z.yuanzhu_int == -1) {
    set_text(first, 0, globle::username);
    set_text(second, 0, "点击求援");
    return;
  }
  if (z.yuanzhu_dh == 1) std::swap(first, second);
  set_text(first, 0, globle::username);
  set_text(second, 0, z.yuanzhu_name);
}

void chushi_qiuyuan_jm(zhuye& z) {
  // The rows made here are the container's children; the template stays.
  eng::Object& parent = z.container(17);
  for (eng::Object* row : z.list_Image_qiuyuan) row->destroy();
  z.list_Image_qiuyuan.clear();
  // The boost rows hold image 38 in the scene; the ally rows have a template of their own there.
  eng::Object* named = nullptr;
  if (auto* scene = z.runtime().scene()) named = scene->slots.get("qiuyuan_row");
  eng::Object& row_template = named ? *named : *z.image(38).object();
  for (size_t a = 0; a < z.list_paihang.size(); ++a) {
    const paihang rec = z.list_paihang[a];
    eng::Object* row = eng::instantiate(row_template, &parent);
    row->active = true;
    z.list_Image_qiuyuan.push_back(row);
    set_text(row, 0, rec.name + " " + rec.jingjie);
    set_text(row, 1, "选择");
    if (eng::Button* b = eng::first_child_button(row))
      b->add_listener([&z, a, rec] {
        zhuye::play(z.music);
        choose(z, a, rec);
      });
  }
  Veil_dis(&z.button2(67), 1);
}

}  // namespace adventure

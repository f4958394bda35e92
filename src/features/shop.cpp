#include "features/shop.h"

#include <optional>
#include <string>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/globle.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "features/dialog.h"
#include "features/feature_util.h"
#include "ui/bindings.h"
#include "ui/effects/zhuanpan.h"
#include "core/panels.h"

namespace shop {

namespace {

void set_child_text(eng::Object* o, size_t k, std::string text) {
  if (eng::Text* t = eng::child_text(o, k)) t->text = std::move(text);
}

void on_get_zhekou(zhuye& z, const data::Fields& f) {
  z.list_zhekou.clear();
  const std::vector<std::string_view> values = data::split(f.text(1), ']');
  const size_t rows = z.list_Button_shangpin.size();
  // Extras past the shop's rows are ignored; a missing value fails there, the rows before it
  // already updated.
  for (size_t i = 0; i < rows; ++i) {
    if (i >= values.size())
      throw data::field_error("field 1: " + std::to_string(values.size()) + " discounts for " +
                              std::to_string(rows) + " goods");
    const int32_t d = data::parse_int(values[i], 1);
    z.list_zhekou.push_back(d);
    set_child_text(z.list_Button_shangpin[i], 1, values[i] != "0" ? std::to_string(d) + "折" : "");
  }
}

void on_hdsd_goumai(zhuye& z, const data::Fields&) {
  z.xinxi_dis("购买成功!");
}

void on_liulian(zhuye& z, const data::Fields& f) {
  // A cell outside the wheel would keep the light walking for ever: the whole spin is dropped
  // before anything changes. A piece that is not a number fails below, where it stands.
  if (f.size() > 2) {
    for (std::string_view piece : data::split(f.text(2), ']')) {
      int32_t cell = 0;
      try {
        cell = data::parse_int(piece, 2);
      } catch (const data::field_error&) {
        break;
      }
      if (!feature::in_range(cell, globle::pic_zp.size())) {
        feature::warn(
            z, "liulian: prize cell " + std::to_string(cell) + " is not on the turntable; dropped");
        return;
      }
    }
  }
  z.text(76).text = "积分:" + std::string(f.text(1));
  eng::Object* wheel = z.image(48).object();
  for (size_t k = zhuanpan::kFirstRevealText;
       k < zhuanpan::kFirstRevealText + zhuanpan::kRevealTexts; ++k)
    set_child_text(wheel, k, "");
  for (std::string_view piece : data::split(f.text(2), ']'))
    globle::zhuanpan_sz.push_back(data::parse_int(piece, 2));
}

// Case 22: buying the good that was tapped, at the price of its discount when the dialog
// opened; at full price while no discount is known for it (the list has not arrived, or
// stopped short of it).
std::optional<dialog::Prepared> purchase_case(zhuye& z) {
  const auto& goods = globle::shangdian_gouzao_sz;
  const int32_t k = z.int_shangpin;
  if (!feature::in_range(k, goods.size())) return std::nullopt;
  const int32_t zhekou =
      feature::in_range(k, z.list_zhekou.size()) ? z.list_zhekou[static_cast<size_t>(k)] : 0;
  const hd_sd& good = goods[static_cast<size_t>(k)];
  dialog::Prepared p;
  p.title = good.name;
  p.description = std::to_string(discounted_price(good.sl, zhekou)) + good.miaoshu1;
  p.detail = "";
  p.send = [k](zhuye& zz) { zz.send_request("hdsd_goumai", {std::to_string(k)}); };
  return p;
}

std::optional<dialog::Prepared> refresh_case(zhuye&) {
  dialog::Prepared p;
  p.title = "刷新折扣";
  p.description = "刷新商店刷屏的折扣,签到会自动刷新";
  p.detail = "此次刷新需要2000灵石.";
  p.send = [](zhuye& zz) { zz.send_request("shuaxin_zhekou", {""}); };
  return p;
}

}  // namespace

int64_t discounted_price(int32_t sl, int32_t zhekou) {
  // n折 is n tenths of the price; 0 is no discount.
  if (zhekou == 0) return sl;
  return int64_t{sl} * zhekou / 10;
}

void register_handlers() {
  dispatch::add("get_zhekou", on_get_zhekou);
  dispatch::add("hdsd_goumai", on_hdsd_goumai);
  dispatch::add("liulian", on_liulian);
  dialog::add_case(22, purchase_case);
  dialog::add_case(23, refresh_case);
}

void bind_controls(zhuye& z) {
  // The discount shop.
  bind_tap(z, z.button2(94), [&z] {
    Veil_dis(&z.button2(96), 1);
    get_zhekou(z);
  });
  close_on_own_tap(z, z.button2(96));
  bind_tap(z, z.button2(97), [&z] { dialog::xinxi_peizhi(z, 23); });
  // The turntable's panel and its spin button.
  bind_tap(z, z.button2(98), [&z] { Veil_dis(&z.button2(99), 1); });
  close_on_own_tap(z, z.button2(99));
  bind_tap(z, z.button2(100), [&z] { liulian(z); });
}

void fill_turntable(zhuye& z) {
  eng::Object* wheel = z.image(48).object();
  for (size_t c = 0; c < globle::pic_zp.size(); ++c) {
    if (eng::Image* im = eng::child_image(wheel, 2 * c + 2)) im->sprite = globle::pic_zp[c];
    set_child_text(wheel, c, globle::ms_zp[c]);
  }
}

void make_rows(zhuye& z) {
  const auto& goods = globle::shangdian_gouzao_sz;
  for (size_t k = 0; k < goods.size(); ++k) {
    eng::Object* row = eng::instantiate(z.button2(95), &z.container(20));
    row->active = true;
    z.list_Button_shangpin.push_back(row);
    if (eng::Image* icon = eng::child_image(row, 1)) icon->sprite = goods[k].pic;
    set_child_text(row, 0, goods[k].name);
    set_child_text(row, 2, "原价" + std::to_string(goods[k].sl) + "灵石");
    // No tap sound for a shop row.
    if (eng::Button* b = eng::first_child_button(row))
      b->add_listener([&z, k] { shangdian_dianji(z, static_cast<int32_t>(k)); });
  }
}

void get_zhekou(zhuye& z) {
  z.send_request("get_zhekou", {""});
}

void liulian(zhuye& z) {
  // The wheel reveals one queue; a spin now would only stack behind prizes still to come.
  if (!globle::zhuanpan_sz.empty()) {
    z.xinxi_dis("转盘转动中,请等待奖励揭晓");
    return;
  }
  z.send_request("liulian", {""});
}

void shangdian_dianji(zhuye& z, int32_t sz) {
  z.int_shangpin = sz;
  dialog::xinxi_peizhi(z, 22);
}

}  // namespace shop

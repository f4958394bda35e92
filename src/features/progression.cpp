#include "features/progression.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "features/feature_util.h"
#include "features/inventory.h"
#include "ui/bindings.h"
#include "ui/panels.h"

namespace progression {

namespace {

constexpr int32_t kPillWid = 14;
constexpr int32_t kMaxPills = 3;
constexpr int32_t kMaxLevel = 180;

std::string chance_text(int32_t pills) {
  return std::to_string(pills * 10 + 60) + "%(使用渡劫丹可以增加成功率)";
}
std::string loss_text() {
  return "若失败降低修为:" + std::to_string(data::need_jy(globle::level) / 2);
}
void set_pill_label(zhuye& z, int32_t n) {
  if (eng::Text* t = eng::child_text(&z.button(90), 0)) t->text = std::to_string(n);
}
void set_text(eng::Object& o, size_t k, const std::string& s) {
  if (eng::Text* t = eng::child_text(&o, k)) t->text = s;
}

void on_dujie_send(zhuye& z, const data::Fields& f) {
  const int32_t level = f.int32(3);
  if (level < 1 || level > kMaxLevel) {
    feature::warn(z, "tribulation result at level " + std::to_string(level) + "; dropped");
    return;
  }
  const bool passed = f.text(1) != "0";
  globle::level = level;
  Veil_image_dis(z.image(21).object(), 0);
  Veil_image_dis(z.image(20).object(), 1);
  zhuye::play(z.shandian);
  eng::Object& result = z.button(93);
  if (!passed) {
    set_text(result, 0, "渡劫失败");
    set_text(result, 1, "修仙茫茫,不服再干.");
    set_text(result, 2, "渡劫失败损失修为:" + std::to_string(data::need_jy(level) / 2));
  } else {
    set_text(result, 0, "渡劫成功");
    set_text(result, 1, std::to_string(level - 1) + " → " + std::to_string(level));
    set_text(result, 2, data::realm_name(level - 1) + " → " + data::realm_name(level));
  }
}

void on_shuxing_get(zhuye& z, const data::Fields& f) {
  static constexpr const char* kNames[] = {"怒气", "攻击", "防御", "法伤", "法防",
                                           "吸血", "血量", "双倍", "三倍"};
  eng::Object& panel = z.button(85);
  set_text(panel, 2, "年龄:" + std::string(f.text(1)));
  set_text(panel, 3, "境界:" + data::realm_name(globle::level));
  set_text(panel, 4, "转生:" + std::string(f.text(2)));
  for (size_t i = 0; i < 9; ++i)
    set_text(panel, 6 + i, std::string(kNames[i]) + ":" + std::string(f.text(3 + i)));
  set_text(panel, 1, "名字:" + std::string(f.text(12)));
}

}  // namespace

void shuxing_get(zhuye& z) {
  feature::send_tracked(z, "shuxing_get", {""});
}

int32_t usable_pills(const zhuye& z) {
  return static_cast<int32_t>(std::min<int64_t>(inventory::count_of(z, kPillWid), kMaxPills));
}

void dujie_get(zhuye& z) {
  z.dijie_int = 0;
  z.text(44).text = chance_text(0);
  z.text(45).text = loss_text();
  set_pill_label(z, 0);
  Veil_image_dis(z.image(21).object(), 1);
}

void dujiedan_xz(zhuye& z) {
  const int32_t a = usable_pills(z);
  z.dijie_int = std::clamp(z.dijie_int, 0, a);
  // Placed without its handler: opening the chooser never changes the choice.
  z.scrollbar(1).set_value_silently(a > 0 ? static_cast<float>(z.dijie_int) / a : 0.0f);
  z.text(46).text = "选择数量:" + std::to_string(z.dijie_int);
}

void danyao_xuanze(zhuye& z, float value) {
  // One scale for the bar: its whole length spans the pills that can be used.
  const int32_t a = usable_pills(z);
  z.dijie_int = std::clamp(static_cast<int32_t>(std::lround(value * a)), 0, a);
  z.text(46).text = "选择数量:" + std::to_string(z.dijie_int);
}

void dujie_get2(zhuye& z) {
  z.text(44).text = chance_text(z.dijie_int);
  z.text(45).text = loss_text();
  set_pill_label(z, z.dijie_int);
}

void dujie_send(zhuye& z) {
  feature::send_tracked(z, "dujie_send", {std::to_string(z.dijie_int)});
}

void register_handlers() {
  dispatch::add("dujie_send", on_dujie_send);
  dispatch::add("shuxing_get", on_shuxing_get);
}

void bind_controls(zhuye& z) {
  bind_tap(z, z.button(87), [&z] {
    Veil_dis(&z.button(88), 1);
    dujie_get(z);
  });
  bind_tap(z, z.button(89), [&z] { dujie_send(z); });
  bind_tap(z, z.button(90), [&z] {
    Veil_dis(&z.button(91), 1);
    dujiedan_xz(z);
  });
  bind_tap(z, z.button(92), [&z] {
    Veil_dis(&z.button(91), 0);
    dujie_get2(z);
  });
  bind_tap(z, z.button(86), [&z] {
    Veil_dis(&z.button(85), 1);
    shuxing_get(z);
  });
  close_on_own_tap(z, z.button(85));
  close_on_own_tap(z, z.button(88));
  close_on_own_tap(z, z.button(91));
  // The result closes with the panel under it, and the lightning stops.
  bind_tap(z, z.button(93), [&z] {
    Veil_image_dis(z.image(20).object(), 0);
    Veil_dis(&z.button(88), 0);
    zhuye::stop(z.shandian);
  });
  z.scrollbar(1).add_listener([&z](float v) { danyao_xuanze(z, v); });
}

}  // namespace progression

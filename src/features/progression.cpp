/*
 * Runs the panels through which a character grows, most of them by sending a keyword with
 * feature::send_tracked and writing the reply into numbered texts. The tribulation is the one flow
 * with local state: z.dijie_int holds the chosen pills, dujie_get sets it to 0, the chooser
 * changes it within what usable_pills allows, dujie_get2 shows it on the panel and dujie_send
 * sends it. Replies also update globle::level and globle::jy, from which realm names and required
 * amounts are worked out, so a handler stores the new value before it draws labels from it.
 */
#include "features/progression.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "features/dialog.h"
#include "features/feature_util.h"
#include "features/inventory.h"
#include "features/skills.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace progression {

namespace {

constexpr int32_t kPillWid = 14;
constexpr int32_t kMaxPills = 3;
// Highest level that on_dujie_send accepts from a reply.
constexpr int32_t kMaxLevel = 180;
constexpr size_t kRoots = 5;
constexpr size_t kSpeedRows = 5;
constexpr int32_t kFirstReincarnationSkill = 6;
constexpr size_t kReincarnationSkills = 8;

// Starts at 60% and gains 10 points a pill, so no pills show 60% and the maximum of three shows
// 90%.
std::string chance_text(int32_t pills) {
  return std::to_string(pills * 10 + 60) + "%(使用渡劫丹可以增加成功率)";
}
// Half of what the current level needs. It reads globle::level, so the text must be built again
// after a level change.
std::string loss_text() {
  return "若失败降低修为:" + std::to_string(data::need_jy(globle::level) / 2);
}
// The count stands on button 90, the same button that opens the chooser.
void set_pill_label(zhuye& z, int32_t n) {
  if (eng::Text* t = eng::child_text(&z.button(90), 0)) t->text = std::to_string(n);
}
void set_text(eng::Object& o, size_t k, const std::string& s) {
  if (eng::Text* t = eng::child_text(&o, k)) t->text = s;
}

// Field 1 is "0" for a failure and anything else for a success; field 3 is the level after the
// attempt. The level is checked first, so a reply out of range changes neither the stored level
// nor the screen.
void on_dujie_send(zhuye& z, const data::Fields& f) {
  const int32_t level = f.int32(3);
  if (level < 1 || level > kMaxLevel) {
    feature::warn(z, "tribulation result at level " + std::to_string(level) + "; dropped");
    return;
  }
  const bool passed = f.text(1) != "0";
  globle::level = level;
  // Swaps the attempt view, image 21, for the result view, image 20. dujie_get shows image 21
  // again at the next opening, and the tap on button 93 hides image 20 and stops the effect
  // started here.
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
    // The level received is already the new one, so the old one is one less: a success with level
    // 30 shows "29 → 30".
    set_text(result, 1, std::to_string(level - 1) + " → " + std::to_string(level));
    set_text(result, 2, data::realm_name(level - 1) + " → " + data::realm_name(level));
  }
}

// Fields are the age (1), reincarnations (2), nine figures in the order of kNames (3 to 11) and
// the name (12). The realm is not in the reply and comes from globle::level.
void on_shuxing_get(zhuye& z, const data::Fields& f) {
  static constexpr const char* kNames[] = {"怒气", "攻击", "防御", "法伤", "法防",
                                           "吸血", "血量", "双倍", "三倍"};
  eng::Object& panel = z.button(85);
  set_text(panel, 2, "年龄:" + std::string(f.text(1)));
  set_text(panel, 3, "境界:" + data::realm_name(globle::level));
  set_text(panel, 4, "转生:" + std::string(f.text(2)));
  // Name i goes with field 3 + i and text child 6 + i, so the last, i = 8, takes field 11 and
  // child 14. The order of kNames must match the reply's.
  for (size_t i = 0; i < 9; ++i)
    set_text(panel, 6 + i, std::string(kNames[i]) + ":" + std::string(f.text(3 + i)));
  set_text(panel, 1, "名字:" + std::string(f.text(12)));
}

// Field 1: the points in the five roots; field 2: n, each worth 360 more points.
void on_linggen_get(zhuye& z, const data::Fields& f) {
  const auto v = feature::record(f.text(1), ']', kRoots, 1);
  int32_t r[kRoots];
  for (size_t k = 0; k < kRoots; ++k) r[k] = feature::value(v[k], 1);
  const int32_t n = f.int32(2);
  // A point is worth a fifth of a percent: 15 points give 3%.
  auto pct = [](int32_t points) { return data::format_float(static_cast<float>(points) * 0.2f); };
  z.text(31).text = "血量增加:+" + pct(r[0]) + "%";
  // The second root gives a flat amount of one per point, so its number is shown as received,
  // without pct.
  z.text(32).text = "基础修炼获得修为:+" + std::string(v[1]);
  z.text(33).text = "双防增加:+" + pct(r[2]) + "%";
  z.text(34).text = "物攻增加:+" + pct(r[3]) + "%";
  z.text(35).text = "法攻增加:+" + pct(r[4]) + "%";
  // The protocol's 32-bit sum, wrapping as it does.
  uint32_t left = static_cast<uint32_t>(n) * 360u + static_cast<uint32_t>(globle::level) * 2u;
  // With n = 1, level 10 and 50 points spent, 360 + 20 − 50 leaves 330. The sum is unsigned
  // because signed overflow would be undefined; the cast on the next line turns a result below
  // zero back into a negative number, so 400 points spent would show −20.
  for (const int32_t x : r) left -= static_cast<uint32_t>(x);
  z.text(36).text = "当前剩余灵根:" + std::to_string(static_cast<int32_t>(left));
}

// Cases 3 to 7: one more point into root k = case − 3.
void add_root_cases() {
  struct Root {
    const char* title;
    const char* effect;
  };
  static constexpr Root kRootCases[kRoots] = {{"金属性", "增加角色的血量"},
                                              {"木属性", "基础修炼+1"},
                                              {"水属性", "增加角色的双防"},
                                              {"火属性", "增加角色的物理攻击"},
                                              {"土属性", "增加角色的法强"}};
  for (size_t k = 0; k < kRoots; ++k) {
    // k is captured by value, as the cases outlive the loop. The request carries the root's number
    // and not the case's: case 5 sends "2".
    dialog::add_case(static_cast<int32_t>(3 + k), [k](zhuye&) -> std::optional<dialog::Prepared> {
      dialog::Prepared p;
      p.title = kRootCases[k].title;
      p.description = std::string("增加") + kRootCases[k].title + "会消耗一点灵根";
      p.detail = kRootCases[k].effect;
      p.send = [k](zhuye& zz) { zz.send_request("linggen_send", {std::to_string(k)}); };
      return p;
    });
  }
}

void on_xwdan(zhuye& z, const data::Fields& f) {
  const std::string_view jy = f.text(1);
  const std::string_view gained = f.text(2);
  // Kept as the text received; the label then sets it against what the current level needs.
  globle::jy = std::string(jy);
  z.text(1).text = "灵气:" + globle::jy + "/" + std::to_string(data::need_jy(globle::level));
  z.xinxi_dis("获得修为:" + std::string(gained));
}

void on_jsdan(zhuye& z, const data::Fields& f) {
  const std::string_view amount = f.text(1);
  // Widened to 64 bits so that the product with 10 cannot overflow. Grade 3 is announced as 30%.
  const int64_t grade = f.int32(2);
  z.xinxi_dis("获得丹药加成:" + std::to_string(grade * 10) + "% X " + std::string(amount));
}

// Five (uses left, bonus) pairs on the rows images 22 to 26, then the base speed.
void on_addxl_get(zhuye& z, const data::Fields& f) {
  // Row k reads fields 1 + 2k and 2 + 2k, so the rows use fields 1 to 10 and field 11 is left for
  // the base speed. A count of "-1" means permanent, "0" means not active, and another value is
  // the uses left: "5" with "20" gives "+20%" and five uses.
  for (size_t k = 0; k < kSpeedRows; ++k) {
    const std::string c(f.text(1 + 2 * k));
    const std::string v(f.text(2 + 2 * k));
    eng::Object& row = *z.image(22 + k).object();
    std::string bonus, uses;
    if (c == "-1") {
      bonus = v + "%";
      uses = "永久加速";
    } else if (c == "0") {
      bonus = "0%";
      uses = "未开启加速";
    } else {
      bonus = "+" + v + "%";
      uses = "加成次数:" + c;
    }
    // The first row's bonus is a flat amount, not a percentage.
    if (k == 0) bonus = "+" + v;
    set_text(row, 2, bonus);
    set_text(row, 3, uses);
  }
  z.text(47).text = "基础修炼速度:" + std::string(f.text(11)) + "/次(包含秘境)";
}

// Field 1: reincarnations; field 2: free skill points; field 3: the eight skills' levels.
void on_zhuansheng_get(zhuye& z, const data::Fields& f) {
  // The skill names come from catalogue rows 6 to 13: without them the reply cannot be drawn.
  const size_t rows_needed = kFirstReincarnationSkill + kReincarnationSkills;
  // Both lists are indexed without further checks in the loop, so the catalogue needs at least 14
  // rows and the screen 8 buttons.
  if (globle::jineng_gouzao_sz.size() < rows_needed ||
      z.list_Button_zs_jineng.size() < kReincarnationSkills) {
    feature::warn(z, "reincarnation skills missing from the catalogue or the screen; dropped");
    return;
  }
  z.text(74).text = "当前转生:+" + std::string(f.text(1));
  z.text(75).text = "剩余技能点:" + std::string(f.text(2));
  const auto r = data::split(f.text(3), ']');
  for (size_t k = 0; k < kReincarnationSkills; ++k) {
    if (k >= r.size())
      throw data::field_error("field 3: " + std::to_string(r.size()) +
                              " skill levels where 8 are needed");
    const auto& name = globle::jineng_gouzao_sz[kFirstReincarnationSkill + k].name;
    // Skill k of the reply is catalogue row 6 + k and button k; level 2 is written as the name
    // followed by "X2".
    if (eng::Text* t = eng::child_text(z.list_Button_zs_jineng[k], 0))
      t->text = name + "X" + std::string(r[k]);
  }
}

// The reply's arrival alone means the reincarnation took place. Experience and level go back to
// their starting values here, and only the two header texts are redrawn.
void on_liji_zhuansheng(zhuye& z, const data::Fields&) {
  globle::jy = "0";
  globle::level = 1;
  z.text(1).text = "修为:" + globle::jy + "/" + std::to_string(data::need_jy(1));
  z.text(0).text = data::realm_name(1);
}

}  // namespace

void linggen_get(zhuye& z) {
  feature::send_tracked(z, "linggen_get", {""});
}

void addxl_get(zhuye& z) {
  feature::send_tracked(z, "addxl_get", {""});
}

void liji_zhuansheng(zhuye& z) {
  feature::send_tracked(z, "liji_zhuansheng", {""});
}

void shuxing_get(zhuye& z) {
  feature::send_tracked(z, "shuxing_get", {""});
}

int32_t usable_pills(const zhuye& z) {
  // The minimum is taken in 64 bits before narrowing, so a huge count becomes 3 and cannot
  // overflow. It is worked out anew at each call and so follows the bag.
  return static_cast<int32_t>(std::min<int64_t>(inventory::count_of(z, kPillWid), kMaxPills));
}

void dujie_get(zhuye& z) {
  // Reset before the labels are built, so the panel, the button's count and a later dujie_send
  // agree on no pills.
  z.dijie_int = 0;
  z.text(44).text = chance_text(0);
  z.text(45).text = loss_text();
  set_pill_label(z, 0);
  Veil_image_dis(z.image(21).object(), 1);
}

void dujiedan_xz(zhuye& z) {
  const int32_t a = usable_pills(z);
  // The bag may hold fewer pills than when the choice was made: a choice of 3 with 1 left becomes
  // 1.
  z.dijie_int = std::clamp(z.dijie_int, 0, a);
  // Placed without its handler: opening the chooser never changes the choice.
  z.scrollbar(1).set_value_silently(a > 0 ? static_cast<float>(z.dijie_int) / a : 0.0f);
  z.text(46).text = "选择数量:" + std::to_string(z.dijie_int);
}

void danyao_xuanze(zhuye& z, float value) {
  // One scale for the bar: its whole length spans the pills that can be used.
  const int32_t a = usable_pills(z);
  // Rounds to the nearest whole pill: with three usable, 0.4 gives 1.2 and so 1, and 0.5 gives 1.5
  // and so 2. With none usable the result is 0 wherever the bar stands.
  z.dijie_int = std::clamp(static_cast<int32_t>(std::lround(value * a)), 0, a);
  z.text(46).text = "选择数量:" + std::to_string(z.dijie_int);
}

// Brings the choice to the tribulation panel; moving the bar itself redraws only text 46.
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
  dispatch::add("linggen_get", on_linggen_get);
  dispatch::add("xwdan", on_xwdan);
  dispatch::add("jsdan", on_jsdan);
  dispatch::add("addxl_get", on_addxl_get);
  dispatch::add("zhuansheng_get", on_zhuansheng_get);
  dispatch::add("liji_zhuansheng", on_liji_zhuansheng);
  // Supplies the dialog cases that the taps on buttons 55 to 59 ask for.
  add_root_cases();
}

void bind_controls(zhuye& z) {
  // The panel is shown before dujie_get resets its contents. As elsewhere here, the handler holds
  // z by reference, so z must outlive the buttons.
  bind_tap(z, z.button(87), [&z] {
    Veil_dis(&z.button(88), 1);
    dujie_get(z);
  });
  bind_tap(z, z.button(89), [&z] { dujie_send(z); });
  bind_tap(z, z.button(90), [&z] {
    Veil_dis(&z.button(91), 1);
    dujiedan_xz(z);
  });
  // Closing the chooser and confirming go together: this is the button that calls dujie_get2.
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

  bind_tap(z, z.button(54), [&z] {
    Veil_dis(&z.button(60), 1);
    linggen_get(z);
  });
  close_on_own_tap(z, z.button(60));
  // Button 55 + k opens case 3 + k, which add_root_cases registered for the same root, so the two
  // ranges must move together.
  for (int32_t k = 0; k < static_cast<int32_t>(kRoots); ++k)
    bind_tap(z, z.button(static_cast<size_t>(55 + k)), [&z, k] { dialog::xinxi_peizhi(z, 3 + k); });
  bind_tap(z, z.button(52), [&z] {
    Veil_dis(&z.button(53), 1);
    addxl_get(z);
  });
  close_on_own_tap(z, z.button(53));
  bind_tap(z, z.button2(86), [&z] {
    Veil_dis(&z.button2(87), 1);
    // The request is sent by the skills feature, while its reply, zhuansheng_get, is drawn by this
    // one.
    skills::zhuansheng_get(z);
  });
  close_on_own_tap(z, z.button2(87));
  bind_tap(z, z.button2(88), [&z] { liji_zhuansheng(z); });
}

}  // namespace progression

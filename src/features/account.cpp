#include "features/account.h"

#include <cstdlib>
#include <ctime>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "engine/markup.h"
#include "engine/runtime.h"
#include "engine/wall_clock.h"
#include "net/request.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace account {

namespace {

// Reads jy and level from globle, so a handler must store its new values before calling this. jy
// stays the text the server sent, while the need is worked out from the level.
std::string progress_text(const zhuye&) {
  return "修为:" + globle::jy + "/" + std::to_string(data::need_jy(globle::level));
}

void on_login(zhuye& z, const data::Fields& f) {
  globle::password = std::string(f.text(1));
  globle::username = std::string(f.text(2));
  globle::level = f.int32(3);
  globle::id = std::string(f.text(4));
  globle::touxiang = f.int32(6);
  // Only the upper end is limited: a sent 3 is kept as 1. This has to come before the toggle is
  // drawn, because its sprite tests for exactly 1.
  if (globle::touxiang > 1) globle::touxiang = 1;
  if (eng::Image* toggle = eng::image_in_parents(&z.button2(40)))
    toggle->sprite = globle::touxiang == 1 ? "zd_shoudon_2" : "zd_shoudon";
  z.xiu_send = true;
  z.text(0).text = data::realm_name(globle::level);
  globle::jy = std::string(f.text(5));
  z.text(1).text = progress_text(z);
}

void on_jingjie(zhuye& z, const data::Fields& f) {
  globle::level = f.int32(1);
  z.text(0).text = data::realm_name(globle::level);
  Veil_text_dis(z.text(43).object(), 1);
  zhuye::play(z.shengji);
}

void on_xiulian(zhuye& z, const data::Fields& f) {
  z.xiu_send = true;
  globle::jy = std::string(f.text(1));
  const std::string gain(f.text(2));
  z.text_dis_f("修为+" + gain);
  z.text(30).text = "当前修炼速度:" + gain + "修为/次";
  z.text(1).text = progress_text(z);
  std::string line = "【" + data::realm_name(globle::level) + "】<color=#32632E>" +
                     eng::escape_markup(globle::username) +
                     ":</color><color=white>修仙漫漫无归途,我自一口真气足,修为提升:" + gain +
                     "</color>" + "(<color=#79B528>加成:" + std::string(f.text(3)) +
                     "%)</color> <color=#444444>" + log_timestamp() + "</color>\n";
  append_log_line(z, std::move(line));
  if (eng::Animator* a = eng::child_animator(z.image(19).object(), 0)) a->set_integer("zt", 1);
}

void on_bushi(zhuye& z, const data::Fields&) {
  z.xiu_send = true;
  z.xinxi_dis("正常补时别紧张");
}

void on_fabaoXl(zhuye& z, const data::Fields& f) {
  z.text(66).text = "法宝修炼获得灵气:+" + std::string(f.text(1));
  Veil_text_dis(z.text(66).object(), 1);
  if (eng::Text* t = eng::child_text(z.image(36).object(), 5)) t->text = std::string(f.text(2));
}

// "X" and an amount; built by append, since GCC 12 warns (-Wrestrict) on "X" + std::string&&.
std::string times(std::string_view amount) {
  std::string s = "X";
  s.append(amount);
  return s;
}

// Whether any amount of the offline summary (fields 1 to 8) is other than zero; a field that
// is not a number counts as something, so that nothing the server said is hidden.
bool gained_offline(const data::Fields& f) {
  for (size_t k = 1; k <= 8 && k < f.size(); ++k) {
    const std::string t(f.text(k));
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size() || v != 0) return true;
  }
  return false;
}

void on_lixian(zhuye& z, const data::Fields& f) {
  // The cycle count may carry decimals; each cycle stands for 4.8 seconds offline.
  const double product = static_cast<double>(f.float32(5)) * 4.8;
  // Past 32 bits the cast is undefined; such a count fails like one that is not a number.
  if (!(product > -2147483649.0 && product < 2147483648.0))
    throw data::field_error("field 5: offline cycle count out of range");
  const auto seconds = static_cast<int32_t>(product);
  const std::string summary = "离线时间:" + std::to_string(seconds) + "秒,离线修炼" +
                              std::string(f.text(5)) + "次,离线获得修为:" + std::string(f.text(6)) +
                              ",获得法宝灵气:" + std::string(f.text(7));
  z.text(53).text = summary;
  z.text(54).text = times(f.text(1));
  z.text(55).text = times(f.text(2));
  z.text(56).text = times(f.text(3));
  z.text(57).text = times(f.text(4));
  z.text(67).text = times(f.text(8));
  // A summary of nothing (a new player, or one back within a cycle) is not worth a dialog.
  if (gained_offline(f)) Veil_dis(&z.button2(13), 1);
}

void on_zhuxian(zhuye& z, const data::Fields& f) {
  const std::string title = std::string(f.text(1)) + " 进度:" + std::string(f.text(3));
  if (eng::Text* t = eng::child_text(&z.button2(9), 0)) t->text = title;
  z.text(49).text = title;
  z.text(50).text = std::string(f.text(2));
}

void on_xinxi(zhuye& z, const data::Fields& f) {
  z.xinxi_dis(f.text(1));
}

void on_change_name(zhuye& z, const data::Fields&) {
  z.xinxi_dis("修改成功!");
  // The server stored the name without separators; show the same.
  z.text(62).text = net::strip_typed(z.input(1).text);
  globle::username = z.text(62).text;
}

void on_touxiang_xz(zhuye& z, const data::Fields& f) {
  const int32_t k = f.int32(1);
  z.chosen_portrait = int64_t{k} + 1;  // k + 1 must not overflow
  show_portrait(z);
  globle::touxiang = k;
}

}  // namespace

void register_handlers() {
  dispatch::add("login", on_login);
  dispatch::add("jingjie", on_jingjie);
  dispatch::add("xiulian", on_xiulian);
  dispatch::add("bushi", on_bushi);
  dispatch::add("fabaoXl", on_fabaoXl);
  dispatch::add("lixian", on_lixian);
  dispatch::add("zhuxian", on_zhuxian);
  dispatch::add("xinxi", on_xinxi);
  dispatch::add("change_name", on_change_name);
  dispatch::add("touxiang_xz", on_touxiang_xz);
}

void bind_controls(zhuye& z) {
  // Realm chart.
  bind_tap(z, z.button(28), [&z] {
    Veil_dis(&z.button(29), 1);
    chushihua_jingjie(z);
  });
  close_on_own_tap(z, z.button(29));
  // Offline earnings.
  close_on_own_tap(z, z.button2(13));
  // Profile: the portrait of the last worn skin, or portrait 1.
  bind_tap(z, z.button2(17), [&z] {
    show_portrait(z);
    z.text(62).text = globle::username;
    Veil_dis(&z.button2(18), 1);
  });
  close_on_own_tap(z, z.button2(18));
  bind_tap(z, z.button2(19), [&z] { change_name(z); });
  // Main quest and its task panel.
  bind_tap(z, z.button2(9), [&z] { Veil_dis(&z.button2(11), 1); });
  close_on_own_tap(z, z.button2(11));
  // Portrait choices: the scene tags each with its portrait number.
  if (auto* scene = z.runtime().scene()) {
    const eng::Slots& slots = scene->slots;
    for (size_t k = 0; k < slots.size("portrait"); ++k)
      if (eng::Object* o = slots.get("portrait", k))
        bind_tap(z, *o, [&z, k] { touxiang_xz(z, static_cast<int32_t>(k)); });
  }
}

void show_portrait(zhuye& z) {
  int64_t p = z.chosen_portrait;
  if (p == 0) {
    p = 1;
    for (const pifu& s : z.list_pifu)
      if (s.shiyong == 1) p = s.pid;
  }
  const std::string sprite = "juese0" + std::to_string(p);
  for (eng::Object* holder : {&z.button2(17), &z.button2(21)})
    if (eng::Image* img = eng::child_image(holder, 0)) img->sprite = sprite;
}

void zhuxian(zhuye& z) {
  z.send_request("zhuxian", {"", ""});
}
void lixian(zhuye& z) {
  z.send_request("lixian", {"", ""});
}

void change_name(zhuye& z) {
  // Separators cannot travel in a field; a name made only of them counts as empty.
  const std::string name = net::strip_typed(z.input(1).text);
  if (name.empty()) {
    z.xinxi_dis("输入框不能为空哦!");
    return;
  }
  z.send_request("change_name", {name});
}

void touxiang_xz(zhuye& z, int32_t sz) {
  z.send_request("touxiang_xz", {std::to_string(sz)});
}

void chushihua_jingjie(zhuye& z) {
  // In 64 bits: a level far outside 1..180 from the server must not overflow 180 - L.
  const int64_t L = globle::level;
  for (size_t r = 0; r < z.list_Image_jj.size(); ++r) {
    const auto ri = static_cast<int64_t>(r);
    // Rows count up from L and wrap to 1 after 180: with L = 178, rows 0 to 2 show 178 to 180, row
    // 3 gives 3 - 2 = 1 and row 179 ends at 177.
    const int64_t v = ri <= 180 - L ? L + ri : ri - (180 - L);
    // With L = 200, row 0 gives 0 + 20 = 20 but row 179 gives 199. Such a value keeps its number
    // and gets an empty name, so realm_name is asked only about 1 to 180.
    const std::string name = v >= 1 && v <= 180 ? data::realm_name(static_cast<int32_t>(v)) : "";
    if (eng::Text* t = eng::child_text(z.list_Image_jj[r], 0))
      t->text = "Lv:" + std::to_string(v) + " " + name;
  }
}

std::string log_timestamp() {
  const std::time_t now = eng::wall_time();
  std::tm tm{};
  localtime_r(&now, &tm);
  return log_timestamp(tm);
}

std::string log_timestamp(const std::tm& tm) {
  // Every field zero-padded: the stamp is as wide on 1/1 at 1:00 as on 12/31 at 23:59, so a
  // line that fits the log today fits it every day.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d", (tm.tm_mon + 1) % 100,
                tm.tm_mday % 100, tm.tm_hour % 100, tm.tm_min % 100, tm.tm_sec % 100);
  return buf;
}

void append_log_line(zhuye& z, std::string line) {
  z.list_str_lt.push_back(std::move(line));
  // Each call adds one line, so dropping the single oldest one is enough to hold the limit.
  if (z.list_str_lt.size() > 10) z.list_str_lt.erase(z.list_str_lt.begin());
  std::string all;
  for (auto it = z.list_str_lt.rbegin(); it != z.list_str_lt.rend(); ++it) all += *it;
  z.text(28).text = all;
}

}  // namespace account

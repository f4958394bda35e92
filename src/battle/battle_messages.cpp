#include "battle/battle_messages.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/globle.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "engine/runtime.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace battle_messages {

namespace {

// The values of one field split on `sep`; fewer than `count` is a missing field.
std::vector<std::string_view> values(const data::Fields& f, std::size_t k, char sep,
                                     std::size_t count) {
  std::vector<std::string_view> v = data::split(f.text(k), sep);
  if (v.size() < count)
    throw data::field_error("field " + std::to_string(k) + " of \"" + std::string(f.keyword()) +
                            "\" has " + std::to_string(v.size()) + " values, needs " +
                            std::to_string(count));
  return v;
}

bool in_roster(int32_t k) {
  return k >= 0 && static_cast<std::size_t>(k) < globle::ss_bat_juese.size();
}

void warn(zhuye& z, std::string text) {
  z.runtime().log().warning(std::move(text));
}

// The panel a battle opens from, when the scene has it: the battle opens either way.
void hide_if_present(const std::vector<eng::Object*>& slots, size_t n) {
  if (n < slots.size() && slots[n]) Veil_dis(slots[n], 0);
}

void on_ss_a2(zhuye& z, const data::Fields& f) {
  const std::string_view kind = f.text(1);
  if (kind == "xmbat") {
    hide_if_present(z.arry_button, 98);
    Veil_image_dis(z.image(4).object(), 1);
  } else if (kind == "lmfb") {
    Veil_image_dis(z.image(4).object(), 1);
  } else if (kind == "jjcbat") {
    hide_if_present(z.arry_button2, 15);
    Veil_image_dis(z.image(4).object(), 1);
  } else if (kind == "mojiebat" || kind == "mijing") {
    Veil_image_dis(z.image(4).object(), 1);
  }
  Veil_dis(&z.button(27), 0);
  globle::bat_sty = std::string(kind);
}

void on_ss_a(zhuye& z, const data::Fields& f) {
  globle::ss_bat_juese.clear();
  std::size_t count = f.size() - 1;
  if (count > kMaxCombatants) {
    // The board has panels for 25; numbers past them could never be drawn.
    warn(z, "ss_a: roster of " + std::to_string(count) + " combatants cut to " +
                std::to_string(kMaxCombatants));
    count = kMaxCombatants;
  }
  for (std::size_t k = 1; k <= count; ++k) {
    const auto v = values(f, k, '[', 4);
    const int field = static_cast<int>(k);
    ss_bat_juese c;
    c.weizhi = data::parse_int(v[0], field);
    c.hp_bfb = data::parse_float(v[1], field);
    c.name = std::string(v[2]);
    c.pic = std::string(v[3]);
    globle::ss_bat_juese.push_back(std::move(c));
  }
  globle::ss_bat_star = 1;
}

void on_ss_aw(zhuye&, const data::Fields& f) {
  const int32_t k = f.int32(1);
  const int32_t cell = f.int32(2);
  if (!in_roster(k) || static_cast<std::size_t>(k) >= kMaxNumbers)
    throw std::out_of_range("ss_aw: combatant " + std::to_string(k) + " is not in the roster of " +
                            std::to_string(globle::ss_bat_juese.size()));
  const auto i = static_cast<std::size_t>(k);
  globle::weizhi[i] = globle::ss_bat_juese[i].weizhi;
  globle::ss_bat_juese[i].weizhi = cell;
  globle::jici[i] = 0;
}

void on_ss_b(zhuye& z, const data::Fields& f) {
  ss_bat_log a;
  a.subject = f.int32(1);
  a.targer = f.int32(2);
  const auto v = values(f, 3, ']', 8);
  a.sh = data::parse_int(v[0], 3);
  a.subject_bfb = data::parse_float(v[1], 3);
  a.target_bfb = data::parse_float(v[2], 3);
  a.cri = data::parse_int(v[3], 3);
  a.rehp = data::parse_int(v[4], 3);
  a.subject_nq = data::parse_float(v[5], 3);
  a.target_nq = data::parse_float(v[6], 3);
  a.jid = data::parse_int(v[7], 3);
  a.jineng_cd = f.int32(4);
  if (!in_roster(a.subject) || !in_roster(a.targer)) {
    warn(z, "ss_b: combatant " + std::to_string(in_roster(a.subject) ? a.targer : a.subject) +
                " is not in the roster of " + std::to_string(globle::ss_bat_juese.size()) +
                "; action dropped");
    return;
  }
  globle::battle_ss_log.push_back(a);
}

// The first combatant number of an event's list that is not in the roster. A piece that is
// not a number is left to the parse that follows, which fails on it.
std::optional<int32_t> first_outside_roster(std::string_view wsz) {
  if (wsz.empty()) return std::nullopt;
  for (std::string_view piece : data::split(wsz, '[')) {
    int32_t k = 0;
    try {
      k = data::parse_int(piece, 1);
    } catch (const data::field_error&) {
      continue;
    }
    if (!in_roster(k)) return k;
  }
  return std::nullopt;
}

void on_ss_rep(zhuye& z, const data::Fields& f) {
  // A combatant outside the roster drops the whole list, so it is checked before anything is
  // stored; a value that is not a number ends the handling where it stands, as in any message.
  for (std::size_t k = 1; k < f.size(); ++k) {
    const std::string_view wsz = data::split(f.text(k), ']')[0];
    if (const std::optional<int32_t> bad = first_outside_roster(wsz)) {
      warn(z, "ss_rep: combatant " + std::to_string(*bad) + " is not in the roster of " +
                  std::to_string(globle::ss_bat_juese.size()) + "; events dropped");
      return;
    }
  }
  for (std::size_t k = 1; k < f.size(); ++k) {
    const auto v = values(f, k, ']', 6);
    const int field = static_cast<int>(k);
    // Each number of the list must be one: the board reads them when it shows the event.
    if (!v[0].empty())
      for (std::string_view piece : data::split(v[0], '[')) data::parse_int(piece, field);
    rehp_c e;
    e.wsz = std::string(v[0]);
    e.bfb = std::string(v[1]);
    e.rehp = data::parse_int(v[2], field);
    e.zt = "start";
    e.nq = data::parse_float(v[3], field);
    e.jineng_cd = data::parse_int(v[4], field);
    e.style = data::parse_int(v[5], field);
    z.runtime().log().debug(std::to_string(e.style));
    bool placed = false;
    for (rehp_c& slot : globle::ss_log_rehp)
      if (slot.zt == "end") {
        slot = std::move(e);
        placed = true;
        break;
      }
    if (!placed) globle::ss_log_rehp.push_back(std::move(e));
  }
}

void on_ss_js(zhuye&, const data::Fields& f) {
  globle::bat_jg = f.int32(1);
  globle::jg_str1 = std::string(f.text(2));
  globle::jg_str2 = std::string(f.text(3));
  globle::bat_jieshu = true;
}

void on_tuoguan(zhuye& z, const data::Fields& f) {
  const int32_t on = f.int32(1);
  if (eng::Image* toggle = eng::image_in_parents(&z.button2(40)))
    toggle->sprite = on == 1 ? "zd_shoudon_2" : "zd_shoudon";
}

}  // namespace

void register_handlers() {
  dispatch::add("ss_a2", on_ss_a2);
  dispatch::add("ss_a", on_ss_a);
  dispatch::add("ss_aw", on_ss_aw);
  dispatch::add("ss_b", on_ss_b);
  dispatch::add("ss_rep", on_ss_rep);
  dispatch::add("ss_js", on_ss_js);
  dispatch::add("tuoguan", on_tuoguan);
}

void bind_controls(zhuye& z) {
  // Leaving a battle also stops a secret-realm countdown, so no further fight is asked for.
  bind_tap(z, z.button(27), [&z] {
    Veil_dis(&z.button(27), 0);
    Veil_image_dis(z.image(4).object(), 0);
    globle::jjc = false;
  });
  bind_tap(z, z.button2(40), [&z] { tuoguan(z); });
}

void tuoguan(zhuye& z) {
  z.send_request("tuoguan", {""});
}

}  // namespace battle_messages

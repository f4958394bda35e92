/*
 * Keeps the owned skills in globle::list_jineng and draws them as cards. The getjineng reply fills
 * the list and carries the login chain on to the skins; later replies change single entries and
 * touch up the matching card. Card i stands for list entry i, a pairing jineng_dis sets up and the
 * handlers rely on. Requests about an owned skill turn the card's position into a jid, while
 * reincarnation skills are numbered from 0 and go through the confirmation dialog.
 */
#include "features/skills.h"

#include <string>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "features/account.h"
#include "features/dialog.h"
#include "features/feature_util.h"
#include "features/inventory.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace skills {

namespace {

using feature::in_range;

// Reincarnation skill k, counted from 0 on the screen and in requests, is catalogue entry k + 6,
// so the eight of them take jids 6 to 13.
constexpr int32_t kFirstReincarnationSkill = 6;
constexpr int32_t kReincarnationSkills = 8;

bool known_skill(int32_t jid) {
  return in_range(jid, globle::jineng_gouzao_sz.size());
}

// Has no bounds check of its own: the jid must have passed known_skill. parse_skill drops unknown
// jids, which is what lets the drawing code call this for list entries directly.
const jineng_gouzao& catalogue(int32_t jid) {
  return globle::jineng_gouzao_sz[static_cast<size_t>(jid)];
}

// jid[level[jieduan[shiyong; a skill outside the catalogue gives nothing (and a warning).
std::optional<jineng> parse_skill(const zhuye& z, std::string_view field, int k) {
  const auto v = feature::record(field, '[', 4, k);
  jineng s;
  s.jid = feature::value(v[0], k);
  s.level = feature::value(v[1], k);
  s.jieduan = feature::value(v[2], k);
  s.shiyong = feature::value(v[3], k);
  if (!known_skill(s.jid)) {
    feature::warn(z, "skill " + std::to_string(s.jid) + " is not in the catalogue; dropped");
    return std::nullopt;
  }
  return s;
}

// Level 3 gives 1500. The product is taken in 64 bits because 500 times a large level would not
// fit in 32.
std::string cost_text(int32_t level) {
  return std::to_string(int64_t{level} * 500) + "玄铁";
}
std::string name_text(const jineng& s) {
  return catalogue(s.jid).name + " Lv" + std::to_string(s.level);
}

// The list can be longer than the cards, for instance when a skill was learned after the last
// drawing; such an entry has no card and gives nullptr.
eng::Object* card(zhuye& z, size_t i) {
  return i < z.list_Image_jineng.size() ? z.list_Image_jineng[i] : nullptr;
}

void on_getjineng(zhuye& z, const data::Fields& f) {
  // A login chain run again after a reconnection brings the whole list again.
  globle::list_jineng.clear();
  // Field 0 and the last field are not read as skills: a reply of four fields yields the skills in
  // fields 1 and 2. The requests below go out even when the list ends up empty.
  if (f.size() >= 3)
    for (size_t k = 1; k + 1 < f.size(); ++k)
      if (auto s = parse_skill(z, f.text(k), static_cast<int>(k)))
        globle::list_jineng.push_back(*s);
  z.send_request("getpifu", {"", ""});
  account::zhuxian(z);
  account::lixian(z);
}

// The new skill goes to the end, so the cards already drawn keep their positions; its own card
// appears with the next jineng_dis.
void on_jineng_add(zhuye& z, const data::Fields& f) {
  if (auto s = parse_skill(z, f.text(1), 1)) {
    globle::list_jineng.push_back(*s);
    z.xinxi_dis("技能学习成功!");
  }
}

void on_jineng_add2(zhuye& z, const data::Fields& f) {
  const int32_t jid = f.int32(1);
  // The success message appears only if the skill was in the list.
  bool owned = false;
  for (jineng& s : globle::list_jineng)
    if (s.jid == jid) {
      s.jieduan += 1;
      owned = true;
    }
  if (owned) z.xinxi_dis("技能升阶成功!");
}

// The reply carries the new mark itself rather than a request to flip it, so handling the same
// reply twice gives the same result. The button names the action still possible: a skill in use
// offers taking it off.
void on_jineng_shiyong(zhuye& z, const data::Fields& f) {
  const int32_t jid = f.int32(1), shiyong = f.int32(2);
  for (size_t i = 0; i < globle::list_jineng.size(); ++i) {
    jineng& s = globle::list_jineng[i];
    if (s.jid != jid) continue;
    s.shiyong = shiyong;
    // Before the screen was first drawn there is no card; the next drawing shows the mark.
    if (eng::Text* t = eng::child_text(card(z, i), 1)) t->text = shiyong != 0 ? "卸下" : "使用";
  }
}

// The reply names only the skill, so each one counts as exactly one level. Name and cost are
// rewritten in the same child texts, 4 and 3, that jineng_dis fills.
void on_jineng_shengji(zhuye& z, const data::Fields& f) {
  const int32_t jid = f.int32(1);
  for (size_t i = 0; i < globle::list_jineng.size(); ++i) {
    jineng& s = globle::list_jineng[i];
    if (s.jid != jid) continue;
    s.level += 1;
    eng::Object* c = card(z, i);
    if (eng::Text* t = eng::child_text(c, 4)) t->text = name_text(s);
    if (eng::Text* t = eng::child_text(c, 3)) t->text = cost_text(s.level);
  }
  inventory::updata_sj(z);
}

void on_xuexi_jineng(zhuye& z, const data::Fields&) {
  zhuansheng_get(z);
}

// The skills stay in the list with level and stage 0. The upper bound 13 is 6 + 8 - 1 and has to
// follow the two constants at the top if they change.
void on_chongzhi_jineng(zhuye& z, const data::Fields&) {
  for (jineng& s : globle::list_jineng)
    if (s.jid >= kFirstReincarnationSkill && s.jid <= 13) {
      s.level = 0;
      s.jieduan = 0;
    }
  zhuansheng_get(z);
  z.xinxi_dis("重置成功");
}

// Case 20: learn the chosen reincarnation skill.
std::optional<dialog::Prepared> case_learn(zhuye& z) {
  // k is checked both as a screen number and as a catalogue entry. Choice 2 shows the description
  // of entry 8, but the request carries 2. The closure holds its own copy, so a later tap cannot
  // change what is confirmed.
  const int32_t k = z.zs_jineng_int;
  if (!in_range(k, kReincarnationSkills) || !known_skill(k + kFirstReincarnationSkill))
    return std::nullopt;
  dialog::Prepared p;
  p.title = "学习技能";
  p.description = catalogue(k + kFirstReincarnationSkill).shuoming;
  p.detail = "需要一个技能点";
  p.send = [k](zhuye& zz) { zz.send_request("xuexi_jineng", {std::to_string(k)}); };
  return p;
}

// Case 21: reset every reincarnation skill.
std::optional<dialog::Prepared> case_reset(zhuye&) {
  dialog::Prepared p;
  p.title = "重置技能";
  p.description = "重置所有转生技能";
  p.detail = "重置返回技能点,但不返还所用玄铁.";
  p.send = [](zhuye& zz) { zz.send_request("chongzhi_jineng", {""}); };
  return p;
}

// The jid of card i, when it still names an owned skill.
std::optional<int32_t> card_skill(int32_t i) {
  // A position past the end gives nothing, so a tap on a card that outlived its entry sends no
  // request.
  if (!in_range(i, globle::list_jineng.size())) return std::nullopt;
  return globle::list_jineng[static_cast<size_t>(i)].jid;
}

}  // namespace

void register_handlers() {
  dispatch::add("getjineng", on_getjineng);
  dispatch::add("jineng_add", on_jineng_add);
  dispatch::add("jineng_add2", on_jineng_add2);
  dispatch::add("jineng_shiyong", on_jineng_shiyong);
  dispatch::add("jineng_shengji", on_jineng_shengji);
  dispatch::add("xuexi_jineng", on_xuexi_jineng);
  dispatch::add("chongzhi_jineng", on_chongzhi_jineng);
  dialog::add_case(20, case_learn);
  dialog::add_case(21, case_reset);
}

void bind_controls(zhuye& z) {
  // The cards are rebuilt at each opening, which picks up skills and stages that changed since the
  // last drawing.
  bind_tap(z, z.button(61), [&z] {
    jineng_dis(z);
    Veil_dis(&z.button(62), 1);
  });
  close_on_own_tap(z, z.button(62));
  bind_tap(z, z.button2(92), [&z] { dialog::xinxi_peizhi(z, 21); });
  // The battle skill bar, where the scene has it; these buttons play no tap sound.
  for (int32_t s = 0; s < 5; ++s) {
    // Slots 0 to 4 are buttons 66 to 70. Each is tested for being present before use, so a scene
    // without the bar simply binds nothing.
    const size_t slot = 66 + static_cast<size_t>(s);
    if (slot < z.arry_button.size() && z.arry_button[slot])
      if (auto* b = z.arry_button[slot]->get<eng::Button>())
        b->add_listener([&z, s] { jineng_send(z, s); });
  }
}

void make_rows(zhuye& z) {
  eng::Object& tmpl = z.button2(91);
  eng::Object& parent = z.container(19);
  // Counting starts at the rows already made, so a second call adds no duplicates. A skill absent
  // from the catalogue still gets its row, without an icon, which keeps row k equal to skill k.
  for (int32_t k = static_cast<int32_t>(z.list_Button_zs_jineng.size()); k < kReincarnationSkills;
       ++k) {
    eng::Object* row = eng::instantiate(tmpl, &parent);
    row->active = true;
    if (known_skill(k + kFirstReincarnationSkill))
      if (eng::Image* icon = eng::child_image(row, 0))
        icon->sprite = "jn_pic/" + catalogue(k + kFirstReincarnationSkill).pic;
    if (auto* b = row->get<eng::Button>()) b->add_listener([&z, k] { xueji_jineng(z, k); });
    z.list_Button_zs_jineng.push_back(row);
  }
}

void jineng_dis(zhuye& z) {
  eng::Object& box = z.container(6);
  for (const auto& ch : box.children()) ch->destroy();
  // The pointers must go together with the cards, or the reply handlers would write to destroyed
  // objects.
  z.list_Image_jineng.clear();
  eng::Object& tmpl = *z.image(7).object();
  for (size_t i = 0; i < globle::list_jineng.size(); ++i) {
    const jineng& s = globle::list_jineng[i];
    const jineng_gouzao& c = catalogue(s.jid);
    eng::Object* row = eng::instantiate(tmpl, &box);
    row->active = true;
    z.list_Image_jineng.push_back(row);
    auto set = [row](size_t k, std::string t) {
      if (eng::Text* x = eng::child_text(row, k)) x->text = std::move(t);
    };
    set(0, feature::numeral(z, s.jieduan) + "阶");
    set(1, s.shiyong != 0 ? "卸下" : "使用");
    set(3, cost_text(s.level));
    set(4, name_text(s));
    set(5, c.shuoming);
    set(6, "怒气消耗:" + std::to_string(c.nq));
    if (eng::Image* icon = eng::child_image(row, 1)) icon->sprite = "jn_pic/" + c.pic;
    // The handlers capture the position, not the reference s, which would dangle once the list
    // grows and moves its elements.
    const auto card_index = static_cast<int32_t>(i);
    if (eng::Button* use = eng::child_component<eng::Button>(row, 0))
      use->add_listener([&z, card_index] {
        zhuye::play(z.music);
        jineng_shiyong(z, card_index);
      });
    if (eng::Button* up = eng::child_component<eng::Button>(row, 1))
      up->add_listener([&z, card_index] {
        zhuye::play(z.music);
        jineng_shengji(z, card_index);
      });
  }
}

void jineng_shiyong(zhuye& z, int32_t i) {
  if (auto jid = card_skill(i)) z.send_request("jineng_shiyong", {std::to_string(*jid)});
}

void jineng_shengji(zhuye& z, int32_t i) {
  if (auto jid = card_skill(i)) z.send_request("jineng_shengji", {std::to_string(*jid)});
}

void jineng_send(zhuye& z, int32_t s) {
  if (!in_range(s, globle::jn_sz.size())) {
    z.xinxi_dis("此技能为空");
    return;
  }
  // What is sent is the value stored for the slot, not the slot number.
  z.send_request("jineng_send", {std::to_string(globle::jn_sz[static_cast<size_t>(s)])});
}

// The choice is stored first because case_learn reads it while the dialog is being prepared.
void xueji_jineng(zhuye& z, int32_t xx) {
  z.zs_jineng_int = xx;
  dialog::xinxi_peizhi(z, 20);
}

void zhuansheng_get(zhuye& z) {
  z.send_request("zhuansheng_get", {""});
}

}  // namespace skills

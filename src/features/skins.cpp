/*
 * Keeps the player's skins in z.list_pifu and draws the skin list, the detail panel and the
 * devouring screens from it. Tapping a row stores its position in z.pifu_int, and that open skin
 * is the subject of the detail panel's actions. Some replies name no skin and are applied to
 * whichever is open; wearing, renaming, devouring and dismantling instead remember the ids they
 * were sent with and take them back when the reply comes. Positions shift when a skin is removed,
 * so the list is redrawn after each removal and ids are used wherever an action must outlast one.
 */
#include "features/skins.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "features/account.h"
#include "engine/runtime.h"
#include "features/dialog.h"
#include "features/feature_util.h"
#include "net/request.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace skins {

namespace {

using feature::in_range;

// The index is the attribute number that get_tunshi sends and keeps in tusnshi_int.
constexpr std::array<const char*, 5> kAttributes = {"血量", "攻击", "防御", "法强", "法防"};
// The share in a devour reply counts from 1, so share 1 is the first entry here.
constexpr std::array<const char*, 5> kShares = {"20%", "40%", "60%", "80%", "100%"};

// The zero is a fixed part of the name, not padding: pid 3 gives juese03 and pid 12 gives
// juese012.
std::string picture(int32_t pid) {
  return "juese0" + std::to_string(pid);
}

// id[pid[shiyong[pname
pifu parse_skin(std::string_view field, int k) {
  // The record has no level; that comes later, with the values of a reply such as pifu_dianji.
  const auto v = feature::record(field, '[', 4, k);
  pifu p;
  p.id = feature::value(v[0], k);
  p.pid = feature::value(v[1], k);
  p.shiyong = feature::value(v[2], k);
  p.pname = std::string(v[3]);
  return p;
}

// The pointer leads into the vector, so it is good only until a skin is added or removed. It is
// null when the stored position is outside the list.
pifu* open_skin(zhuye& z) {
  if (!in_range(z.pifu_int, z.list_pifu.size())) return nullptr;
  return &z.list_pifu[static_cast<size_t>(z.pifu_int)];
}

// Finds a skin again after the list has changed, when a remembered position may point at another
// one.
std::optional<size_t> index_of(const zhuye& z, int32_t id) {
  for (size_t i = 0; i < z.list_pifu.size(); ++i)
    if (z.list_pifu[i].id == id) return i;
  return std::nullopt;
}

// Fields 1 to 6 of a skin's values: five attribute bonuses and the level.
struct Values {
  // In the order of fields 1 to 5, which is also the order the detail panel draws them in.
  std::array<int32_t, 5> bonus{};
  int32_t level = 0;
};
Values parse_values(const data::Fields& f) {
  Values v;
  for (size_t a = 0; a < 5; ++a) v.bonus[a] = f.int32(1 + a);
  v.level = f.int32(6);
  return v;
}

// The detail panel: name, picture and, under image 29, the level and the five bonuses.
void draw_detail(zhuye& z, const pifu& skin, const Values& v) {
  eng::Object& panel = z.button2(29);
  // Drawing also opens the panel, so callers need not show it themselves.
  Veil_dis(&panel, 1);
  if (eng::Text* t = eng::child_text(&panel, 0)) t->text = skin.pname;
  if (eng::Image* img = eng::child_image(&panel, 3)) img->sprite = picture(skin.pid);
  eng::Object* attrs = z.image(29).object();
  if (eng::Text* t = eng::child_text(attrs, 2)) t->text = std::to_string(v.level);
  // Bonus a goes to child text 4 + 2a, that is texts 4, 6, 8, 10 and 12; the odd ones between them
  // are left as they are.
  for (size_t a = 0; a < 5; ++a)
    if (eng::Text* t = eng::child_text(attrs, 4 + 2 * a))
      t->text = std::to_string(v.bonus[a]) + "%";
}

// The skin open in the detail panel; a reply while none is open is dropped with a warning.
pifu* skin_for_reply(zhuye& z, const char* what) {
  pifu* s = open_skin(z);
  if (!s)
    feature::warn(
        z, std::string(what) + ": no skin at position " + std::to_string(z.pifu_int) + "; ignored");
  return s;
}

void on_getpifu(zhuye& z, const data::Fields& f) {
  // A login chain run again after a reconnection brings the whole list again.
  z.list_pifu.clear();
  // The last field is not read as a skin, so four fields bring two skins. Writing the test as k +
  // 1 < size, not k < size - 1, avoids wrapping below zero for an empty reply.
  for (size_t k = 1; k + 1 < f.size(); ++k)
    z.list_pifu.push_back(parse_skin(f.text(k), static_cast<int>(k)));
  account::show_portrait(z);
}

// Adding at the end leaves the selected position valid; the row itself appears with the next
// chushi_pifu.
void on_pifu_add(zhuye& z, const data::Fields& f) {
  z.list_pifu.push_back(parse_skin(f.text(1), 1));
}

// The reply does not say which skin it describes, so it goes to the one selected when it arrives.
// The level is stored as well as drawn, because the dismantle dialog computes its return from it.
void on_pifu_dianji(zhuye& z, const data::Fields& f) {
  const Values v = parse_values(f);
  pifu* s = skin_for_reply(z, "pifu_dianji");
  if (!s) return;
  s->level = v.level;
  draw_detail(z, *s, v);
}

void on_shuaxin_pf(zhuye& z, const data::Fields& f) {
  const Values v = parse_values(f);
  if (pifu* s = skin_for_reply(z, "shuaxin_pf")) draw_detail(z, *s, v);
}

// What the latest request was sent for; nothing when no such request is outstanding.
template <class T>
std::optional<T> take_sent(zhuye& z, std::optional<T>& sent, const char* what) {
  // Reading empties the slot, so one remembered request can answer for one reply only; a second
  // reply finds nothing and is ignored.
  std::optional<T> v = std::exchange(sent, std::nullopt);
  if (!v) feature::warn(z, std::string(what) + " reply without a request; ignored");
  return v;
}

// Updates the devourer, removes the victim, then looks the devourer up again by id. With the
// devourer at position 3 and the victim at 1, the removal moves the devourer to 2 and the
// selection becomes 2. The redraw has to come after that, since each row carries the position it
// was made for.
void on_tunshi(zhuye& z, const data::Fields& f) {
  const Values v = parse_values(f);
  const int32_t share = f.int32(7);
  const auto sent = take_sent(z, z.sent_tunshi, "tunshi");
  if (!sent) return;
  const auto [devourer, victim] = *sent;
  // The devourer's level rises with each devouring; the panel shows it, and the dismantle
  // dialog reads it.
  if (auto d = index_of(z, devourer)) {
    z.list_pifu[*d].level = v.level;
    draw_detail(z, z.list_pifu[*d], v);
  }
  // A copy to capture: clang before 16 cannot capture a structured binding.
  std::erase_if(z.list_pifu, [id = victim](const pifu& p) { return p.id == id; });
  // The selection follows the devourer, wherever the removal moved it.
  if (auto d = index_of(z, devourer)) z.pifu_int = static_cast<int32_t>(*d);
  chushi_pifu(z);
  Veil_dis(&z.button2(36), 0);
  // Checked only after the devouring has been applied, so a share outside 1 to 5 costs just the
  // message. Widening before the subtraction keeps the smallest 32-bit value from overflowing.
  // Share 3 reads entry 2, 60%.
  if (!in_range(int64_t{share} - 1, kShares.size())) {
    feature::warn(z, "devour share " + std::to_string(share) + " is not 1 to 5");
    return;
  }
  z.xinxi_dis(std::string("成功继承") + kShares[static_cast<size_t>(share - 1)] + "的属性.");
}

// Lists what the open skin gained by devouring for one attribute, the one stored in tusnshi_int
// when the request was made. A field of 12]8 gives two rows, +12% and +8%.
void on_get_tunshi(zhuye& z, const data::Fields& f) {
  const std::string_view field = f.text(1);
  eng::Object& box = z.container(13);
  for (const auto& ch : box.children()) ch->destroy();
  z.list_Image_tunshiXq.clear();
  const pifu* s = open_skin(z);
  const char* attribute = in_range(z.tusnshi_int, kAttributes.size())
                              ? kAttributes[static_cast<size_t>(z.tusnshi_int)]
                              : "";
  // An empty field means no rows, yet the panel below still opens. With no skin open the rows are
  // drawn without name and picture.
  if (!field.empty()) {
    const auto values = data::split(field, ']');
    for (size_t j = 0; j < values.size(); ++j) {
      eng::Object* row = eng::instantiate(*z.image(13).object(), &box);
      row->active = true;
      z.list_Image_tunshiXq.push_back(row);
      if (eng::Image* img = eng::child_image(row, 1)) img->sprite = s ? picture(s->pid) : "";
      if (eng::Text* t = eng::child_text(row, 0)) t->text = s ? s->pname : "";
      if (eng::Text* t = eng::child_text(row, 2)) t->text = "放弃";
      if (eng::Text* t = eng::child_text(row, 1))
        t->text = std::string(attribute) + ":+" + std::string(values[j]) + "%";
      // The position in the reply is the record number that dele_tunshi sends back, so the rows
      // must keep the order of the reply.
      const auto record = static_cast<int32_t>(j);
      if (eng::Button* b = eng::first_child_button(row))
        b->add_listener([&z, record] {
          zhuye::play(z.music);
          dele_tunshi(z, record);
        });
    }
  }
  Veil_dis(&z.button2(39), 1);
}

void on_dele_tunshi(zhuye& z, const data::Fields& f) {
  const Values v = parse_values(f);
  // The record panel closes even if no skin is open any more: its rows still hold the numbering
  // from before the removal.
  Veil_dis(&z.button2(39), 0);
  pifu* s = skin_for_reply(z, "dele_tunshi");
  if (!s) return;
  s->level = v.level;
  draw_detail(z, *s, v);
  z.xinxi_dis("成功放弃啦");
}

// The reply does not carry the new state; it is worked out by flipping the local mark. With A
// worn, a reply for B leaves only B marked, and another one for B leaves no skin worn.
void on_pifu_chuanxie(zhuye& z, const data::Fields&) {
  const auto id = take_sent(z, z.sent_pifu_chuanxie, "pifu_chuanxie");
  if (!id) return;
  const auto i = index_of(z, *id);
  if (!i) return;
  // One skin is worn at a time: wearing this one takes the mark off every other.
  const bool wear = z.list_pifu[*i].shiyong == 0;
  for (pifu& p : z.list_pifu)
    if (p.id == *id)
      p.shiyong = wear ? 1 : 0;
    else if (wear)
      p.shiyong = 0;
  // The skin put on is the latest choice of looks: the header shows it.
  if (wear) z.chosen_portrait = 0;
  account::show_portrait(z);
  chushi_pifu(z);
  Veil_dis(&z.button2(29), 0);
}

void on_xingxiang_sx(zhuye& z, const data::Fields& f) {
  const int32_t pid = f.int32(1);
  pifu* s = skin_for_reply(z, "xingxiang_sx");
  if (!s) return;
  // Kept as a copy so the comparison below does not depend on the pointer.
  const int32_t id = s->id;
  for (size_t i = 0; i < z.list_pifu.size(); ++i) {
    if (z.list_pifu[i].id != id) continue;
    z.list_pifu[i].pid = pid;
    // A skin added since the last drawing has no row yet. Image 1 of the row is the one
    // chushi_pifu fills, so the picture changes in place without a redraw.
    if (i < z.list_Button_pifu.size())
      if (eng::Image* img = eng::child_image(z.list_Button_pifu[i], 1)) img->sprite = picture(pid);
  }
  if (eng::Image* img = eng::child_image(&z.button2(29), 3)) img->sprite = picture(pid);
  account::show_portrait(z);
  z.xinxi_dis("刷新成功.");
}

// The reply brings no name, so the one remembered at sending is used, and only for the skin it was
// sent for, whichever is open now.
void on_pifu_cname(zhuye& z, const data::Fields&) {
  const auto sent = take_sent(z, z.sent_pifu_cname, "pifu_cname");
  if (!sent) return;
  const auto& [id, name] = *sent;
  bool held = false;
  for (size_t i = 0; i < z.list_pifu.size(); ++i) {
    if (z.list_pifu[i].id != id) continue;
    held = true;
    z.list_pifu[i].pname = name;
    if (i < z.list_Button_pifu.size())
      if (eng::Text* t = eng::child_text(z.list_Button_pifu[i], 0)) t->text = name;
  }
  if (!held) return;
  // The detail panel shows the renamed skin only while that skin is the one open.
  if (const pifu* s = open_skin(z); s && s->id == id)
    if (eng::Text* t = eng::child_text(&z.button2(29), 0)) t->text = name;
  z.xinxi_dis("改名成功.");
}

void on_fenjie_pifu(zhuye& z, const data::Fields&) {
  const auto id = take_sent(z, z.sent_fenjie_pifu, "fenjie_pifu");
  if (!id) return;
  // If the skin has already left the list there is nothing to remove, and neither redraw nor
  // message follows.
  if (!index_of(z, *id)) return;
  std::erase_if(z.list_pifu, [&](const pifu& p) { return p.id == *id; });
  chushi_pifu(z);
  Veil_dis(&z.button2(29), 0);
  z.xinxi_dis("分解成功.");
}

// Cases 9, 10 and 11 act on the skin open when the dialog opened.
std::optional<dialog::Prepared> skin_case(zhuye& z, const char* title, const char* description,
                                          std::string detail, const char* keyword) {
  const pifu* s = open_skin(z);
  if (!s) return std::nullopt;
  // The id is fixed here, so moving the selection while the dialog is up does not redirect the
  // action.
  const int32_t id = s->id;
  dialog::Prepared p;
  p.title = title;
  p.description = description;
  p.detail = std::move(detail);
  const std::string kw = keyword;
  p.send = [id, kw](zhuye& zz) {
    // Dismantling goes through its own function because that one remembers the id its reply
    // handler needs. The other two are sent directly, and their replies are matched to the open
    // skin.
    if (kw == "fenjie_pifu")
      fenjie_pifu(zz, id);
    else
      zz.send_request(kw, {std::to_string(id)});
  };
  return p;
}

}  // namespace

void register_handlers() {
  dispatch::add("getpifu", on_getpifu);
  dispatch::add("pifu_add", on_pifu_add);
  dispatch::add("pifu_dianji", on_pifu_dianji);
  dispatch::add("shuaxin_pf", on_shuaxin_pf);
  dispatch::add("tunshi", on_tunshi);
  dispatch::add("get_tunshi", on_get_tunshi);
  dispatch::add("dele_tunshi", on_dele_tunshi);
  dispatch::add("pifu_chuanxie", on_pifu_chuanxie);
  dispatch::add("xingxiang_sx", on_xingxiang_sx);
  dispatch::add("pifu_cname", on_pifu_cname);
  dispatch::add("fenjie_pifu", on_fenjie_pifu);
  dialog::add_case(9, [](zhuye& z) {
    return skin_case(z, "皮肤形象", "刷新皮肤形象不增加额外属性.", "刷新一次皮肤形象需要20勾玉",
                     "xingxiang_sx");
  });
  dialog::add_case(10, [](zhuye& z) {
    return skin_case(z, "刷新皮肤", "可以刷新皮肤的属性.", "刷新一次皮肤形象需要5勾玉",
                     "shuaxin_pf");
  });
  dialog::add_case(11, [](zhuye& z) -> std::optional<dialog::Prepared> {
    const pifu* s = open_skin(z);
    // Tested here as well as in skin_case, because the level is read for the text before skin_case
    // runs. Level 3 promises 300.
    if (!s) return std::nullopt;
    return skin_case(z, "分解皮肤", "分解后此皮肤将消失.",
                     "分解可以获得勾玉:" + std::to_string(int64_t{s->level} * 100), "fenjie_pifu");
  });
}

void bind_controls(zhuye& z) {
  // Shared by two entries to the screen, so both show it freshly drawn.
  auto open_list = [&z] {
    Veil_dis(&z.button2(22), 1);
    chushi_pifu(z);
  };
  bind_tap(z, z.button2(21), open_list);
  // The menu's own entry to the same screen, where the scene has one.
  if (auto* scene = z.runtime().scene())
    if (eng::Object* entry = scene->slots.get("skins_menu")) bind_tap(z, *entry, open_list);
  close_on_own_tap(z, z.button2(22));
  close_on_own_tap(z, z.button2(29));
  bind_tap(z, z.button2(30), [&z] { dialog::xinxi_peizhi(z, 9); });
  bind_tap(z, z.button2(32), [&z] { dialog::xinxi_peizhi(z, 10); });
  bind_tap(z, z.button2(38), [&z] { dialog::xinxi_peizhi(z, 11); });
  bind_tap(z, z.button2(31), [&z] { pifu_cname(z); });
  bind_tap(z, z.button2(37), [&z] { pifu_chuanxie(z); });
  bind_tap(z, z.button2(35), [&z] {
    Veil_dis(&z.button2(36), 1);
    // Rebuilt at each opening because the list of possible victims depends on which skin is open.
    chushi_tunshi(z);
  });
  close_on_own_tap(z, z.button2(36));
  close_on_own_tap(z, z.button2(39));
  // The five attribute buttons under image 29 list that attribute's devour records.
  for (int32_t a = 0; a < 5; ++a)
    if (eng::Button* b =
            eng::child_component<eng::Button>(z.image(29).object(), static_cast<size_t>(a)))
      b->add_listener([&z, a] {
        zhuye::play(z.music);
        get_tunshi(z, a);
      });
}

// Makes row a for skin a. The handlers that change a row in place count on this match, and each
// tap handler keeps its position, so a removal from the list must be followed by a new call.
void chushi_pifu(zhuye& z) {
  eng::Object& box = z.container(11);
  for (const auto& ch : box.children()) ch->destroy();
  z.list_Button_pifu.clear();
  for (size_t a = 0; a < z.list_pifu.size(); ++a) {
    const pifu& s = z.list_pifu[a];
    eng::Object* row = eng::instantiate(z.button2(28), &box);
    row->active = true;
    z.list_Button_pifu.push_back(row);
    const auto pos = static_cast<int32_t>(a);
    if (auto* b = row->get<eng::Button>()) b->add_listener([&z, pos] { pifu_dianji(z, pos); });
    if (eng::Image* img = eng::child_image(row, 1)) img->sprite = picture(s.pid);
    if (eng::Text* t = eng::child_text(row, 0)) t->text = s.pname;
    if (eng::Text* t = eng::child_text(row, 1)) t->text.clear();
    // Marks the skin being worn.
    if (eng::Text* t = eng::child_text(row, 2)) t->text = s.shiyong != 0 ? "戴" : "";
  }
}

void chushi_tunshi(zhuye& z) {
  eng::Object& box = z.container(12);
  for (const auto& ch : box.children()) ch->destroy();
  z.list_Image_tunshiXz.clear();
  for (size_t i = 0; i < z.list_pifu.size(); ++i) {
    // A skin is not offered to itself. Rows and skins therefore number differently: with skin 1 of
    // four open, the three rows stand for skins 0, 2 and 3.
    if (static_cast<int64_t>(i) == z.pifu_int) continue;
    const pifu& s = z.list_pifu[i];
    eng::Object* row = eng::instantiate(*z.image(13).object(), &box);
    row->active = true;
    z.list_Image_tunshiXz.push_back(row);
    if (eng::Image* img = eng::child_image(row, 1)) img->sprite = picture(s.pid);
    if (eng::Text* t = eng::child_text(row, 0)) t->text = s.pname;
    if (eng::Text* t = eng::child_text(row, 2)) t->text = "吞噬";
    if (eng::Text* t = eng::child_text(row, 1))
      t->text = "吞噬皮肤会随机继承被吞噬皮肤20%,40%,60%,80%,100%的属性,每个属性最多能吞噬9次.";
    // The position in the full skin list, not the row number, is what tunshi expects.
    const auto pos = static_cast<int32_t>(i);
    if (eng::Button* b = eng::first_child_button(row))
      b->add_listener([&z, pos] {
        zhuye::play(z.music);
        tunshi(z, pos);
      });
  }
}

// The selection changes before the request goes out, since the reply is applied to the selected
// skin. A position no longer in the list is ignored.
void pifu_dianji(zhuye& z, int32_t sz) {
  if (!in_range(sz, z.list_pifu.size())) return;
  z.pifu_int = sz;
  z.send_request("pifu_dianji", {std::to_string(z.list_pifu[static_cast<size_t>(sz)].id)});
}

void pifu_chuanxie(zhuye& z) {
  const pifu* s = open_skin(z);
  if (!s) return;
  const int32_t id = s->id;
  // The id is remembered only when send_tracked reports success; otherwise the slot keeps what it
  // held.
  if (feature::send_tracked(z, "pifu_chuanxie", {std::to_string(id)})) z.sent_pifu_chuanxie = id;
}

void pifu_cname(zhuye& z) {
  // Separators cannot travel in a field; a name made only of them counts as empty.
  const std::string name = net::strip_typed(z.input(2).text);
  if (name.empty()) {
    z.xinxi_dis("输入框不能为空哦!");
    return;
  }
  const pifu* s = open_skin(z);
  if (!s) return;
  const int32_t id = s->id;
  // Exactly the cleaned name that was sent is kept, because the handler shows it as the new name.
  // A newer rename replaces one still waiting.
  if (feature::send_tracked(z, "pifu_cname", {std::to_string(id), name}))
    z.sent_pifu_cname.emplace(id, name);
}

void tunshi(zhuye& z, int32_t sz) {
  const pifu* s = open_skin(z);
  // The open skin cannot be its own victim; the handler would otherwise remove the very skin it
  // had just raised.
  if (!s || !in_range(sz, z.list_pifu.size()) || sz == z.pifu_int) return;
  z.pifu_int2 = sz;
  // Both are remembered as ids, because positions may have moved by the time the reply comes.
  const int32_t devourer = s->id;
  const int32_t victim = z.list_pifu[static_cast<size_t>(sz)].id;
  if (feature::send_tracked(z, "tunshi", {std::to_string(devourer), std::to_string(victim)}))
    z.sent_tunshi.emplace(devourer, victim);
}

void get_tunshi(zhuye& z, int32_t xx) {
  const pifu* s = open_skin(z);
  if (!s) return;
  // Stored before sending: the reply handler takes the attribute's label from it, and dele_tunshi
  // sends it along with the record number.
  z.tusnshi_int = xx;
  z.send_request("get_tunshi", {std::to_string(s->id), std::to_string(xx)});
}

// Names a record by skin id, attribute and position. For skin 42, attribute 1 and the first row
// the fields are 42, 1 and 0.
void dele_tunshi(zhuye& z, int32_t xx) {
  const pifu* s = open_skin(z);
  if (!s) return;
  z.send_request("dele_tunshi",
                 {std::to_string(s->id), std::to_string(z.tusnshi_int), std::to_string(xx)});
}

// Takes the id the dialog fixed rather than the current selection.
void fenjie_pifu(zhuye& z, int32_t skin_id) {
  if (feature::send_tracked(z, "fenjie_pifu", {std::to_string(skin_id)}))
    z.sent_fenjie_pifu = skin_id;
}

}  // namespace skins

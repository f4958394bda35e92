/*
 * Shows the boss rooms and the arena and sends their requests. The server decides which boss view
 * is visible: one message brings the room list, the other a room with its members and level. The
 * level in mojieBoss_level is shared by the sliders, the level text and two requests, with the
 * text's colour telling a level received from the server from one merely picked on the sliders.
 * Incoming messages are checked completely before widgets change.
 */
#include "features/boss_arena.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/dispatch.h"
#include "core/zhuye.h"
#include "data/numbers.h"
#include "engine/lookup.h"
#include "engine/object.h"
#include "features/feature_util.h"
#include "ui/bindings.h"
#include "core/panels.h"

namespace boss_arena {

namespace {

// Two sliders of one decimal digit each can express exactly 0 to 99.
constexpr int32_t kLevelMax = 99;
// The room list holds at most this many rows; the server lists fewer.
constexpr size_t kRoomRows = 20;
// The room view has two member slots, images 33 and 34.
constexpr size_t kMemberSlots = 2;
// Used for levels that came from the server; the white below marks a slider choice it has not yet
// acknowledged.
constexpr eng::Color kConfirmed{13 / 255.0f, 245 / 255.0f, 43 / 255.0f, 1};
constexpr eng::Color kUnconfirmed{1, 1, 1, 1};

void show_level(zhuye& z, int32_t level, eng::Color color) {
  eng::Text& t = z.text(63);
  t.text = "魔界Boss Lv" + std::to_string(level);
  t.color = color;
}

// A text that shows another player's words: drawn as written, never as mark-up.
void set_plain(eng::Object* o, size_t k, std::string text) {
  if (eng::Text* t = eng::child_text(o, k)) {
    t->rich = false;
    t->text = std::move(text);
  }
}

void set_text(eng::Object* o, size_t k, std::string text) {
  if (eng::Text* t = eng::child_text(o, k)) t->text = std::move(text);
}

void set_sprite(eng::Object* o, size_t k, std::string sprite) {
  if (eng::Image* img = eng::child_image(o, k)) img->sprite = std::move(sprite);
}

// Sets both images on each call, so exactly one of the two views is asked to show.
void show_view(zhuye& z, bool room) {
  Veil_image_dis(z.image(30).object(), room ? 0 : 1);
  Veil_image_dis(z.image(31).object(), room ? 1 : 0);
}

// Rebuilds the list from scratch, one row for each room, with the owner's name and a button that
// joins by id.
void on_room_list(zhuye& z, const data::Fields& f) {
  // Every room is read before anything changes: a bad one drops the whole list.
  struct RoomRow {
    std::string owner;
    std::string id;
  };
  std::vector<RoomRow> rooms;
  for (size_t j = 1; j < f.size(); ++j) {
    const auto v = feature::record(f.text(j), '[', 2, static_cast<int>(j));
    // The id is parsed and printed again, so what a row later sends to jinru_mjroom is a plain
    // number and not arbitrary text.
    const int64_t id = data::parse_int64(v[1], static_cast<int>(j));
    rooms.push_back({std::string(v[0]), std::to_string(id)});
  }
  if (rooms.size() > kRoomRows) {
    feature::warn(z, "mojieBoss_get_n: " + std::to_string(rooms.size()) + " rooms for " +
                         std::to_string(kRoomRows) + " rows; the rest dropped");
    rooms.resize(kRoomRows);
  }
  show_view(z, false);
  eng::Object& box = z.container(14);
  eng::Object* tmpl = z.image(32).object();
  // The template sits in the same container as its copies, so it has to be skipped or no further
  // rows could be made.
  for (const auto& ch : box.children())
    if (ch.get() != tmpl) ch->destroy();
  // These pointers belong to the rows just destroyed and must go before new ones are added.
  z.list_Image_mjrooms.clear();
  for (size_t j = 0; j < rooms.size(); ++j) {
    eng::Object* row = eng::instantiate(*tmpl, &box);
    row->active = true;
    z.list_Image_mjrooms.push_back(row);
    set_text(row, 0, std::to_string(j + 1));
    set_plain(row, 1, rooms[j].owner + "的房间");
    if (eng::Button* b = eng::first_child_button(row))
      b->add_listener([&z, id = rooms[j].id] {
        zhuye::play(z.music);
        jinru_mjroom(z, id);
      });
  }
}

// Field 1 is the level and the fields from 2 on are members, each a name and a picture number.
// Parsing and range checks come before show_view, so a bad message leaves the current view
// standing.
void on_room_view(zhuye& z, const data::Fields& f) {
  const int32_t level = f.int32(1);
  if (!feature::in_range(level, kLevelMax + 1)) {
    feature::warn(z, "mojieBoss_get_y: boss level " + std::to_string(level) + " is not 0 to 99");
    return;
  }
  struct Member {
    std::string name;
    int32_t pic = 0;
  };
  std::vector<Member> members;
  for (size_t j = 2; j < f.size(); ++j) {
    const auto v = feature::record(f.text(j), '[', 2, static_cast<int>(j));
    members.push_back({std::string(v[0]), data::parse_int(v[1], static_cast<int>(j))});
  }
  // Only two slots: a member beyond them would land on other widgets.
  if (members.size() > kMemberSlots) {
    feature::warn(z, "mojieBoss_get_y: " + std::to_string(members.size()) +
                         " members for two slots; the rest dropped");
    members.resize(kMemberSlots);
  }
  show_view(z, true);
  show_level(z, level, kConfirmed);
  // From here on the fight request sends the server's level until a slider is moved.
  z.mojieBoss_level = level;
  // Both sliders show the server's level, tens and units, without running their handlers:
  // the level just received is the one the fight and the set-level control send.
  z.scrollbar(5).set_value_silently(slider_value(level / 10));
  z.scrollbar(6).set_value_silently(slider_value(level % 10));
  // The second slot is emptied first because a room may have a single member, and the partner from
  // an earlier message would otherwise remain.
  eng::Object* second = z.image(34).object();
  set_text(second, 0, "空");
  set_sprite(second, 0, "hei+");
  for (size_t k = 0; k < members.size(); ++k) {
    // Slot k is image 33 + k, which stays within 33 and 34 thanks to the cut above.
    eng::Object* slot = z.image(33 + k).object();
    set_plain(slot, 0, members[k].name);
    set_sprite(slot, 0, "juese0" + std::to_string(members[k].pic));
  }
}

// Turns the level text to the confirmed colour; the sliders and mojieBoss_level are left as they
// are.
void on_send_mjlevel(zhuye& z, const data::Fields& f) {
  const int32_t level = f.int32(1);
  if (!feature::in_range(level, kLevelMax + 1)) {
    feature::warn(z, "send_mjlevel: boss level " + std::to_string(level) + " is not 0 to 99");
    return;
  }
  show_level(z, level, kConfirmed);
  z.xinxi_dis("设置成功");
}

void on_jjc_get(zhuye& z, const data::Fields& f) {
  z.text(61).text = "剩余战斗次数:" + std::to_string(f.int32(1));
}

}  // namespace

// Multiplies by 9 and rounds down: 0.5 gives 4.5 and so 4, and 1.0 gives 9. Float rounding can
// bring 5/9 * 9 out slightly under 5, which would read as 4 without the 0.001 added.
int32_t slider_digit(float value) {
  // The small allowance reads a value set to digit / 9 back as that digit.
  const auto d = static_cast<int32_t>(std::floor(std::clamp(value, 0.0f, 1.0f) * 9 + 1e-3f));
  return std::clamp(d, 0, 9);
}

// Digits outside 0 to 9 are clamped, so the result stays between 0 and 1.
float slider_value(int32_t digit) {
  return static_cast<float>(std::clamp(digit, 0, 9)) / 9.0f;
}

void register_handlers() {
  dispatch::add("mojieBoss_get_n", on_room_list);
  dispatch::add("mojieBoss_get_y", on_room_view);
  dispatch::add("send_mjlevel", on_send_mjlevel);
  dispatch::add("jjc_get", on_jjc_get);
}

void bind_controls(zhuye& z) {
  bind_tap(z, z.button2(41), [&z] {
    Veil_dis(&z.button2(42), 1);
    mojieBoss_get(z);
  });
  close_on_own_tap(z, z.button2(42));
  bind_tap(z, z.button2(43), [&z] { mojie_cjroom(z); });
  bind_tap(z, z.button2(44), [&z] { tuichu_cjroom(z); });
  bind_tap(z, z.button2(45), [&z] { mojiebat(z); });
  bind_tap(z, z.button2(46), [&z] { send_mjlevel(z); });
  z.scrollbar(5).add_listener([&z](float v) { boss_level(z, v); });
  z.scrollbar(6).add_listener([&z](float v) { boss_level_ge(z, v); });
  bind_tap(z, z.button2(14), [&z] {
    Veil_dis(&z.button2(15), 1);
    jjc_get(z);
  });
  close_on_own_tap(z, z.button2(15));
  bind_tap(z, z.button2(16), [&z] { pipei_battle(z); });
}

// The moved slider's value arrives as the argument and the units are read from the other one. A
// value of 0.5 with the units slider at 7/9 makes 4 * 10 + 7 = 47.
void boss_level(zhuye& z, float fsz) {
  z.mojieBoss_level = slider_digit(z.scrollbar(6).value()) + slider_digit(fsz) * 10;
  show_level(z, z.mojieBoss_level, kUnconfirmed);
}

// Mirror of boss_level, with the argument as units and the tens read from scroll bar 5; swapping
// the two bars would swap the digits.
void boss_level_ge(zhuye& z, float fsz) {
  z.mojieBoss_level = slider_digit(fsz) + slider_digit(z.scrollbar(5).value()) * 10;
  show_level(z, z.mojieBoss_level, kUnconfirmed);
}

void mojieBoss_get(zhuye& z) {
  z.send_request("mojieBoss_get", {""});
}
void mojie_cjroom(zhuye& z) {
  z.send_request("mojie_cjroom", {""});
}
void tuichu_cjroom(zhuye& z) {
  z.send_request("tuichu_cjroom", {""});
}
void jinru_mjroom(zhuye& z, std::string_view sz) {
  z.send_request("jinru_mjroom", {sz});
}
// Sends the level as it stands, including a slider choice that send_mjlevel has not yet passed on.
void mojiebat(zhuye& z) {
  z.send_request("mojiebat", {std::to_string(z.mojieBoss_level)});
}
void send_mjlevel(zhuye& z) {
  z.send_request("send_mjlevel", {std::to_string(z.mojieBoss_level)});
}
void jjc_get(zhuye& z) {
  z.send_request("jjc_get", {""});
}
void pipei_battle(zhuye& z) {
  z.send_request("pipei_battle", {""});
}

}  // namespace boss_arena

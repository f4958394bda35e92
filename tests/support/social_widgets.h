// The widgets of the social features (chat, mail, rankings, sects, companions) for the main
// scene built in code: each slot is made only when the scene lacks it, and the row templates
// get the child texts, images and buttons the handlers count.
#pragma once

#include <string>

#include "engine/scene.h"

namespace support {

eng::Object* make_widget(eng::Scene& s, eng::Object& parent, const std::string& name,
                         const char* kind, size_t index, bool panel);

inline eng::Object& ensure_widget(eng::Scene& s, const char* kind, size_t index,
                                  bool panel = false) {
  if (eng::Object* o = s.slots.get(kind, index)) return *o;
  return *make_widget(s, s.root(), std::string(kind) + "_" + std::to_string(index), kind, index,
                      panel);
}

inline void add_texts(eng::Object& o, int n) {
  for (int i = 0; i < n; ++i) o.create_child("t" + std::to_string(i))->add<eng::Text>();
}

inline void add_social_widgets(eng::Scene& s) {
  for (size_t i = 0; i <= 20; ++i)
    if (!s.slots.get("container", i))
      s.slots.set("container", i, s.root().create_child("container" + std::to_string(i)));
  // The tile template sits among the tiles, as the scene keeps it.
  eng::Object* tiles = s.slots.get("container", 18);
  if (eng::Object* t = s.slots.get("image", 40); !t || t->parent() != tiles)
    make_widget(s, *tiles, "tile_template", "image", 40, true);
  for (size_t i = 0; i <= 80; ++i) ensure_widget(s, "text", i);
  for (size_t i = 0; i <= 45; ++i) ensure_widget(s, "image", i, true);
  for (size_t i = 0; i <= 60; ++i) ensure_widget(s, "button", i);
  for (size_t i = 0; i <= 101; ++i)
    if (!s.slots.get("button2", i))
      ensure_widget(s, "button2", i).create_child("label")->add<eng::Text>();
  for (size_t i = 0; i <= 3; ++i) ensure_widget(s, "input", i);
  // Chat row: heading and words.
  eng::Object& chat_row = *s.slots.get("button", 51);
  if (chat_row.child_count() == 0) add_texts(chat_row, 2);
  // Sect list entries: their first child text.
  for (size_t i = 33; i <= 36; ++i)
    if (s.slots.get("button", i)->child_count() == 0) add_texts(*s.slots.get("button", i), 1);
  // Member row (image 6), ranking row (image 27): three texts; mail row (image 28): one.
  for (auto [n, texts] : {std::pair{6, 3}, {27, 3}, {28, 1}}) {
    eng::Object& o = *s.slots.get("image", static_cast<size_t>(n));
    if (o.child_count() == 0) add_texts(o, texts);
  }
  // Sect-shop row (image 8): images 1 and 2, texts 0 and 1, and a button.
  eng::Object& shop = *s.slots.get("image", 8);
  if (shop.child_count() == 0) {
    shop.create_child("frame")->add<eng::Image>();
    shop.create_child("icon")->add<eng::Image>();
    add_texts(shop, 2);
    eng::Object* b = shop.create_child("buy");
    b->add<eng::Button>();
  }
  // Companion tile (image 40): picture, shade, name and a button.
  eng::Object& tile = *s.slots.get("image", 40);
  if (tile.child_count() == 0) {
    tile.create_child("pic")->add<eng::Image>();
    tile.create_child("shade")->add<eng::Image>();
    add_texts(tile, 1);
    tile.create_child("tap")->add<eng::Button>();
  }
  // The companion's cultivation bar (image 42) holds its text.
  eng::Object& bar = *s.slots.get("image", 42);
  if (bar.child_count() == 0) add_texts(bar, 1);
}

}  // namespace support

// The widgets of the event shop and the turntable for the main scene built in code: the shop
// row template (button2 95: icon as child image 1, name, discount and price texts) and the
// wheel (image 48: per cell a frame with its picture and label, then the six reveal texts).
#pragma once

#include <string>

#include "support/social_widgets.h"

namespace support {

inline void add_shop_widgets(eng::Scene& s) {
  eng::Object& row = ensure_widget(s, "button2", 95);
  if (row.children().size() <= 1) {
    row.create_child("icon")->add<eng::Image>();
    add_texts(row, 2);
  }
  ensure_widget(s, "text", 76);
  if (s.slots.get("image", 48)) return;
  eng::Object& wheel = ensure_widget(s, "image", 48, true);
  for (int c = 0; c < 14; ++c) {
    eng::Object* cell = wheel.create_child("cell" + std::to_string(c));
    cell->add<eng::Image>();
    cell->create_child("icon")->add<eng::Image>();
    cell->create_child("label")->add<eng::Text>();
  }
  for (int k = 0; k < 6; ++k) wheel.create_child("reveal" + std::to_string(k))->add<eng::Text>();
}

}  // namespace support

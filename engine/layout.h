#pragma once

#include "engine/components.h"

namespace eng {

// Arranges the active children of its object in a column, a row or a grid of cells, from
// the top-left corner of the rect inwards (as list containers need once rows are copied in).
class LayoutGroup : public ComponentOf<LayoutGroup> {
 public:
  std::string_view kind() const override { return "layout"; }
  enum class Direction { Vertical, Horizontal, Grid };
  Direction direction = Direction::Vertical;
  float spacing = 0;
  float padding = 0;
  Vec2 cell{100, 100};  // grid cell size; columns follow from the rect's width
};

// Places the children of the layout group on o (if any).
void apply_layout(Object& o);
// Places the children of every layout group under root.
void apply_layouts(Object& root);

}  // namespace eng

/*
 * Positions children from a LayoutGroup by moving a cursor from the padded top-left corner, with y
 * pointing up. Both entry points overwrite position.x and position.y and leave sizes alone.
 */
#include "engine/layout.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

void arrange(Object& o, const LayoutGroup& g) {
  const Vec2 size = o.size();
  const Vec2 pivot = o.rect.pivot;
  // Top-left corner in the object's local space (its pivot is the origin).
  const float left = -pivot.x * size.x + g.padding;
  const float top = (1 - pivot.y) * size.y - g.padding;
  float x = left, y = top;
  int column = 0;
  // The last cell needs no spacing after it, hence the added one: width 320, padding 0, spacing 10
  // and cell 100 give 330 / 110 = 3 columns. A too narrow rect still gets one.
  const int columns =
      g.direction == LayoutGroup::Direction::Grid
          ? std::max(1, static_cast<int>(std::floor((size.x - 2 * g.padding + g.spacing) /
                                                    (g.cell.x + g.spacing))))
          : 1;
  for (auto& ch : o.children()) {
    // Skipped children take no slot, so the rest close up.
    if (!ch->active || ch->destroyed()) continue;
    Vec2 cs = g.direction == LayoutGroup::Direction::Grid ? g.cell : ch->size();
    const Vec2 cp = ch->rect.pivot;
    // The cursor marks the child's top-left corner but position places its pivot.
    ch->position.x = x + cp.x * cs.x;
    ch->position.y = y - (1 - cp.y) * cs.y;
    switch (g.direction) {
      case LayoutGroup::Direction::Vertical:
        y -= cs.y + g.spacing;
        break;
      case LayoutGroup::Direction::Horizontal:
        x += cs.x + g.spacing;
        break;
      case LayoutGroup::Direction::Grid:
        if (++column >= columns) {
          column = 0;
          x = left;
          y -= g.cell.y + g.spacing;
        } else {
          x += g.cell.x + g.spacing;
        }
        break;
    }
  }
}

}  // namespace

void apply_layout(Object& o) {
  if (auto* g = o.get<LayoutGroup>()) arrange(o, *g);
}

void apply_layouts(Object& root) {
  std::vector<Object*> stack{&root};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    if (auto* g = o->get<LayoutGroup>()) arrange(*o, *g);
    for (auto& ch : o->children()) stack.push_back(ch.get());
  }
}

}  // namespace eng

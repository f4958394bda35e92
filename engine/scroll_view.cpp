#include "engine/scroll_view.h"

#include <algorithm>

#include "engine/layout.h"

namespace eng {

namespace {

// The lowest edge of the active children, in the view's local units (before the offset).
float content_bottom(const Object& view) {
  float bottom = 1e30f;
  for (const auto& ch : view.children()) {
    if (!ch->active || ch->destroyed()) continue;
    const float h = ch->size().y * ch->scale.y;
    bottom = std::min(bottom, ch->position.y - ch->rect.pivot.y * h);
  }
  return bottom;
}

// The vertical span [y0, y1] of `o` in the content units of its ancestor `view` (before that
// view's offset, after those of views between them). Lists are not turned: rotations are
// left out.
bool span_in(const Object& o, const Object& view, float& y0, float& y1) {
  const float h = o.size().y;
  y0 = -o.rect.pivot.y * h;
  y1 = y0 + h;
  for (const Object* node = &o; node != &view; node = node->parent()) {
    const Object* up = node->parent();
    if (!up) return false;
    y0 = node->position.y + node->scale.y * y0;
    y1 = node->position.y + node->scale.y * y1;
    if (up != &view && up->get<ScrollView>()) {
      const float off = scroll_offset(*up);
      y0 += off;
      y1 += off;
    }
  }
  if (y0 > y1) std::swap(y0, y1);
  return true;
}

}  // namespace

float scroll_range(const Object& view) {
  if (!view.get<ScrollView>()) return 0;
  const float bottom = content_bottom(view);
  if (bottom > 1e29f) return 0;
  const float view_bottom = -view.rect.pivot.y * view.size().y;
  float padding = 0;
  if (auto* g = view.get<LayoutGroup>()) padding = g->padding;
  return std::max(0.0f, view_bottom - bottom + padding);
}

float scroll_offset(const Object& view) {
  auto* v = view.get<ScrollView>();
  if (!v) return 0;
  return std::clamp(v->offset, 0.0f, scroll_range(view));
}

bool scroll_to(Object& view, float offset) {
  auto* v = view.get<ScrollView>();
  if (!v) return false;
  const float before = v->offset;
  v->offset = std::clamp(offset, 0.0f, scroll_range(view));
  return v->offset != before;
}

bool scroll_wheel(Object& view, float notches) {
  auto* v = view.get<ScrollView>();
  if (!v) return false;
  return scroll_to(view, scroll_offset(view) - notches * v->step);
}

bool scroll_into_view(const Object& o) {
  bool moved = false;
  for (Object* view = o.parent(); view; view = view->parent()) {
    if (!view->get<ScrollView>()) continue;
    float y0 = 0, y1 = 0;
    if (!span_in(o, *view, y0, y1)) continue;
    const float h = view->size().y;
    const float top = (1 - view->rect.pivot.y) * h, bottom = top - h;
    const float off = scroll_offset(*view);
    // Shown at y + off. The bottom edge comes in, then the top, which wins for a row taller
    // than the view.
    float want = off;
    if (y0 + want < bottom) want = bottom - y0;
    if (y1 + want > top) want = top - y1;
    moved = scroll_to(*view, want) || moved;
  }
  return moved;
}

Object* enclosing_view(Object* o) {
  for (; o; o = o->parent())
    if (o->get<ScrollView>()) return o;
  return nullptr;
}

}  // namespace eng

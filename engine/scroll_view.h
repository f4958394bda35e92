// A vertical viewport over an object's children: they are drawn and hit-tested only inside the
// object's rect, moved up by the view's offset. Lists are rebuilt from outside whenever they
// like, so the offset is kept within the content's height wherever it is read.
#pragma once

#include "engine/components.h"

namespace eng {

class ScrollView final : public ComponentOf<ScrollView> {
 public:
  static constexpr std::string_view kKind = "scroll_view";
  std::string_view kind() const override { return kKind; }
  float offset = 0;  // how far the content is moved up, in the object's units
  float step = 120;  // what one notch of a mouse wheel moves
};

// How far the view on `view` can move: the height of its active children below its rect, or 0
// when they fit (or it carries no view).
float scroll_range(const Object& view);
// The view's offset within 0..scroll_range (0 without a view).
float scroll_offset(const Object& view);
// Sets the offset, clamped. Returns whether it changed.
bool scroll_to(Object& view, float offset);
// Moves by wheel notches as a mouse sends them: positive towards the top of the content.
bool scroll_wheel(Object& view, float notches);
// Scrolls every view above `o` so that as much of o as fits is inside it, as a player would
// scroll to reach it. Returns whether any view moved.
bool scroll_into_view(const Object& o);
// The nearest object from o up (o included) that carries a view, or nullptr.
Object* enclosing_view(Object* o);

}  // namespace eng

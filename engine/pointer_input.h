// What a window's pointer and keyboard do to the scene: a press and release on the same button
// taps it, a press on a scroll bar drags its handle, a press on an input field focuses it for
// typed text, a drag in a scroll view moves its list (and taps nothing), a wheel over one
// scrolls it. Kept apart from SDL so it can be driven and tested without a window.
#pragma once

#include <string_view>

#include "engine/math.h"

namespace eng {

class Button;
class InputField;
class Object;
class Runtime;
class ScrollBar;

class PointerInput {
 public:
  void press(Runtime& rt, Vec2 canvas_point);
  void move(Runtime& rt, Vec2 canvas_point);
  void release(Runtime& rt, Vec2 canvas_point);
  // Wheel notches with the pointer at a point: positive towards the top of a list.
  void wheel(Runtime& rt, Vec2 canvas_point, float notches);

  // How far a press moves before it is a drag of its list rather than a tap (canvas units).
  static constexpr float kDragSlop = 16;

  // Typed text (UTF-8) into the focused field, within its character limit.
  void type(Runtime& rt, std::string_view utf8);
  // Removes the last character of the focused field.
  void backspace(Runtime& rt);
  void unfocus() { focus_ = nullptr; }

  // The focused field, if it is still in the scene and may be used.
  InputField* focused(Runtime& rt);

 private:
  Object* live(Runtime& rt, Object* o);
  void drag_to(Runtime& rt, Vec2 canvas_point);
  void drag_view(Runtime& rt, Vec2 canvas_point);

  Object* pressed_ = nullptr;  // the button a release on it would tap
  Object* dragged_ = nullptr;  // the scroll bar being dragged
  Object* focus_ = nullptr;    // the input field taking typed text
  Object* view_ = nullptr;     // the scroll view a press landed in
  Vec2 press_at_;
  float view_start_ = 0;  // its offset at the press
  bool view_dragging_ = false;
};

// `s` without its last code point.
void utf8_pop_back(std::string& s);

}  // namespace eng

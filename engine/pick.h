#pragma once

#include <vector>

#include "engine/components.h"
#include "engine/scene.h"

namespace eng {

class Runtime;

// A rect in canvas units (origin at the centre, y up).
struct CanvasRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool contains(Vec2 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  void unite(const CanvasRect& o);
  void intersect(const CanvasRect& o);
};

// One active object as drawn: its world transform into canvas units, its resolved size, its
// effective group alpha and whether taps may reach it.
struct DrawItem {
  Object* object = nullptr;
  Affine world;
  Vec2 size;
  float alpha = 1;
  bool hit_testable = true;  // every group up the tree lets taps through, and its layer takes them
  bool clipped = false;      // inside a scroll view: only `clip` of it shows and takes taps
  CanvasRect clip;
};

// Every active object in drawing order, back to front: tree order, with each subtree under a
// sorting-override layer moved into that layer, layers stacked by order (ties in tree order).
// With visible_only, what sits under a group of alpha 0 is left out (the painter skips it).
void drawing_order(const Scene& scene, std::vector<DrawItem>& out, bool visible_only = false);

// The local rect of an object of that size: [x0, x1] x [y0, y1] around its pivot.
struct LocalRect {
  float x0, y0, x1, y1;
};
LocalRect local_rect(const Object& o, Vec2 size);

class ScrollBar;
// A scroll bar's handle inside its track, where the bar's value puts it.
LocalRect scroll_handle(const ScrollBar& bar, const LocalRect& track);
// The value (not clamped) that puts the handle's centre at a point of the track.
float scroll_value_at(const ScrollBar& bar, const LocalRect& track, Vec2 local);

// The top-most hit-testable object under a canvas point that takes taps (an image that is a
// raycast target, a button or a text), or nullptr.
Object* pick(const Scene& scene, Vec2 canvas_point);

// The button a tap on `hit` goes to: the first button on it or its parents, if it may be
// tapped (can_tap); otherwise nullptr.
Button* tap_target(Object* hit);

// The top-most scroll view whose viewport holds a canvas point and is not covered there by
// something that takes taps (a wheel over a list moves that list), or nullptr.
Object* scroll_view_at(const Scene& scene, Vec2 canvas_point);

// Picks and taps through the runtime. Returns whether a button was tapped.
bool tap_at(Runtime& runtime, Vec2 canvas_point);

}  // namespace eng

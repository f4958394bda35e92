#include "engine/pointer_input.h"

#include <algorithm>
#include <vector>

#include "engine/components.h"
#include "engine/group.h"
#include "engine/pick.h"
#include "engine/runtime.h"
#include "engine/scroll_view.h"

namespace eng {

namespace {

bool in_tree(const Object& root, const Object* o) {
  if (&root == o) return true;
  for (const auto& c : root.children())
    if (in_tree(*c, o)) return true;
  return false;
}

// The first object from `hit` up that carries component T.
template <typename T>
Object* up_to(Object* hit) {
  for (Object* o = hit; o; o = o->parent())
    if (o->get<T>()) return o;
  return nullptr;
}

bool usable(const Object* o) {
  return o->active_in_hierarchy() && effective_interactable(o) && effective_hit_testing(o);
}

}  // namespace

void utf8_pop_back(std::string& s) {
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

Object* PointerInput::live(Runtime& rt, Object* o) {
  // Objects go away with their panels and scenes; never touch one that is gone.
  // Found in the tree by address first: only then is it safe to look at.
  if (!o || !rt.scene() || !in_tree(rt.scene()->root(), o) || o->destroyed()) return nullptr;
  return o;
}

InputField* PointerInput::focused(Runtime& rt) {
  Object* o = live(rt, focus_);
  if (!o || !usable(o)) return nullptr;
  auto* in = o->get<InputField>();
  return in && in->interactable ? in : nullptr;
}

namespace {
// The draw item of o as the scene stands, or nullptr when it is not drawn.
const DrawItem* item_of(const std::vector<DrawItem>& items, const Object* o) {
  auto it =
      std::find_if(items.begin(), items.end(), [o](const DrawItem& d) { return d.object == o; });
  return it == items.end() ? nullptr : &*it;
}
}  // namespace

void PointerInput::press(Runtime& rt, Vec2 p) {
  pressed_ = dragged_ = focus_ = view_ = nullptr;
  view_dragging_ = false;
  if (!rt.scene()) return;
  Object* hit = pick(*rt.scene(), p);
  // Any press in a list may turn into a drag of it, until it has moved too little to be one.
  view_ = scroll_view_at(*rt.scene(), p);
  if (view_ && !usable(view_)) view_ = nullptr;
  press_at_ = p;
  view_start_ = view_ ? scroll_offset(*view_) : 0;
  if (Object* bar = up_to<ScrollBar>(hit);
      bar && usable(bar) && bar->get<ScrollBar>()->interactable) {
    dragged_ = bar;
    drag_to(rt, p);
    return;
  }
  if (Object* field = up_to<InputField>(hit); field && usable(field)) {
    focus_ = field;
    return;
  }
  if (Button* b = tap_target(hit)) pressed_ = b->object();
}

void PointerInput::move(Runtime& rt, Vec2 p) {
  if (dragged_) {
    drag_to(rt, p);
    return;
  }
  if (focus_) return;
  drag_view(rt, p);
}

void PointerInput::release(Runtime& rt, Vec2 p) {
  if (dragged_) {
    drag_to(rt, p);
    dragged_ = nullptr;
    return;
  }
  if (!focus_) drag_view(rt, p);
  if (view_dragging_) {
    // The press moved the list: it was not meant for the row under it.
    view_ = pressed_ = nullptr;
    view_dragging_ = false;
    return;
  }
  view_ = nullptr;
  Object* pressed = live(rt, pressed_);
  pressed_ = nullptr;
  if (!pressed || !rt.scene()) return;
  Button* b = tap_target(pick(*rt.scene(), p));
  // A tap is a press and a release on the same button, as on a touch screen.
  if (b && b->object() == pressed) rt.tap(*b);
}

void PointerInput::drag_view(Runtime& rt, Vec2 p) {
  Object* view = live(rt, view_);
  if (!view) {
    view_ = nullptr;
    view_dragging_ = false;
    return;
  }
  const float dx = p.x - press_at_.x, dy = p.y - press_at_.y;
  if (!view_dragging_ && dx * dx + dy * dy <= kDragSlop * kDragSlop) return;
  view_dragging_ = true;
  pressed_ = nullptr;
  std::vector<DrawItem> items;
  drawing_order(*rt.scene(), items);
  const DrawItem* it = item_of(items, view);
  if (!it || it->world.a * it->world.d - it->world.b * it->world.c == 0) return;
  // The rows follow the pointer, in the view's own units.
  const Affine inv = it->world.inverse();
  const float moved = inv.apply(p).y - inv.apply(press_at_).y;
  scroll_to(*view, view_start_ + moved);
}

void PointerInput::wheel(Runtime& rt, Vec2 p, float notches) {
  if (!rt.scene()) return;
  Object* view = scroll_view_at(*rt.scene(), p);
  if (view && usable(view)) scroll_wheel(*view, notches);
}

void PointerInput::drag_to(Runtime& rt, Vec2 p) {
  Object* o = live(rt, dragged_);
  if (!o) {
    dragged_ = nullptr;
    return;
  }
  std::vector<DrawItem> items;
  drawing_order(*rt.scene(), items);
  const DrawItem* it = item_of(items, o);
  if (!it) return;
  // The handle's centre follows the pointer, within the track.
  const Vec2 local = it->world.inverse().apply(p);
  auto* bar = o->get<ScrollBar>();
  bar->set_value(scroll_value_at(*bar, local_rect(*o, it->size), local));
}

void PointerInput::type(Runtime& rt, std::string_view utf8) {
  if (InputField* in = focused(rt)) in->set_text(in->text + std::string(utf8));
}

void PointerInput::backspace(Runtime& rt) {
  if (InputField* in = focused(rt)) utf8_pop_back(in->text);
}

}  // namespace eng

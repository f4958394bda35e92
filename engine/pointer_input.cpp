#include "engine/pointer_input.h"

#include <algorithm>
#include <vector>

#include "engine/components.h"
#include "engine/group.h"
#include "engine/pick.h"
#include "engine/runtime.h"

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

size_t utf8_length(std::string_view s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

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

void PointerInput::press(Runtime& rt, Vec2 p) {
  pressed_ = dragged_ = focus_ = nullptr;
  if (!rt.scene()) return;
  Object* hit = pick(*rt.scene(), p);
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
  if (dragged_) drag_to(rt, p);
}

void PointerInput::release(Runtime& rt, Vec2 p) {
  if (dragged_) {
    drag_to(rt, p);
    dragged_ = nullptr;
    return;
  }
  Object* pressed = live(rt, pressed_);
  pressed_ = nullptr;
  if (!pressed || !rt.scene()) return;
  Button* b = tap_target(pick(*rt.scene(), p));
  // A tap is a press and a release on the same button, as on a touch screen.
  if (b && b->object() == pressed) rt.tap(*b);
}

void PointerInput::drag_to(Runtime& rt, Vec2 p) {
  Object* o = live(rt, dragged_);
  if (!o) {
    dragged_ = nullptr;
    return;
  }
  std::vector<DrawItem> items;
  drawing_order(*rt.scene(), items);
  auto it =
      std::find_if(items.begin(), items.end(), [o](const DrawItem& d) { return d.object == o; });
  if (it == items.end()) return;
  auto* bar = o->get<ScrollBar>();
  const LocalRect r = local_rect(*o, it->size);
  const Vec2 local = it->world.inverse().apply(p);
  // The handle's centre follows the pointer, within the track.
  const float hs = std::clamp(bar->handle_size, 0.0f, 1.0f);
  float t = 0;
  if (bar->vertical) {
    const float len = (r.y1 - r.y0) * (1 - hs);
    t = len > 0 ? (local.y - r.y0 - (r.y1 - r.y0) * hs / 2) / len : 0;
  } else {
    const float len = (r.x1 - r.x0) * (1 - hs);
    t = len > 0 ? (local.x - r.x0 - (r.x1 - r.x0) * hs / 2) / len : 0;
  }
  bar->set_value(t);
}

void PointerInput::type(Runtime& rt, std::string_view utf8) {
  InputField* in = focused(rt);
  if (!in) return;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    if (in->character_limit > 0 &&
        utf8_length(in->text) >= static_cast<size_t>(in->character_limit))
      break;
    in->text.append(utf8.substr(i, n));
    i += n;
  }
}

void PointerInput::backspace(Runtime& rt) {
  if (InputField* in = focused(rt)) utf8_pop_back(in->text);
}

}  // namespace eng

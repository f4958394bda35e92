#include "engine/redraw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>

#include "engine/components.h"

namespace eng {

void CanvasRect::unite(const CanvasRect& o) {
  if (o.empty()) return;
  if (empty()) {
    *this = o;
    return;
  }
  x0 = std::min(x0, o.x0);
  y0 = std::min(y0, o.y0);
  x1 = std::max(x1, o.x1);
  y1 = std::max(y1, o.y1);
}

namespace {

// FNV-1a over the bytes of plain values, and std::hash for texts.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
  }
  template <class T>
  void add(const T& v) {
    bytes(&v, sizeof v);
  }
  void text(std::string_view s) {
    add(s.size());
    add(std::hash<std::string_view>{}(s));
  }
  void color(const Color& c) {
    add(c.r);
    add(c.g);
    add(c.b);
    add(c.a);
  }
};

}  // namespace

Damage SceneWatch::look(const Scene& scene) {
  drawing_order(scene, items_);
  next_.clear();
  for (const DrawItem& it : items_) {
    Digest d;
    d.add(it.world);
    d.add(it.size);
    d.add(it.alpha);
    bool bounded = true;
    for (const auto& c : it.object->components()) {
      if (const auto* img = dynamic_cast<const Image*>(c.get())) {
        d.add('i');
        d.text(img->sprite);
        d.color(img->color);
        d.add(img->fill_method);
        d.add(img->fill_origin);
        d.add(img->fill());
      } else if (const auto* t = dynamic_cast<const Text*>(c.get())) {
        d.add('t');
        d.text(t->text);
        d.color(t->color);
        d.add(t->font_size);
        d.add(t->halign);
        d.add(t->valign);
        d.add(t->overflow);
        d.add(t->line_spacing);
        d.add(t->rich);
        // Wrapped or free text may run past its rect.
        if (t->overflow != Overflow::Truncate && !t->text.empty()) bounded = false;
      } else if (const auto* in = dynamic_cast<const InputField*>(c.get())) {
        d.add('n');
        d.text(in->text);
        d.text(in->placeholder);
      } else if (const auto* bar = dynamic_cast<const ScrollBar*>(c.get())) {
        d.add('s');
        d.add(bar->value());
        d.add(bar->handle_size);
        d.add(bar->vertical);
      }
    }
    const LocalRect r = local_rect(*it.object, it.size);
    CanvasRect b{1e30f, 1e30f, -1e30f, -1e30f};
    for (Vec2 p : {Vec2{r.x0, r.y0}, Vec2{r.x1, r.y0}, Vec2{r.x0, r.y1}, Vec2{r.x1, r.y1}}) {
      const Vec2 q = it.world.apply(p);
      b.x0 = std::min(b.x0, q.x);
      b.y0 = std::min(b.y0, q.y);
      b.x1 = std::max(b.x1, q.x);
      b.y1 = std::max(b.y1, q.y);
    }
    next_.push_back({it.object, d.h, b, bounded});
  }

  Damage out;
  if (!valid_ || scene_ != &scene || next_.size() != seen_.size()) {
    out.any = out.full = true;
  } else {
    for (size_t i = 0; i < next_.size(); ++i) {
      const Seen &was = seen_[i], &now = next_[i];
      if (was.object != now.object) {
        out.any = out.full = true;
        break;
      }
      if (was.digest == now.digest) continue;
      out.any = true;
      if (!was.bounded || !now.bounded) {
        out.full = true;
        break;
      }
      out.rect.unite(was.bounds);
      out.rect.unite(now.bounds);
    }
  }
  seen_.swap(next_);
  scene_ = &scene;
  valid_ = true;
  return out;
}

}  // namespace eng

#include "engine/pick.h"

#include <algorithm>
#include <cmath>

#include "engine/group.h"
#include "engine/runtime.h"
#include "engine/scroll_view.h"

namespace eng {

void CanvasRect::unite(const CanvasRect& o) {
  if (o.empty()) return;
  // An empty rect adds nothing and is replaced outright; merging its corners would pull the
  // default (0, 0) point into the box.
  if (empty()) {
    *this = o;
    return;
  }
  x0 = std::min(x0, o.x0);
  y0 = std::min(y0, o.y0);
  x1 = std::max(x1, o.x1);
  y1 = std::max(y1, o.y1);
}

// Rects that do not overlap end up with x1 < x0 or y1 < y0, which empty() reports and contains()
// rejects for every point.
void CanvasRect::intersect(const CanvasRect& o) {
  x0 = std::max(x0, o.x0);
  y0 = std::max(y0, o.y0);
  x1 = std::min(x1, o.x1);
  y1 = std::min(y1, o.y1);
}

namespace {

struct Layer {
  int order;
  size_t seq;
  bool takes_taps;
  std::vector<DrawItem> items;
};

struct Walker {
  std::vector<Layer> layers;
  bool visible_only = false;

  void walk(Object& o, size_t layer, const Affine& parent_world, Vec2 parent_size,
            float parent_alpha, bool parent_hit, const CanvasRect* parent_clip) {
    if (!o.active || o.destroyed()) return;
    // One pass over the components for the few kinds that change how the subtree draws.
    const DrawLayer* dl = nullptr;
    const CanvasGroup* g = nullptr;
    bool hit_tester = false, view = false;
    for (const auto& c : o.components()) {
      const std::string_view k = c->kind();
      if (k == DrawLayer::kKind) {
        if (!dl) dl = static_cast<const DrawLayer*>(c.get());
      } else if (k == CanvasGroup::kKind) {
        if (!g) g = static_cast<const CanvasGroup*>(c.get());
      } else if (k == LayerHitTester::kKind) {
        hit_tester = true;
      } else if (k == ScrollView::kKind) {
        view = true;
      }
    }
    if (dl && dl->override_sorting) {
      layers.push_back({dl->order, layers.size(), hit_tester, {}});
      layer = layers.size() - 1;
    }
    DrawItem item;
    item.object = &o;
    item.world = parent_world * Affine::trs(o.position, o.rotation.z, o.scale);
    Vec2 s = o.rect.size_delta;
    s.x += (o.rect.anchor_max.x - o.rect.anchor_min.x) * parent_size.x;
    s.y += (o.rect.anchor_max.y - o.rect.anchor_min.y) * parent_size.y;
    item.size = s;
    item.alpha = parent_alpha;
    item.hit_testable = parent_hit;
    if (g) {
      item.alpha *= g->alpha;
      item.hit_testable = item.hit_testable && g->blocks_raycasts;
    }
    // Fully transparent: nothing of it or under it is painted.
    if (visible_only && item.alpha == 0) return;
    const Affine world = item.world;
    const float alpha = item.alpha;
    const bool hit = item.hit_testable;
    item.hit_testable = hit && layers[layer].takes_taps;
    if (parent_clip) {
      item.clipped = true;
      item.clip = *parent_clip;
    }
    layers[layer].items.push_back(item);
    const CanvasRect* clip = parent_clip;
    Affine content = world;
    CanvasRect viewport;
    if (view) {
      // The rows move up by the offset and show only inside the rect (its bounding box on
      // the canvas, the rect being upright in every list).
      content = world * Affine::trs({0, scroll_offset(o), 0}, 0, {1, 1, 1});
      const LocalRect r = local_rect(o, s);
      viewport = {1e30f, 1e30f, -1e30f, -1e30f};
      for (Vec2 p : {Vec2{r.x0, r.y0}, Vec2{r.x1, r.y0}, Vec2{r.x0, r.y1}, Vec2{r.x1, r.y1}}) {
        const Vec2 q = world.apply(p);
        viewport.x0 = std::min(viewport.x0, q.x);
        viewport.y0 = std::min(viewport.y0, q.y);
        viewport.x1 = std::max(viewport.x1, q.x);
        viewport.y1 = std::max(viewport.y1, q.y);
      }
      if (parent_clip) viewport.intersect(*parent_clip);
      clip = &viewport;
    }
    for (auto& c : o.children()) walk(*c, layer, content, s, alpha, hit, clip);
  }
};

}  // namespace

void drawing_order(const Scene& scene, std::vector<DrawItem>& out, bool visible_only) {
  out.clear();
  Walker w;
  w.visible_only = visible_only;
  w.layers.push_back({0, 0, true, {}});
  Object& root = const_cast<Object&>(scene.root());
  // The canvas has no parent to stretch with: its size is its own.
  w.walk(root, 0, Affine{}, {0, 0}, 1, true, nullptr);
  std::stable_sort(w.layers.begin(), w.layers.end(),
                   [](const Layer& a, const Layer& b) { return a.order < b.order; });
  size_t n = 0;
  for (auto& l : w.layers) n += l.items.size();
  out.reserve(n);
  for (auto& l : w.layers) out.insert(out.end(), l.items.begin(), l.items.end());
}

LocalRect local_rect(const Object& o, Vec2 size) {
  float x0 = -o.rect.pivot.x * size.x, y0 = -o.rect.pivot.y * size.y;
  return {x0, y0, x0 + size.x, y0 + size.y};
}

namespace {
// The handle's length as a part of the track; never so small it cannot be seen or grabbed.
float handle_fraction(const ScrollBar& bar) {
  return std::clamp(bar.handle_size, 0.05f, 1.0f);
}
}  // namespace

// A track from 0 to 200 with handle_size 0.25 and value 0.5 gives a handle 50 long with 150 to
// travel, so it spans 75 to 125.
LocalRect scroll_handle(const ScrollBar& bar, const LocalRect& track) {
  const float hs = handle_fraction(bar);
  LocalRect h = track;
  if (bar.vertical) {
    const float len = track.y1 - track.y0;
    h.y0 = track.y0 + (len - len * hs) * bar.value();
    h.y1 = h.y0 + len * hs;
  } else {
    const float len = track.x1 - track.x0;
    h.x0 = track.x0 + (len - len * hs) * bar.value();
    h.x1 = h.x0 + len * hs;
  }
  return h;
}

// Inverse of scroll_handle(): on a track from 0 to 200 with a handle 50 long, a point at 100 gives
// (100 - 0 - 25) / 150 = 0.5. A handle as long as its track cannot travel, and the answer is 0
// instead of a division by zero.
float scroll_value_at(const ScrollBar& bar, const LocalRect& track, Vec2 local) {
  const float hs = handle_fraction(bar);
  const float lo = bar.vertical ? track.y0 : track.x0;
  const float len = bar.vertical ? track.y1 - track.y0 : track.x1 - track.x0;
  const float travel = len * (1 - hs);
  const float at = bar.vertical ? local.y : local.x;
  return travel > 0 ? (at - lo - len * hs / 2) / travel : 0;
}

namespace {
bool takes_taps(const DrawItem& it, Vec2 p) {
  // The part of a row scrolled out of its view is not there to be touched.
  if (!it.hit_testable || (it.clipped && !it.clip.contains(p))) return false;
  Object& o = *it.object;
  auto* img = o.get<Image>();
  if (!((img && img->raycast_target) || o.get<Button>() || o.get<Text>())) return false;
  // Scaled to nothing it covers no pixel; its inverse would map every point onto its pivot.
  const Affine& w = it.world;
  if (w.a * w.d - w.b * w.c == 0) return false;
  const Vec2 local = w.inverse().apply(p);
  const LocalRect r = local_rect(o, it.size);
  return local.x >= r.x0 && local.x <= r.x1 && local.y >= r.y0 && local.y <= r.y1;
}
}  // namespace

Object* pick(const Scene& scene, Vec2 p) {
  std::vector<DrawItem> items;
  drawing_order(scene, items);
  for (size_t i = items.size(); i-- > 0;)
    if (takes_taps(items[i], p)) return items[i].object;
  return nullptr;
}

Object* scroll_view_at(const Scene& scene, Vec2 p) {
  std::vector<DrawItem> items;
  drawing_order(scene, items);
  for (size_t i = items.size(); i-- > 0;) {
    const DrawItem& it = items[i];
    if (it.hit_testable && it.object->get<ScrollView>()) {
      const Affine& w = it.world;
      if (w.a * w.d - w.b * w.c == 0) continue;
      const Vec2 local = w.inverse().apply(p);
      const LocalRect r = local_rect(*it.object, it.size);
      if ((!it.clipped || it.clip.contains(p)) && local.x >= r.x0 && local.x <= r.x1 &&
          local.y >= r.y0 && local.y <= r.y1)
        return it.object;
    }
    // Something above that takes taps: the wheel goes to the view it lies in, if any.
    if (takes_taps(it, p)) return enclosing_view(it.object->parent());
  }
  return nullptr;
}

Button* tap_target(Object* hit) {
  // The nearest button decides alone: if it cannot be tapped the search stops, so the tap does not
  // fall through to a button further up.
  for (Object* o = hit; o; o = o->parent())
    if (auto* b = o->get<Button>()) return can_tap(o) ? b : nullptr;
  return nullptr;
}

bool tap_at(Runtime& runtime, Vec2 p) {
  Scene* s = runtime.scene();
  if (!s) return false;
  Button* b = tap_target(pick(*s, p));
  if (!b) return false;
  runtime.tap(*b);
  return true;
}

}  // namespace eng

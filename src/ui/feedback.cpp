#include "ui/feedback.h"

#include <algorithm>
#include <cmath>

#include "core/zhuye.h"
#include "engine/components.h"
#include "engine/group.h"
#include "engine/runtime.h"
#include "core/text_dis.h"
#include "ui/navigation.h"

namespace feedback {
namespace {

constexpr float kLineHeight = 68;     // the template's height
constexpr float kFontSize = 34;       // its message's font size
constexpr float kStart = 80;          // where a line starts inside its container
constexpr float kCanvasHalfH = 960;
constexpr float kGap = 6;             // kept clear above and below a strip
constexpr float kMargin = 64;         // the strip's width beyond its text
constexpr float kNarrowest = 320, kWidest = 1040;
constexpr float kLineStep = 46;       // one more wrapped line

bool is_line_shown(const eng::Object* line) {
  auto* g = line->get<eng::CanvasGroup>();
  return g && g->alpha > 0;
}

bool under(const eng::Object* o, const eng::Object* root) {
  for (; o; o = o->parent())
    if (o == root) return true;
  return false;
}

eng::CanvasRect canvas_rect(const eng::DrawItem& it) {
  const eng::LocalRect r = eng::local_rect(*it.object, it.size);
  eng::CanvasRect out{1e9f, 1e9f, -1e9f, -1e9f};
  for (eng::Vec2 p : {eng::Vec2{r.x0, r.y0}, eng::Vec2{r.x1, r.y0}, eng::Vec2{r.x0, r.y1},
                      eng::Vec2{r.x1, r.y1}}) {
    const eng::Vec2 q = it.world.apply(p);
    out.x0 = std::min(out.x0, q.x);
    out.x1 = std::max(out.x1, q.x);
    out.y0 = std::min(out.y0, q.y);
    out.y1 = std::max(out.y1, q.y);
  }
  if (it.clipped) out.intersect(it.clip);
  return out;
}

bool has_words(const eng::Object& o) {
  if (auto* t = o.get<eng::Text>()) return !t->text.empty();
  return o.get<eng::InputField>() != nullptr;
}

// The rects of every text drawn from the topmost open panel up, outside the feedback lines.
// Returns false when no panel is open.
bool open_texts(const eng::Scene& scene, const std::vector<const eng::Object*>& lines_roots,
                std::vector<eng::CanvasRect>& out) {
  std::vector<eng::DrawItem> order;
  eng::drawing_order(scene, order);
  const eng::Object* top = nav::topmost_open_panel(order);
  if (!top) return false;
  size_t first = order.size();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i].object == top) first = i;
  for (size_t i = first; i < order.size(); ++i) {
    const eng::DrawItem& it = order[i];
    if (it.alpha <= 0 || !has_words(*it.object)) continue;
    if (std::any_of(lines_roots.begin(), lines_roots.end(),
                    [&](const eng::Object* r) { return under(it.object, r); }))
      continue;
    const eng::CanvasRect r = canvas_rect(it);
    if (!r.empty()) out.push_back(r);
  }
  return true;
}

}  // namespace

eng::Vec2 strip_size(std::string_view message) {
  float w = 0;
  for (size_t i = 0; i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    if (c < 0x80) w += kFontSize * 0.55f;   // Latin and digits: about half a square
    else if (c >= 0xC0) w += kFontSize;     // the lead byte of a wide character
  }
  // A message wider than the screen wraps: the strip grows a line at a time.
  const float room = kWidest - kMargin;
  const float lines = std::max(1.0f, std::ceil(w / room));
  return {std::clamp(w + kMargin, kNarrowest, kWidest), kLineHeight + (lines - 1) * kLineStep};
}

float free_band(const std::vector<eng::CanvasRect>& taken, float width, float height, float want) {
  const float half = height / 2 + kGap;
  auto fits = [&](float y) {
    const eng::CanvasRect band{-width / 2, y - half, width / 2, y + half};
    return std::none_of(taken.begin(), taken.end(), [&](const eng::CanvasRect& t) {
      return t.x0 < band.x1 && t.x1 > band.x0 && t.y0 < band.y1 && t.y1 > band.y0;
    });
  };
  // Nearest first, alternating above and below.
  const float lo = -kCanvasHalfH + half, hi = kCanvasHalfH - half;
  for (float d = 0; d <= 2 * kCanvasHalfH; d += 4) {
    for (float y : {want + d, want - d})
      if (y >= lo && y <= hi && fits(y)) return y;
  }
  return want;
}

void place_lines(zhuye& z) {
  eng::Scene* scene = z.runtime().scene();
  if (!scene) return;
  struct Pool {
    std::vector<eng::Object*>& lines;
    eng::Object& container;
  };
  Pool pools[] = {{z.xinxi_list, z.container(2)}, {z.texts_list, z.container(0)}};
  bool any = false;
  for (Pool& p : pools)
    for (eng::Object* line : p.lines) {
      if (!is_line_shown(line)) continue;
      any = true;
      // Centred, as wide as its message (and as tall, when it wraps).
      if (eng::Text* msg = line->child(1) ? line->child(1)->get<eng::Text>() : nullptr)
        line->rect.size_delta = strip_size(msg->text);
    }
  if (!any) return;
  const std::vector<const eng::Object*> roots{&z.container(0), &z.container(2)};
  std::vector<eng::CanvasRect> taken;
  const bool still = open_texts(*scene, roots, taken);
  for (Pool& p : pools) {
    // A container keeps its place in the scene; a held line is moved inside it.
    const float home = p.container.world().ty + kStart;
    for (eng::Object* line : p.lines) {
      if (!is_line_shown(line)) continue;
      for (auto& c : line->components())
        if (auto* f = dynamic_cast<text_dis*>(c.get())) f->held = still;
      if (!still) continue;
      const eng::Vec2 size = line->rect.size_delta;
      const float y = free_band(taken, size.x, size.y, home);
      line->position = {0, y - p.container.world().ty, 0};
      // The next line (the other pool's) keeps clear of this one too.
      taken.push_back({-size.x / 2, y - size.y / 2, size.x / 2, y + size.y / 2});
    }
  }
}

}  // namespace feedback

#include "engine/redraw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "engine/components.h"

namespace eng {

namespace {

float area(const CanvasRect& r) {
  return r.empty() ? 0 : (r.x1 - r.x0) * (r.y1 - r.y0);
}

CanvasRect united(CanvasRect a, const CanvasRect& b) {
  a.unite(b);
  return a;
}

}  // namespace

void Damage::add(const CanvasRect& r) {
  if (r.empty()) return;
  rect.unite(r);
  parts.push_back(r);
  // Merge while two parts cost hardly more drawn together than apart.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < parts.size() && !merged; ++i)
      for (size_t j = i + 1; j < parts.size() && !merged; ++j) {
        const CanvasRect u = united(parts[i], parts[j]);
        // Two 10 x 10 parts side by side with a gap of 5 have a union of 250 against a limit of
        // 1.25 * 200 = 250, so they merge; a gap of 6 gives 260 and they stay apart.
        if (area(u) <= 1.25f * (area(parts[i]) + area(parts[j]))) {
          parts[i] = u;
          parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
      }
  }
  // rect already covers every part added so far, so falling back to it loses no damage.
  if (parts.size() > kMaxParts) parts.assign(1, rect);
}

namespace {

// A digest mixed eight bytes at a time (what the painter reads is a few dozen bytes an object,
// and this runs for every drawn object every look), with std::hash for texts.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void word(uint64_t w) {
    h ^= w;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  void bytes(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (; n >= 8; n -= 8, c += 8) {
      uint64_t w;
      std::memcpy(&w, c, 8);
      word(w);
    }
    if (n > 0) {
      uint64_t w = 0;
      std::memcpy(&w, c, n);
      word(w ^ (uint64_t{n} << 56));
    }
  }
  template <class T>
  void add(const T& v) {
    bytes(&v, sizeof v);
  }
  void text(std::string_view s) {
    word(s.size());
    word(std::hash<std::string_view>{}(s));
  }
  void color(const Color& c) { bytes(&c, sizeof c); }
};

// Whether `tag` (what stands between '<' and '>') is one the painter takes as mark-up and
// draws nothing for: a colour written in hex, the end of a colour, bold or italic.
bool silent_tag(std::string_view tag) {
  std::string t(tag);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "/color" || t == "b" || t == "/b" || t == "i" || t == "/i") return true;
  if (!t.starts_with("color=#") || (t.size() != 13 && t.size() != 15)) return false;
  return std::all_of(t.begin() + 7, t.end(), [](char c) { return std::isxdigit(c); });
}

// Code points of a UTF-8 text as drawn (mark-up the painter surely hides not counted), and
// its line feeds.
void count_text(std::string_view s, bool rich, size_t& points, size_t& feeds) {
  points = feeds = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (rich && c == '<') {
      const size_t close = s.find('>', i);
      if (close != std::string_view::npos && silent_tag(s.substr(i + 1, close - i - 1))) {
        i = close;
        continue;
      }
    }
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++points;
    if (c == '\n') ++feeds;
  }
}

// Where a text may draw, in its local units: its rect, grown to what the text could fill at
// most. A glyph is never wider than the font size nor a line taller than one and a half; tags
// other than those surely hidden count as glyphs, which only makes the bound looser.
LocalRect text_bounds(const Text& t, LocalRect r) {
  if (t.text.empty()) return r;
  size_t points = 0, feeds = 0;
  count_text(t.text, t.rich, points, feeds);
  const float fs = static_cast<float>(std::max(t.font_size, 1));
  const float bw = r.x1 - r.x0, bh = r.y1 - r.y0;
  const float widest = static_cast<float>(points) * fs;
  float lines = static_cast<float>(feeds + 1);
  float w = std::max(bw, widest);
  if (t.overflow != Overflow::Overflow && bw > 0) {
    w = bw;
    lines += std::ceil(widest / bw);  // every wrap starts a line
  }
  float h = std::max(bh, lines * fs * 1.5f * std::max(t.line_spacing, 1.0f));
  if (t.overflow == Overflow::Truncate) h = bh;
  LocalRect b = r;
  if (t.halign == HAlign::Center) {
    b.x0 = (r.x0 + r.x1 - w) / 2;
    b.x1 = b.x0 + w;
  } else if (t.halign == HAlign::Right) {
    b.x0 = r.x1 - w;
  } else {
    b.x1 = r.x0 + w;
  }
  if (t.valign == VAlign::Middle) {
    b.y0 = (r.y0 + r.y1 - h) / 2;
    b.y1 = b.y0 + h;
  } else if (t.valign == VAlign::Bottom) {
    b.y1 = r.y0 + h;
  } else {
    b.y0 = r.y1 - h;
  }
  return b;
}

void grow(LocalRect& a, const LocalRect& b) {
  a.x0 = std::min(a.x0, b.x0);
  a.y0 = std::min(a.y0, b.y0);
  a.x1 = std::max(a.x1, b.x1);
  a.y1 = std::max(a.y1, b.y1);
}

}  // namespace

namespace {

// A bar whose fill moves only its free edge on screen: plain (no sprite) and opaque, upright,
// filling from the left or from the top (the fixed end's pixel does not move with the fill).
bool bar_fill(const Image& img, const DrawItem& it) {
  const bool from_fixed_end =
      (img.fill_method == FillMethod::Horizontal && img.fill_origin == 0) ||
      (img.fill_method == FillMethod::Vertical && img.fill_origin == 1);
  return from_fixed_end && img.sprite.empty() && img.color.a >= 1 && it.alpha >= 1 &&
         it.world.b == 0 && it.world.c == 0 && it.world.a > 0 && it.world.d > 0;
}

}  // namespace

CanvasRect SceneWatch::fill_strip(const Seen& was, const Seen& now, const DrawItem& item) const {
  const LocalRect r = local_rect(*item.object, item.size);
  const float lo = std::min(was.fill, now.fill), hi = std::max(was.fill, now.fill);
  LocalRect s = r;
  if (now.bar->fill_method == FillMethod::Horizontal) {
    s.x0 = r.x0 + lo * (r.x1 - r.x0);
    s.x1 = r.x0 + hi * (r.x1 - r.x0);
  } else {
    s.y0 = r.y1 - hi * (r.y1 - r.y0);
    s.y1 = r.y1 - lo * (r.y1 - r.y0);
  }
  // Upright: the corners map straight (the painter widens a part for the edges' rounding).
  const Vec2 a = item.world.apply({s.x0, s.y0}), b = item.world.apply({s.x1, s.y1});
  CanvasRect out{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                 std::max(a.y, b.y)};
  out.intersect(now.bounds);
  if (item.clipped) out.intersect(item.clip);
  return out;
}

void SceneWatch::changed(Damage& out, const Seen& was, const Seen& now, size_t at) const {
  if (was.digest == now.digest) return;
  out.any = true;
  if (was.bar && was.bar == now.bar && was.digest_but_fill == now.digest_but_fill) {
    out.add(fill_strip(was, now, items_[at]));
    return;
  }
  out.add(was.bounds);
  out.add(now.bounds);
}

bool SceneWatch::compare_in_place(Damage& out) const {
  if (next_.size() != seen_.size()) return false;
  for (size_t i = 0; i < next_.size(); ++i) {
    if (seen_[i].object != next_[i].object) return false;
    changed(out, seen_[i], next_[i], i);
  }
  return true;
}

void SceneWatch::compare_matched(Damage& out) {
  where_.clear();
  for (size_t i = 0; i < seen_.size(); ++i) where_.emplace(seen_[i].object, i);
  stayed_.assign(seen_.size(), 0);
  size_t last = 0;
  bool first = true;
  for (size_t j = 0; j < next_.size(); ++j) {
    const auto it = where_.find(next_[j].object);
    if (it == where_.end()) {
      out.any = true;
      out.add(next_[j].bounds);
      continue;
    }
    const size_t i = it->second;
    if (!first && i <= last) {
      out.any = out.full = true;  // drawn in another order
      return;
    }
    first = false;
    last = i;
    stayed_[i] = 1;
    changed(out, seen_[i], next_[j], j);
  }
  for (size_t i = 0; i < seen_.size(); ++i)
    if (!stayed_[i]) {
      out.any = true;
      out.add(seen_[i].bounds);
    }
}

LocalRect drawn_extent(const DrawItem& item) {
  const LocalRect r = local_rect(*item.object, item.size);
  LocalRect extent = r;
  for (const auto& c : item.object->components())
    if (const auto* t = Object::as<const Text>(c.get())) grow(extent, text_bounds(*t, r));
  return extent;
}

Damage SceneWatch::look(const Scene& scene) {
  // Panels hidden by a group of alpha 0 draw nothing however they change: not looked at.
  drawing_order(scene, items_, true);
  next_.clear();
  for (const DrawItem& it : items_) {
    Digest d;
    const Image* bar = nullptr;
    int images = 0;
    d.add(it.world);
    d.add(it.size);
    d.add(it.alpha);
    d.add(it.clipped);
    if (it.clipped) d.add(it.clip);
    for (const auto& c : it.object->components()) {
      if (const auto* img = Object::as<const Image>(c.get())) {
        d.add('i');
        d.text(img->sprite);
        d.color(img->color);
        d.add(img->fill_method);
        d.add(img->fill_origin);
        images += 1;
        if (!bar && bar_fill(*img, it)) {
          bar = img;
          continue;  // its fill goes in last, apart
        }
        d.add(img->fill());
      } else if (const auto* t = Object::as<const Text>(c.get())) {
        d.add('t');
        d.text(t->text);
        d.color(t->color);
        d.add(t->font_size);
        d.add(t->halign);
        d.add(t->valign);
        d.add(t->overflow);
        d.add(t->line_spacing);
        d.add(t->rich);
      } else if (const auto* in = Object::as<const InputField>(c.get())) {
        d.add('n');
        d.text(in->text);
        d.text(in->placeholder);
      } else if (const auto* sb = Object::as<const ScrollBar>(c.get())) {
        d.add('s');
        d.add(sb->value());
        d.add(sb->handle_size);
        d.add(sb->vertical);
      }
    }
    const uint64_t but_fill = d.h;
    if (bar) d.add(bar->fill());
    if (images != 1) bar = nullptr;  // another image might sit under the strip's edges
    // Where it draws follows from what the digest covers: unchanged, it is where it was.
    const size_t i = next_.size();
    if (i < seen_.size() && seen_[i].object == it.object && seen_[i].digest == d.h) {
      next_.push_back(seen_[i]);
      continue;
    }
    CanvasRect b{1e30f, 1e30f, -1e30f, -1e30f};
    const LocalRect e = drawn_extent(it);
    for (Vec2 p : {Vec2{e.x0, e.y0}, Vec2{e.x1, e.y0}, Vec2{e.x0, e.y1}, Vec2{e.x1, e.y1}}) {
      const Vec2 q = it.world.apply(p);
      b.x0 = std::min(b.x0, q.x);
      b.y0 = std::min(b.y0, q.y);
      b.x1 = std::max(b.x1, q.x);
      b.y1 = std::max(b.y1, q.y);
    }
    if (it.clipped) b.intersect(it.clip);
    next_.push_back({it.object, d.h, b, but_fill, bar, bar ? bar->fill() : 0});
  }

  Damage out;
  if (!valid_ || scene_ != &scene) {
    out.any = out.full = true;
  } else if (!compare_in_place(out)) {
    // Objects came or went: what came is drawn where it is, what went where it was, as long
    // as those that stayed kept their order.
    out = Damage{};
    compare_matched(out);
  }
  seen_.swap(next_);
  scene_ = &scene;
  valid_ = true;
  return out;
}

}  // namespace eng

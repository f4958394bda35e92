#include "engine/sdl/painter.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/letterbox.h"
#include "engine/sprites.h"

namespace eng::sdl {

namespace {

uint8_t byte(float v) {
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

SDL_Color sdl_color(Color c, float alpha) {
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha)};
}

// One code point of UTF-8 from s at i (advancing i); malformed bytes come out as U+FFFD.
uint32_t next_cp(const std::string& s, size_t& i) {
  auto u = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = u(i);
  int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (n == 0) {
    ++i;
    return c;
  }
  if (n < 0 || i + static_cast<size_t>(n) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = c & (0x3Fu >> n);
  for (int k = 1; k <= n; ++k) {
    if ((u(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (u(i + static_cast<size_t>(k)) & 0x3F);
  }
  i += static_cast<size_t>(n) + 1;
  return cp;
}

struct Unit {
  std::string bytes;
  uint32_t cp;
  Color color;
  int adv;
};

int advance(TTF_Font* f, uint32_t cp) {
  int minx, maxx, miny, maxy, adv = 0;
  if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &adv) != 0) return 0;
  return adv;
}

// Greedy wrapping: a line breaks before the character that would overflow, or at the last
// space when that character is inside a Latin word.
std::vector<RichLine> wrap(const std::vector<RichLine>& in, TTF_Font* f, int width) {
  std::vector<RichLine> out;
  for (const RichLine& line : in) {
    std::vector<Unit> units;
    for (const Run& run : line)
      for (size_t i = 0; i < run.text.size();) {
        size_t start = i;
        uint32_t cp = next_cp(run.text, i);
        units.push_back({run.text.substr(start, i - start), cp, run.color, advance(f, cp)});
      }
    auto emit = [&](size_t b, size_t e) {
      RichLine l;
      for (size_t k = b; k < e; ++k) {
        if (!l.empty() && l.back().color == units[k].color)
          l.back().text += units[k].bytes;
        else
          l.push_back({units[k].bytes, units[k].color});
      }
      out.push_back(std::move(l));
    };
    size_t begin = 0, k = 0;
    int w = 0;
    while (k < units.size()) {
      if (w + units[k].adv > width && k > begin) {
        size_t cut = k;
        if (units[k].cp < 0x80 && units[k].cp != ' ')
          for (size_t j = k; j-- > begin + 1;) {
            if (units[j].cp == ' ') {
              cut = j + 1;
              break;
            }
            if (units[j].cp >= 0x80) break;
          }
        emit(begin, cut);
        begin = cut;
        while (begin < units.size() && units[begin].cp == ' ') ++begin;
        // Measure the new line again from its start.
        k = begin;
        w = 0;
        continue;
      }
      w += units[k].adv;
      ++k;
    }
    emit(begin, units.size());
  }
  return out;
}

int line_width(const RichLine& l, TTF_Font* f) {
  int total = 0;
  for (const Run& r : l) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, r.text.c_str(), &w, &h) == 0) total += w;
  }
  return total;
}

}  // namespace

Painter::Painter(SDL_Renderer* renderer, const SpriteCatalog* sprites)
    : r_(renderer), sprites_(sprites), font_file_(find_cjk_font()) {
  if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
  // Checked once here so a bad font file fails at start rather than on the first text.
  font(36);
}

Painter::~Painter() {
  drop_textures();
  for (auto& [k, f] : fonts_) TTF_CloseFont(f);
  TTF_Quit();
}

void Painter::drop_textures() {
  for (auto& [k, e] : texts_) SDL_DestroyTexture(e.tex);
  for (auto& [k, e] : textures_) SDL_DestroyTexture(e.tex);
  texts_.clear();
  inputs_.clear();
  textures_.clear();
}

void Painter::set_renderer(SDL_Renderer* renderer) {
  drop_textures();
  r_ = renderer;
}

TTF_Font* Painter::font(int px) {
  auto it = fonts_.find(px);
  if (it != fonts_.end()) return it->second;
  TTF_Font* f = TTF_OpenFontIndex(font_file_.path.c_str(), px, font_file_.index);
  if (!f) throw std::runtime_error("cannot open font " + font_file_.path + ": " + TTF_GetError());
  // Without kerning, a line is as wide as the sum of its advances, which wrapping relies on.
  TTF_SetFontKerning(f, 0);
  fonts_.emplace(px, f);
  return f;
}

Vec2 Painter::to_canvas(float px, float py) const {
  return Letterbox{scale_, ox_, oy_, cw_, ch_}.to_canvas(px, py);
}

void Painter::prepare(const Scene& scene, const std::vector<DrawItem>* order) {
  ++frame_;
  // One face per pixel size: a window resized again and again would open ever more. No font
  // is held from one paint to the next, so they can all go and be opened again as needed.
  constexpr size_t kMaxFonts = 24;
  if (fonts_.size() > kMaxFonts) {
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
    fonts_.clear();
  }
  SDL_GetRendererOutputSize(r_, &out_w_, &out_h_);
  const Vec2 cs = scene.root().rect.size_delta;
  const Letterbox box = Letterbox::fit(out_w_, out_h_, cs.x, cs.y);
  cw_ = box.cw;
  ch_ = box.ch;
  scale_ = box.scale;
  ox_ = box.ox;
  oy_ = box.oy;

  // Canvas units (origin at the centre, y up) to pixels (origin top-left, y down).
  view_ = Affine{scale_, 0, 0, -scale_, ox_ + cw_ / 2 * scale_, oy_ + ch_ / 2 * scale_};
  if (order)
    items_ = *order;
  else
    drawing_order(scene, items_);
  // Whatever lies under an opaque rect covering the whole canvas cannot be seen.
  first_ = 0;
  covered_ = false;
  for (size_t i = items_.size(); i-- > 0;)
    if (covers_canvas(items_[i], view_)) {
      first_ = i;
      covered_ = true;
      break;
    }
  canvas_px_ = SDL_Rect{static_cast<int>(ox_), static_cast<int>(oy_),
                        static_cast<int>(std::lround(cw_ * scale_)),
                        static_cast<int>(std::lround(ch_ * scale_))};
}

void Painter::touch(const DrawItem& it, const Affine& m) {
  for (auto& c : it.object->components()) {
    if (auto* t = Object::as<const Text>(c.get())) {
      if (auto e = texts_.find(t); e != texts_.end()) e->second.used = frame_;
    } else if (auto* in = Object::as<const InputField>(c.get())) {
      if (auto e = inputs_.find(in); e != inputs_.end()) {
        e->second.used = frame_;
        if (auto l = texts_.find(&e->second.label); l != texts_.end()) l->second.used = frame_;
      }
    } else if (auto* img = Object::as<const Image>(c.get())) {
      if (img->sprite.empty()) continue;
      if (auto e = textures_.find(img->sprite); e != textures_.end()) continue;  // a file
      const float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
      const int w = std::clamp(static_cast<int>(std::lround(it.size.x * sx)), 4, 2048);
      const int h = std::clamp(static_cast<int>(std::lround(it.size.y * sy)), 4, 2048);
      const std::string key = img->sprite + "@" + std::to_string(w) + "x" + std::to_string(h);
      if (auto e = textures_.find(key); e != textures_.end()) e->second.used = frame_;
    }
  }
}

void Painter::draw_area(const SDL_Rect& area) {
  const bool part = !SDL_RectEquals(&area, &canvas_px_);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  if (!covered_) {
    SDL_SetRenderDrawColor(r_, 32, 34, 40, 255);
    SDL_RenderFillRect(r_, &area);
  }
  SDL_RenderSetClipRect(r_, &area);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
  // The clip of the scroll view the last item drew in, if any: rows of one list share it.
  const CanvasRect* clip = nullptr;
  bool clip_empty = false;
  for (size_t i = first_; i < items_.size(); ++i) {
    const DrawItem& it = items_[i];
    if (it.alpha <= 0) continue;
    if (it.clipped != (clip != nullptr) ||
        (clip && std::memcmp(clip, &it.clip, sizeof it.clip) != 0)) {
      clip = it.clipped ? &it.clip : nullptr;
      SDL_Rect shown = area;
      if (clip) {
        // Canvas units to output pixels, letterbox included; edges rounded as the rows' are.
        const Vec2 tl = view_.apply({clip->x0, clip->y1}), br = view_.apply({clip->x1, clip->y0});
        const int x0 = static_cast<int>(std::lround(tl.x)),
                  y0 = static_cast<int>(std::lround(tl.y));
        const SDL_Rect c{x0, y0, static_cast<int>(std::lround(br.x)) - x0,
                         static_cast<int>(std::lround(br.y)) - y0};
        clip_empty = !SDL_IntersectRect(&area, &c, &shown);
      } else {
        clip_empty = false;
      }
      if (!clip_empty) SDL_RenderSetClipRect(r_, &shown);
    }
    Affine m = view_ * it.world;
    if (clip_empty) {
      // Scrolled out of sight here: nothing to draw, but what it shows stays cached.
      touch(it, m);
      continue;
    }
    if (part) {
      // Outside the area: nothing to draw, but what it shows stays cached.
      const LocalRect e = drawn_extent(it);
      float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
      for (Vec2 p : {Vec2{e.x0, e.y0}, Vec2{e.x1, e.y0}, Vec2{e.x0, e.y1}, Vec2{e.x1, e.y1}}) {
        const Vec2 q = m.apply(p);
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
      }
      if (x1 < static_cast<float>(area.x) - 1 || y1 < static_cast<float>(area.y) - 1 ||
          x0 > static_cast<float>(area.x + area.w) + 1 ||
          y0 > static_cast<float>(area.y + area.h) + 1) {
        touch(it, m);
        continue;
      }
    }
    for (auto& c : it.object->components()) {
      if (auto* img = Object::as<const Image>(c.get()))
        draw_image(*img, it, m);
      else if (auto* t = Object::as<const Text>(c.get()))
        draw_text(*t, it, m);
      else if (auto* in = Object::as<const InputField>(c.get()))
        draw_input(*in, it, m);
      else if (auto* bar = Object::as<const ScrollBar>(c.get()))
        draw_handle(*bar, it, m);
    }
  }
  SDL_RenderSetClipRect(r_, nullptr);
}

void Painter::paint(const Scene& scene) {
  prepare(scene);
  SDL_RenderSetClipRect(r_, nullptr);
  // Pixel fills are the cost of a software frame: clear only the bars the canvas leaves.
  const SDL_Rect& c = canvas_px_;
  if (c.x > 0 || c.y > 0 || c.w < out_w_ || c.h < out_h_) {
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
    SDL_RenderClear(r_);
  }
  draw_area(canvas_px_);
  SDL_RenderFlush(r_);
  if (frame_ % 60 == 0) evict();
}

const std::vector<SDL_Rect>& Painter::paint_parts(const Scene& scene,
                                                  const std::vector<CanvasRect>& parts,
                                                  const std::vector<DrawItem>* order) {
  prepare(scene, order);
  areas_.clear();
  for (const CanvasRect& part : parts) {
    // Two pixels more on each side for the edges that smoothing spreads.
    const Vec2 tl = view_.apply({part.x0, part.y1}), br = view_.apply({part.x1, part.y0});
    SDL_Rect want{static_cast<int>(std::floor(tl.x)) - 2, static_cast<int>(std::floor(tl.y)) - 2, 0,
                  0};
    want.w = static_cast<int>(std::ceil(br.x)) + 2 - want.x;
    want.h = static_cast<int>(std::ceil(br.y)) + 2 - want.y;
    SDL_Rect area;
    if (!SDL_IntersectRect(&canvas_px_, &want, &area)) continue;
    draw_area(area);
    areas_.push_back(area);
  }
  SDL_RenderFlush(r_);
  if (frame_ % 60 == 0) evict();
  return areas_;
}

bool Painter::covers_canvas(const DrawItem& it, const Affine& view) const {
  if (it.alpha < 1 || it.clipped) return false;
  const Image* img = nullptr;
  for (auto& c : it.object->components())
    if (auto* i = Object::as<const Image>(c.get())) {
      if (img) return false;
      img = i;
    }
  if (!img || !img->sprite.empty() || img->color.a < 1) return false;
  if (img->fill_method != FillMethod::None && img->fill() < 1) return false;
  Affine m = view * it.world;
  if (std::fabs(m.b) > 1e-6f || std::fabs(m.c) > 1e-6f || m.a <= 0 || m.d >= 0) return false;
  LocalRect r = local_rect(*it.object, it.size);
  Vec2 tl = m.apply({r.x0, r.y1}), br = m.apply({r.x1, r.y0});
  return tl.x <= ox_ + 0.5f && tl.y <= oy_ + 0.5f && br.x >= ox_ + cw_ * scale_ - 0.5f &&
         br.y >= oy_ + ch_ * scale_ - 0.5f;
}

void Painter::evict() {
  // Widgets gone or changed leave entries behind; drop what was not drawn for a while.
  auto stale = [&](uint64_t used) { return frame_ - used > 120; };
  for (auto it = texts_.begin(); it != texts_.end();)
    if (stale(it->second.used)) {
      SDL_DestroyTexture(it->second.tex);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  for (auto it = inputs_.begin(); it != inputs_.end();)
    if (stale(it->second.used))
      it = inputs_.erase(it);  // its text entry goes stale with it
    else
      ++it;
  for (auto it = textures_.begin(); it != textures_.end();)
    if (stale(it->second.used) && it->first.find('@') != std::string::npos) {
      SDL_DestroyTexture(it->second.tex);
      it = textures_.erase(it);
    } else {
      ++it;
    }
}

void Painter::quad(const Affine& m, const LocalRect& r, float u0, float v0, float u1, float v1,
                   SDL_Texture* tex, SDL_Color c) {
  if (u1 <= u0 || v1 <= v0) return;
  auto at = [&](float u, float v) {
    return m.apply({r.x0 + u * (r.x1 - r.x0), r.y0 + v * (r.y1 - r.y0)});
  };
  const bool axis = std::fabs(m.b) < 1e-6f && std::fabs(m.c) < 1e-6f && m.a > 0 && m.d < 0;
  if (axis) {
    Vec2 tl = at(u0, v1), br = at(u1, v0);
    SDL_FRect dst{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
    if (!tex) {
      // Opaque fills skip blending: the software renderer then fills memory directly.
      SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, c.a);
      SDL_RenderFillRectF(r_, &dst);
      return;
    }
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    SDL_Rect src{static_cast<int>(std::lround(u0 * tw)),
                 static_cast<int>(std::lround((1 - v1) * th)),
                 static_cast<int>(std::lround((u1 - u0) * tw)),
                 static_cast<int>(std::lround((v1 - v0) * th))};
    if (src.w <= 0 || src.h <= 0) return;
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    // A texture made at its on-screen size is copied pixel for pixel: a rounding difference
    // would otherwise send it through the much slower scaling blit.
    if (std::fabs(dst.w - static_cast<float>(src.w)) < 1.5f &&
        std::fabs(dst.h - static_cast<float>(src.h)) < 1.5f) {
      SDL_Rect whole{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)),
                     src.w, src.h};
      SDL_RenderCopy(r_, tex, &src, &whole);
      return;
    }
    SDL_RenderCopyF(r_, tex, &src, &dst);
    return;
  }
  SDL_Vertex v[4];
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v1, v1, v0, v0};
  for (int i = 0; i < 4; ++i) {
    Vec2 p = at(us[i], vs[i]);
    v[i] = {{p.x, p.y}, c, {us[i], 1 - vs[i]}};
  }
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(r_, tex, v, 4, idx, 6);
}

void Painter::radial(const Affine& m, const LocalRect& r, float fill, int origin, SDL_Texture* tex,
                     SDL_Color c) {
  constexpr float kPi = 3.14159265358979f;
  // Clockwise from the origin side (0 top, 1 right, 2 bottom, 3 left) over fill of a turn, cut
  // by the rect: a fan from the centre through the rect corners the sweep passes.
  const float start = static_cast<float>(origin % 4) * kPi / 2, sweep = fill * 2 * kPi;
  auto edge = [](float a) {
    float s = std::sin(a), co = std::cos(a);
    float t = 0.5f / std::max(std::fabs(s), std::fabs(co));
    return Vec2{0.5f + s * t, 0.5f + co * t};
  };
  std::vector<Vec2> pts{{0.5f, 0.5f}, edge(start)};
  for (int k = 0; k < 8; ++k) {
    float corner = kPi / 4 + static_cast<float>(k) * kPi / 2;
    if (corner > start && corner < start + sweep) pts.push_back(edge(corner));
  }
  pts.push_back(edge(start + sweep));
  std::vector<SDL_Vertex> v;
  v.reserve(pts.size());
  for (Vec2 p : pts) {
    Vec2 q = m.apply({r.x0 + p.x * (r.x1 - r.x0), r.y0 + p.y * (r.y1 - r.y0)});
    v.push_back({{q.x, q.y}, c, {p.x, 1 - p.y}});
  }
  std::vector<int> idx;
  for (size_t i = 1; i + 1 < v.size(); ++i)
    idx.insert(idx.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
  SDL_RenderGeometry(r_, tex, v.data(), static_cast<int>(v.size()), idx.data(),
                     static_cast<int>(idx.size()));
}

Painter::TexEntry* Painter::sprite(const std::string& path, int w_px, int h_px) {
  if (!sprites_ || path.empty()) return nullptr;
  auto file = textures_.find(path);
  if (file != textures_.end()) {
    file->second.used = frame_;
    return file->second.tex ? &file->second : nullptr;
  }
  // Resolved once per path: resolving looks at the disk.
  auto known = refs_.find(path);
  if (known == refs_.end()) known = refs_.emplace(path, sprites_->resolve(path)).first;
  const SpriteRef& ref = known->second;
  if (ref.kind == SpriteRef::Kind::File) {
    TexEntry e;
    e.tex = IMG_LoadTexture(r_, ref.file.string().c_str());
    if (e.tex) {
      SDL_QueryTexture(e.tex, nullptr, nullptr, &e.w, &e.h);
      // Artwork is drawn at other sizes than its own: smoothed, whatever the hints say.
      SDL_SetTextureScaleMode(e.tex, SDL_ScaleModeLinear);
    }
    e.used = frame_;
    // A file that fails to load is remembered as missing, not retried every frame.
    auto& slot = textures_[path] = e;
    return slot.tex ? &slot : nullptr;
  }
  if (ref.kind != SpriteRef::Kind::Placeholder) {
    textures_[path] = TexEntry{nullptr, 0, 0, frame_};
    return nullptr;
  }
  // A placeholder tile is drawn at its on-screen size, so corners and label stay crisp.
  w_px = std::clamp(w_px, 4, 2048);
  h_px = std::clamp(h_px, 4, 2048);
  std::string key = path + "@" + std::to_string(w_px) + "x" + std::to_string(h_px);
  auto it = textures_.find(key);
  if (it != textures_.end()) {
    it->second.used = frame_;
    return &it->second;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w_px, h_px, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  const float rad = static_cast<float>(std::min(w_px, h_px)) * 0.18f;
  const SDL_Color tint = sdl_color(ref.tint, 1);
  auto* px = static_cast<uint32_t*>(s->pixels);
  for (int y = 0; y < h_px; ++y)
    for (int x = 0; x < w_px; ++x) {
      // Distance outside the rounded corner, for a one-pixel soft edge.
      float cx = std::clamp(static_cast<float>(x) + 0.5f, rad, static_cast<float>(w_px) - rad);
      float cy = std::clamp(static_cast<float>(y) + 0.5f, rad, static_cast<float>(h_px) - rad);
      float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
      float cover = std::clamp(rad - d + 0.5f, 0.0f, 1.0f);
      uint32_t a = static_cast<uint32_t>(tint.a * cover);
      px[y * (s->pitch / 4) + x] =
          (a << 24) | (uint32_t{tint.r} << 16) | (uint32_t{tint.g} << 8) | tint.b;
    }
  if (!ref.label.empty()) {
    size_t n = 0;
    for (size_t i = 0; i < ref.label.size();) next_cp(ref.label, i), ++n;
    int fpx = static_cast<int>(
        std::min(static_cast<float>(h_px) * 0.42f,
                 static_cast<float>(w_px) * 0.8f / static_cast<float>(std::max<size_t>(n, 1))));
    if (fpx >= 6) {
      float lum = 0.299f * ref.tint.r + 0.587f * ref.tint.g + 0.114f * ref.tint.b;
      SDL_Color ink = lum > 0.6f ? SDL_Color{40, 30, 20, 255} : SDL_Color{255, 255, 255, 255};
      if (SDL_Surface* t = TTF_RenderUTF8_Blended(font(fpx), ref.label.c_str(), ink)) {
        SDL_Rect dst{(w_px - t->w) / 2, (h_px - t->h) / 2, t->w, t->h};
        SDL_SetSurfaceBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(t, nullptr, s, &dst);
        SDL_FreeSurface(t);
      }
    }
  }
  TexEntry e{SDL_CreateTextureFromSurface(r_, s), w_px, h_px, frame_};
  SDL_FreeSurface(s);
  if (!e.tex) return nullptr;
  SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
  return &(textures_[key] = e);
}

void Painter::draw_image(const Image& img, const DrawItem& it, const Affine& m) {
  SDL_Color c = sdl_color(img.color, it.alpha);
  if (c.a == 0) return;
  LocalRect r = local_rect(*it.object, it.size);
  float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  TexEntry* t = sprite(img.sprite, static_cast<int>(std::lround(it.size.x * sx)),
                       static_cast<int>(std::lround(it.size.y * sy)));
  SDL_Texture* tex = t ? t->tex : nullptr;
  const float f = img.fill();
  switch (img.fill_method) {
    case FillMethod::None:
      quad(m, r, 0, 0, 1, 1, tex, c);
      break;
    case FillMethod::Horizontal:
      if (img.fill_origin == 0)
        quad(m, r, 0, 0, f, 1, tex, c);
      else
        quad(m, r, 1 - f, 0, 1, 1, tex, c);
      break;
    case FillMethod::Vertical:
      if (img.fill_origin == 0)
        quad(m, r, 0, 0, 1, f, tex, c);
      else
        quad(m, r, 0, 1 - f, 1, 1, tex, c);
      break;
    case FillMethod::Radial:
      if (f >= 1)
        quad(m, r, 0, 0, 1, 1, tex, c);
      else if (f > 0)
        radial(m, r, f, img.fill_origin, tex, c);
      break;
  }
}

SDL_Texture* Painter::render_lines(const std::vector<RichLine>& lines, TTF_Font* f, int skip,
                                   int halign, int& w, int& h) {
  std::vector<int> widths;
  w = 0;
  for (const RichLine& l : lines) {
    widths.push_back(line_width(l, f));
    w = std::max(w, widths.back());
  }
  h = skip * static_cast<int>(lines.size() - 1) + TTF_FontHeight(f);
  if (w <= 0 || h <= 0) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_FillRect(s, nullptr, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    int x = halign == 0 ? 0 : halign == 1 ? (w - widths[i]) / 2 : w - widths[i];
    int y = static_cast<int>(i) * skip;
    for (const Run& run : lines[i]) {
      SDL_Surface* g = TTF_RenderUTF8_Blended(f, run.text.c_str(), sdl_color(run.color, 1));
      if (!g) continue;
      // Copied, not blended: the surface is transparent and runs do not overlap.
      SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_NONE);
      SDL_Rect dst{x, y, g->w, g->h};
      SDL_BlitSurface(g, nullptr, s, &dst);
      x += g->w;
      SDL_FreeSurface(g);
    }
  }
  SDL_Texture* tex = SDL_CreateTextureFromSurface(r_, s);
  SDL_FreeSurface(s);
  if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  return tex;
}

void Painter::draw_text(const Text& t, const DrawItem& it, const Affine& m) {
  if (t.text.empty()) return;
  const uint8_t alpha = byte(it.alpha);
  if (alpha == 0) return;
  const float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  if (std::min(sx, sy) <= 0) return;
  // Laid out at one scale, in the widget's own units, then stretched with the widget: an
  // uneven scale must not change where lines break.
  const float ls = std::max(sx, sy);
  const bool even = std::fabs(sx - sy) <= 1e-3f * ls;
  const int px = static_cast<int>(std::lround(static_cast<float>(t.font_size) * ls));
  if (px < 2) return;
  const int wrap_w = t.overflow == Overflow::Overflow
                         ? 0
                         : std::max(1, static_cast<int>(std::lround(it.size.x * ls)));
  const int clip_h =
      t.overflow == Overflow::Truncate ? static_cast<int>(std::lround(it.size.y * ls)) : 0;
  const int halign = static_cast<int>(t.halign);
  TextEntry& e = texts_[&t];
  if (!(e.tex && e.text == t.text && e.px == px && e.color == t.color && e.wrap_w == wrap_w &&
        e.clip_h == clip_h && e.halign == halign && e.line_spacing == t.line_spacing &&
        e.rich == t.rich)) {
    SDL_DestroyTexture(e.tex);
    e = TextEntry{t.text, px, t.color, wrap_w, clip_h, halign, t.line_spacing, t.rich};
    TTF_Font* f = font(px);
    std::vector<RichLine> lines = parse_rich(t.text, t.color, t.rich);
    if (wrap_w > 0) lines = wrap(lines, f, wrap_w);
    const int skip = std::max(
        1, static_cast<int>(std::lround(static_cast<float>(TTF_FontLineSkip(f)) * t.line_spacing)));
    if (clip_h > 0) {
      size_t fit = static_cast<size_t>(std::max(1, (clip_h - TTF_FontHeight(f)) / skip + 1));
      if (lines.size() > fit) lines.resize(fit);
    }
    e.tex = render_lines(lines, f, skip, halign, e.w, e.h);
  }
  e.used = frame_;
  if (!e.tex) return;
  // Place the block in the widget's rect, in local units.
  const LocalRect r = local_rect(*it.object, it.size);
  const float tw = static_cast<float>(e.w) / ls, th = static_cast<float>(e.h) / ls;
  const float bw = r.x1 - r.x0;
  const float k = halign == 0 ? 0 : halign == 1 ? 0.5f : 1;
  const float x0 = r.x0 + (bw - tw) * k;
  float top = r.y1;
  if (t.valign == VAlign::Middle) top = (r.y0 + r.y1) / 2 + th / 2;
  if (t.valign == VAlign::Bottom) top = r.y0 + th;
  LocalRect box{x0, top - th, x0 + tw, top};
  const bool axis = std::fabs(m.b) < 1e-6f && std::fabs(m.c) < 1e-6f && m.a > 0 && m.d < 0;
  if (axis && even) {
    // Whole pixels keep glyphs sharp.
    Vec2 tl = m.apply({box.x0, box.y1});
    SDL_Rect dst{static_cast<int>(std::lround(tl.x)), static_cast<int>(std::lround(tl.y)), e.w,
                 e.h};
    SDL_SetTextureColorMod(e.tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(e.tex, alpha);
    SDL_RenderCopy(r_, e.tex, nullptr, &dst);
    return;
  }
  quad(m, box, 0, 0, 1, 1, e.tex, {255, 255, 255, alpha});
}

void Painter::draw_input(const InputField& in, const DrawItem& it, const Affine& m) {
  InputLabel& l = inputs_[&in];
  l.used = frame_;
  const bool empty = in.text.empty();
  l.label.text = empty ? in.placeholder : in.text;
  l.label.rich = false;  // typed text is shown as typed, tags and all
  l.label.color = empty ? Color{0.49f, 0.54f, 0.5f, 1} : Color{0.88f, 0.9f, 0.85f, 1};
  l.label.font_size = std::clamp(static_cast<int>(it.size.y * 0.42f), 16, 44);
  l.label.valign = VAlign::Middle;
  l.label.overflow = Overflow::Truncate;
  // Inset from the field's edges so the text does not touch its frame.
  DrawItem inset = it;
  inset.size.x = std::max(1.0f, it.size.x - 32);
  draw_text(l.label, inset, m);
}

void Painter::draw_handle(const ScrollBar& bar, const DrawItem& it, const Affine& m) {
  // The track is the bar's own image; the handle sits where the value puts it.
  const LocalRect h = scroll_handle(bar, local_rect(*it.object, it.size));
  quad(m, h, 0, 0, 1, 1, nullptr, {200, 208, 192, byte(it.alpha)});
}

}  // namespace eng::sdl

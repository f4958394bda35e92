#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/pick.h"
#include "engine/redraw.h"
#include "engine/scene.h"
#include "engine/sdl/font.h"
#include "engine/sdl/rich_text.h"

#include "engine/sprites.h"

namespace eng::sdl {

// Draws a scene tree onto an SDL renderer: the 1080 x 1920 canvas letterboxed into the
// renderer's output, widgets in drawing order, with caches so that an unchanged frame only
// copies textures.
class Painter {
 public:
  // Opens the Chinese font (throws std::runtime_error when there is none).
  Painter(SDL_Renderer* renderer, const SpriteCatalog* sprites);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Draws the whole scene.
  void paint(const Scene& scene);
  // Draws only the pixels that `parts` (canvas units) cover, leaving the rest of the target as
  // the last paint left it. Returns the pixel rects drawn.
  // `order`, when given, is the scene's drawing order as it stands (saves a walk).
  const std::vector<SDL_Rect>& paint_parts(const Scene& scene, const std::vector<CanvasRect>& parts,
                                           const std::vector<DrawItem>* order = nullptr);
  // Draws onto another renderer from now on (the window's surface was replaced); every
  // texture is made again as it is needed, fonts are kept.
  void set_renderer(SDL_Renderer* renderer);
  // Window pixels to canvas units, for the last painted output size.
  Vec2 to_canvas(float px, float py) const;

 private:
  struct TextEntry {
    std::string text;
    int px = 0;
    Color color;
    int wrap_w = 0, clip_h = 0;
    int halign = 0;
    float line_spacing = 1;
    bool rich = true;
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    uint64_t used = 0;
  };
  // The label an input field shows: its text, or its placeholder greyed while empty.
  struct InputLabel {
    Text label;
    uint64_t used = 0;
  };
  struct TexEntry {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    uint64_t used = 0;
  };

  TTF_Font* font(int px);
  void draw_image(const Image& img, const DrawItem& it, const Affine& m);
  void draw_text(const Text& t, const DrawItem& it, const Affine& m);
  void draw_input(const InputField& in, const DrawItem& it, const Affine& m);
  void draw_handle(const ScrollBar& bar, const DrawItem& it, const Affine& m);
  // Draws the part [u0,u1] x [v0,v1] of a unit rect (v up) mapped by m; tex may be null.
  void quad(const Affine& m, const LocalRect& r, float u0, float v0, float u1, float v1,
            SDL_Texture* tex, SDL_Color c);
  void radial(const Affine& m, const LocalRect& r, float fill, int origin, SDL_Texture* tex,
              SDL_Color c);
  TexEntry* sprite(const std::string& path, int w_px, int h_px);
  SDL_Texture* render_lines(const std::vector<RichLine>& lines, TTF_Font* f, int skip, int halign,
                            int& w, int& h);
  bool covers_canvas(const DrawItem& it, const Affine& view) const;
  void evict();
  void drop_textures();
  // Lays the scene out for the current output; then draw_area draws one pixel rect of it.
  void prepare(const Scene& scene, const std::vector<DrawItem>* order = nullptr);
  void draw_area(const SDL_Rect& area);
  // Keeps the cache entries of an item that a partial paint passes over.
  void touch(const DrawItem& it, const Affine& m);

  SDL_Renderer* r_;
  const SpriteCatalog* sprites_;
  FontFile font_file_;
  std::map<int, TTF_Font*> fonts_;
  std::unordered_map<const Text*, TextEntry> texts_;
  std::unordered_map<const InputField*, InputLabel> inputs_;
  std::unordered_map<std::string, TexEntry> textures_;
  std::unordered_map<std::string, SpriteRef> refs_;
  std::vector<DrawItem> items_;
  std::vector<SDL_Rect> areas_;
  Affine view_;
  SDL_Rect canvas_px_{0, 0, 0, 0};
  size_t first_ = 0;  // the first item drawn: all under it is covered
  bool covered_ = false;
  int out_w_ = 0, out_h_ = 0;
  uint64_t frame_ = 0;
  float scale_ = 1, ox_ = 0, oy_ = 0, cw_ = 1080, ch_ = 1920;
};

}  // namespace eng::sdl

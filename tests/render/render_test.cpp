// A frame drawn by the software renderer, read back from its PNG.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/components.h"
#include "engine/scene.h"
#include "engine/scroll_view.h"
#include "engine/sdl/sdl_backend.h"

namespace {

// A picture file of this process alone, so that suites running side by side do not share one.
std::string shot_file(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          (name + "-" + std::to_string(::getpid()) + ".png"))
      .string();
}

struct Rgba {
  int r, g, b, a;
};

class Frame {
 public:
  explicit Frame(const std::string& png) : s_(IMG_Load(png.c_str())) {
    if (s_) {
      SDL_Surface* c = SDL_ConvertSurfaceFormat(s_, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(s_);
      s_ = c;
    }
  }
  ~Frame() { SDL_FreeSurface(s_); }
  bool ok() const { return s_ != nullptr; }
  int w() const { return s_->w; }
  int h() const { return s_->h; }
  // The pixel at canvas point (x, y) of a 540 x 960 frame (half scale, centre origin, y up).
  Rgba at_canvas(float x, float y) const {
    return px(static_cast<int>((x + 540) / 2), static_cast<int>((960 - y) / 2));
  }
  Rgba px(int x, int y) const {
    uint32_t v = static_cast<const uint32_t*>(s_->pixels)[y * (s_->pitch / 4) + x];
    return {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255), int(v >> 24)};
  }
  // Pixels in a canvas box matching pred.
  template <class P>
  int count(float x0, float y0, float x1, float y1, P pred) const {
    int n = 0;
    for (int y = static_cast<int>((960 - y1) / 2); y < static_cast<int>((960 - y0) / 2); ++y)
      for (int x = static_cast<int>((x0 + 540) / 2); x < static_cast<int>((x1 + 540) / 2); ++x)
        if (pred(px(x, y))) ++n;
    return n;
  }

 private:
  SDL_Surface* s_;
};

bool red(Rgba p) {
  return p.r > 200 && p.g < 80 && p.b < 80;
}
bool white(Rgba p) {
  return p.r > 200 && p.g > 200 && p.b > 200;
}

eng::Object* rect(eng::Object& parent, const char* name, eng::Vec3 pos, eng::Vec2 size,
                  eng::Color c) {
  eng::Object* o = parent.create_child(name);
  o->position = pos;
  o->rect.size_delta = size;
  o->add<eng::Image>()->color = c;
  return o;
}

TEST(RenderedFrame, TextImageAndFilledBarLandWhereTheyShould) {
  eng::Scene scene("test");
  eng::Object& root = scene.root();
  rect(root, "bg", {}, {1080, 1920}, {0, 0, 0, 1});
  // A bar filled to half from the left.
  auto* bar = rect(root, "bar", {0, -400, 0}, {800, 60}, {0, 1, 0, 1})->get<eng::Image>();
  bar->fill_method = eng::FillMethod::Horizontal;
  bar->set_fill(0.5f);
  // A square turned 45 degrees: its centre is drawn, the corners of its box are not.
  rect(root, "diamond", {0, 500, 0}, {200, 200}, {0, 0, 1, 1})->rotation = {0, 0, 45};
  // Coloured and plain text on two lines.
  eng::Object* label = root.create_child("label");
  label->rect.size_delta = {1000, 300};
  auto* t = label->add<eng::Text>();
  t->text = "<color=#FF0000>修为修为</color>\n仙仙仙仙";
  t->color = {1, 1, 1, 1};
  t->font_size = 100;
  t->halign = eng::HAlign::Center;
  t->valign = eng::VAlign::Middle;
  // A white panel at half group alpha.
  eng::Object* panel = rect(root, "panel", {-400, 800, 0}, {100, 100}, {1, 1, 1, 1});
  panel->add<eng::CanvasGroup>()->alpha = 0.5f;

  auto backend = make_offscreen_backend(540, 960);
  std::string png = shot_file("xx_render_test");
  backend->screenshot(scene, png);
  Frame f(png);
  ASSERT_TRUE(f.ok()) << IMG_GetError();
  ASSERT_EQ(f.w(), 540);
  ASSERT_EQ(f.h(), 960);

  Rgba filled = f.at_canvas(-200, -400), empty = f.at_canvas(200, -400);
  EXPECT_EQ(filled.g, 255);
  EXPECT_EQ(empty.g, 0) << "past the fill";
  EXPECT_EQ(f.at_canvas(-390, -400).g, 255);
  EXPECT_EQ(f.at_canvas(-420, -400).g, 0) << "left of the bar";

  EXPECT_EQ(f.at_canvas(0, 500).b, 255);
  EXPECT_EQ(f.at_canvas(0, 630).b, 255) << "the turned square reaches up to its diagonal";
  EXPECT_EQ(f.at_canvas(90, 590).b, 0) << "a corner of the unturned box";

  // Red glyphs in the upper line, white ones in the lower, none of either elsewhere.
  EXPECT_GT(f.count(-500, 0, 500, 150, red), 2000);
  EXPECT_EQ(f.count(-500, -150, 500, 0, red), 0);
  EXPECT_GT(f.count(-500, -150, 500, 0, white), 2000);
  EXPECT_EQ(f.count(-540, 150, 540, 400, red), 0);

  Rgba half = f.at_canvas(-400, 800);
  EXPECT_NEAR(half.r, 128, 3);
  std::remove(png.c_str());
}

TEST(RenderedFrame, AnOverridingLayerDrawsAboveLaterSiblings) {
  eng::Scene scene("test");
  eng::Object& root = scene.root();
  eng::Object* top = rect(root, "top", {}, {200, 200}, {1, 0, 0, 1});
  auto* layer = top->add<eng::DrawLayer>();
  layer->override_sorting = true;
  layer->order = 3;
  rect(root, "later", {}, {200, 200}, {0, 0, 1, 1});
  auto backend = make_offscreen_backend(540, 960);
  std::string png = shot_file("xx_render_layer");
  backend->screenshot(scene, png);
  Frame f(png);
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(red(f.at_canvas(0, 0)));
  layer->override_sorting = false;
  backend->screenshot(scene, png);
  Frame g(png);
  EXPECT_EQ(g.at_canvas(0, 0).b, 255);
  std::remove(png.c_str());
}

// Text is laid out in its own units and then stretched with its widget, as images are.
TEST(RenderedFrame, TextStretchesWithAnUnevenScaleWithoutWrappingAgain) {
  auto ink_box = [](eng::Vec3 scale, float& x0, float& x1, float& y0, float& y1) {
    eng::Scene scene("test");
    rect(scene.root(), "bg", {}, {1080, 1920}, {0, 0, 0, 1});
    eng::Object* label = scene.root().create_child("label");
    label->rect.size_delta = {400, 100};
    label->scale = scale;
    auto* t = label->add<eng::Text>();
    t->text = "修仙文字";
    t->color = {1, 1, 1, 1};
    t->font_size = 60;
    t->halign = eng::HAlign::Center;
    t->valign = eng::VAlign::Middle;
    auto backend = make_offscreen_backend(540, 960);
    std::string png = shot_file("xx_render_scale");
    backend->screenshot(scene, png);
    Frame f(png);
    ASSERT_TRUE(f.ok());
    x0 = y0 = 1e9f;
    x1 = y1 = -1e9f;
    for (int y = 0; y < f.h(); ++y)
      for (int x = 0; x < f.w(); ++x)
        if (white(f.px(x, y))) {
          x0 = std::min(x0, float(x)), x1 = std::max(x1, float(x));
          y0 = std::min(y0, float(y)), y1 = std::max(y1, float(y));
        }
    std::remove(png.c_str());
  };
  float ax0, ax1, ay0, ay1, wx0, wx1, wy0, wy1, tx0, tx1, ty0, ty1;
  ink_box({1, 1, 1}, ax0, ax1, ay0, ay1);
  ink_box({2, 1, 1}, wx0, wx1, wy0, wy1);
  ink_box({1, 2, 1}, tx0, tx1, ty0, ty1);
  const float w = ax1 - ax0, h = ay1 - ay0;
  ASSERT_GT(w, 50);
  EXPECT_NEAR(wx1 - wx0, 2 * w, 6) << "twice as wide";
  EXPECT_NEAR(wy1 - wy0, h, 3);
  EXPECT_NEAR(tx1 - tx0, w, 3) << "twice as tall, still one line";
  EXPECT_NEAR(ty1 - ty0, 2 * h, 6);
}

// A scrolled list shows its rows only inside its rect, in a letterboxed frame as in a full one.
TEST(RenderedFrame, AScrollViewClipsItsRowsToItsRect) {
  eng::Scene scene("test");
  eng::Object& root = scene.root();
  root.rect.size_delta = {1080, 1920};
  rect(root, "bg", {}, {1080, 1920}, {0, 0, 0, 1});
  eng::Object* list = root.create_child("list");
  list->rect.size_delta = {400, 300};  // x from -200 to 200, y from -150 to 150
  list->add<eng::ScrollView>()->offset = 100;
  // Wider and taller than the list, its top 100 above it once scrolled.
  rect(*list, "row", {0, -350, 0}, {800, 1000}, {1, 0, 0, 1});
  rect(root, "after", {0, 400, 0}, {100, 100}, {1, 1, 1, 1});  // drawn later, not clipped
  ASSERT_FLOAT_EQ(eng::scroll_offset(*list), 100);

  std::string png = shot_file("xx_render_clip");
  // 700 x 960 holds the canvas at half scale with bars of 80 pixels left and right.
  for (int width : {540, 700}) {
    SCOPED_TRACE(width);
    auto backend = make_offscreen_backend(width, 960);
    backend->screenshot(scene, png);
    Frame f(png);
    ASSERT_TRUE(f.ok());
    const int bar = (width - 540) / 2;
    auto at = [&](float x, float y) {
      return f.px(bar + static_cast<int>((x + 540) / 2), static_cast<int>((960 - y) / 2));
    };
    for (eng::Vec2 in : {eng::Vec2{0, 0}, {-190, 140}, {190, -140}})
      EXPECT_TRUE(red(at(in.x, in.y))) << in.x << " " << in.y;
    for (eng::Vec2 out : {eng::Vec2{0, 170}, {0, -170}, {-220, 0}, {220, 0}})
      EXPECT_FALSE(red(at(out.x, out.y))) << out.x << " " << out.y;
    EXPECT_TRUE(white(at(0, 400)));
  }
  std::remove(png.c_str());
}

TEST(RenderedFrame, ScreenshotToAnUnwritablePathThrows) {
  eng::Scene scene("test");
  auto backend = make_offscreen_backend(54, 96);
  EXPECT_THROW(backend->screenshot(scene, "/nonexistent-dir/x.png"), std::runtime_error);
}

}  // namespace

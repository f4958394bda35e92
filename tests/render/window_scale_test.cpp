// The canvas drawn into outputs of other sizes: letterboxed with its aspect kept, and text
// laid out at the output's own pixel size so that it is as sharp at 2x as at 1x.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/components.h"
#include "engine/scene.h"
#include "engine/sdl/sdl_backend.h"

namespace {

struct Shot {
  SDL_Surface* s = nullptr;
  Shot(int w, int h, const eng::Scene& scene) {
    auto backend = make_offscreen_backend(w, h);
    const std::string png = (std::filesystem::temp_directory_path() /
                             ("xx_scale_" + std::to_string(w) + "x" + std::to_string(h) + "-" +
                              std::to_string(::getpid()) + ".png"))
                                .string();
    backend->screenshot(scene, png);
    if (SDL_Surface* raw = IMG_Load(png.c_str())) {
      s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(raw);
    }
    std::remove(png.c_str());
  }
  ~Shot() { SDL_FreeSurface(s); }
  int grey(int x, int y) const {
    const uint32_t v = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
    return static_cast<int>(v >> 8 & 255);
  }
};

// White text on black over the whole canvas, and a white square at its top-left corner.
std::unique_ptr<eng::Scene> text_scene() {
  auto scene = std::make_unique<eng::Scene>("test");
  eng::Object& root = scene->root();
  root.add<eng::Image>()->color = {0, 0, 0, 1};
  root.rect.size_delta = {1080, 1920};
  eng::Object* corner = root.create_child("corner");
  corner->position = {-500, 920, 0};
  corner->rect.size_delta = {80, 80};
  corner->add<eng::Image>()->color = {1, 1, 1, 1};
  eng::Object* label = root.create_child("label");
  label->rect.size_delta = {1000, 400};
  auto* t = label->add<eng::Text>();
  t->text = "修仙问道\n灵石玄铁";
  t->color = {1, 1, 1, 1};
  t->font_size = 48;
  t->halign = eng::HAlign::Center;
  t->valign = eng::VAlign::Middle;
  return scene;
}

// Of the pixels that text touches, the share caught between ink and paper: blurred edges
// raise it.
double soft_share(const Shot& f, int x0, int y0, int x1, int y1) {
  int soft = 0, touched = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int g = f.grey(x, y);
      if (g > 24) ++touched;
      if (g > 24 && g < 230) ++soft;
    }
  return touched ? static_cast<double>(soft) / touched : 1;
}

}  // namespace

TEST(WindowScale, TextIsAsSharpAtTwiceTheSize) {
  auto scene = text_scene();
  Shot one(540, 960, *scene), two(1080, 1920, *scene);
  ASSERT_TRUE(one.s && two.s);
  const double s1 = soft_share(one, 20, 380, 520, 580);
  const double s2 = soft_share(two, 40, 760, 1040, 1160);
  // Drawn at 1x and scaled up, the edges would spread over twice the pixels and the share of
  // soft pixels would stay or grow; drawn at 2x it shrinks, the glyphs' insides growing faster.
  EXPECT_LT(s2, s1 * 0.9) << "1x " << s1 << ", 2x " << s2;
}

TEST(WindowScale, AWideOrTallOutputLetterboxesTheCanvas) {
  auto scene = text_scene();
  // Wide: 1000 x 960 shows the canvas at half scale between bars 230 pixels wide.
  Shot wide(1000, 960, *scene);
  ASSERT_TRUE(wide.s);
  EXPECT_EQ(wide.grey(229, 10), 0) << "the left bar";
  EXPECT_EQ(wide.grey(232, 10), 255) << "the corner square, just inside the canvas";
  EXPECT_EQ(wide.grey(771, 10), 0) << "the right bar";
  // Tall: 540 x 1200 puts bars of 120 pixels above and below.
  Shot tall(540, 1200, *scene);
  ASSERT_TRUE(tall.s);
  EXPECT_EQ(tall.grey(10, 119), 0) << "the top bar";
  EXPECT_EQ(tall.grey(10, 122), 255) << "the corner square, just inside the canvas";
}

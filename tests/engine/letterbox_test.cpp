#include <gtest/gtest.h>

#include "engine/letterbox.h"

namespace {

struct Case {
  const char* what;
  int win_w, win_h;  // the window in the window system's units
  int out_w, out_h;  // its pixels
  float x, y;        // a pointer position in window units
  float cx, cy;      // where it lands on the 1080 x 1920 canvas
};

}  // namespace

// A pointer position maps to the canvas the way the canvas is drawn: the whole canvas fitted,
// aspect kept, bars on the sides it does not fill, and a high-density window counted in pixels.
TEST(Letterbox, MapsPointerPositionsOntoTheCanvas) {
  const Case cases[] = {
      {"1x centre", 540, 960, 540, 960, 270, 480, 0, 0},
      {"1x top-left corner", 540, 960, 540, 960, 0, 0, -540, 960},
      {"1x bottom-right corner", 540, 960, 540, 960, 540, 960, 540, -960},
      {"2x window, same place", 1080, 1920, 1080, 1920, 540, 960, 0, 0},
      {"2x window, a quarter in", 1080, 1920, 1080, 1920, 270, 480, -270, 480},
      // A wide window: bars left and right (1000 - 540) / 2 = 230 pixels each.
      {"wide: canvas left edge", 1000, 960, 1000, 960, 230, 480, -540, 0},
      {"wide: in the left bar", 1000, 960, 1000, 960, 100, 480, -800, 0},
      {"wide: canvas right edge", 1000, 960, 1000, 960, 770, 0, 540, 960},
      // A tall window: bars above and below, (1200 - 960) / 2 = 120 pixels each.
      {"tall: canvas top", 540, 1200, 540, 1200, 270, 120, 0, 960},
      {"tall: in the bottom bar", 540, 1200, 540, 1200, 270, 1140, 0, -1080},
      // High density: 540 x 960 units of 1080 x 1920 pixels.
      {"hidpi centre", 540, 960, 1080, 1920, 270, 480, 0, 0},
      {"hidpi corner", 540, 960, 1080, 1920, 540, 0, 540, 960},
      {"hidpi wide", 1000, 960, 2000, 1920, 230, 480, -540, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const eng::Vec2 px =
        eng::Letterbox::window_to_output(c.x, c.y, c.win_w, c.win_h, c.out_w, c.out_h);
    const eng::Vec2 p = eng::Letterbox::fit(c.out_w, c.out_h, 1080, 1920).to_canvas(px.x, px.y);
    EXPECT_NEAR(p.x, c.cx, 0.01);
    EXPECT_NEAR(p.y, c.cy, 0.01);
  }
}

TEST(Letterbox, FitsTheWholeCanvasOnWholePixels) {
  struct Fit {
    int w, h;
    float scale, ox, oy;
  };
  const Fit fits[] = {
      {540, 960, 0.5f, 0, 0},    {1080, 1920, 1, 0, 0},   {1000, 960, 0.5f, 230, 0},
      {540, 1200, 0.5f, 0, 120}, {601, 960, 0.5f, 31, 0}, {0, 0, 1.0f / 1920, 0, 0},
  };
  for (const Fit& f : fits) {
    SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h));
    const eng::Letterbox b = eng::Letterbox::fit(f.w, f.h, 1080, 1920);
    EXPECT_FLOAT_EQ(b.scale, f.scale);
    EXPECT_FLOAT_EQ(b.ox, f.ox);
    EXPECT_FLOAT_EQ(b.oy, f.oy);
  }
  // A scene without a size of its own gets the portrait canvas.
  EXPECT_FLOAT_EQ(eng::Letterbox::fit(540, 960, 0, 0).scale, 0.5f);
}

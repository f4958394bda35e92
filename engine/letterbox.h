#pragma once

#include "engine/math.h"

namespace eng {

// Where the portrait canvas sits in an output of out_w x out_h pixels: scaled to fit whole,
// its aspect kept, centred on whole pixels, with bars on the two sides it does not fill.
struct Letterbox {
  float scale = 1;             // output pixels per canvas unit
  float ox = 0, oy = 0;        // the canvas's top-left corner in output pixels
  float cw = 1080, ch = 1920;  // the canvas in units

  static Letterbox fit(int out_w, int out_h, float canvas_w, float canvas_h);
  // Output pixels (origin top-left, y down) to canvas units (origin at the centre, y up).
  Vec2 to_canvas(float px, float py) const;
  // A window position in the window system's units to output pixels: on a high-density
  // screen a window of w x h units has more pixels than units.
  static Vec2 window_to_output(float x, float y, int win_w, int win_h, int out_w, int out_h);
};

}  // namespace eng

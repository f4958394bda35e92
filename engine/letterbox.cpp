/*
 * Fits the canvas into the output and converts positions back: window_to_output yields the output
 * pixels that to_canvas expects.
 */
#include "engine/letterbox.h"

#include <algorithm>
#include <cmath>

namespace eng {

Letterbox Letterbox::fit(int out_w, int out_h, float canvas_w, float canvas_h) {
  Letterbox b;
  b.cw = canvas_w > 0 ? canvas_w : 1080;
  b.ch = canvas_h > 0 ? canvas_h : 1920;
  const auto w = static_cast<float>(std::max(out_w, 1));
  const auto h = static_cast<float>(std::max(out_h, 1));
  // The smaller ratio keeps both axes inside: a 1080 x 1920 canvas in 1920 x 1080 pixels gets
  // 0.5625, leaving ox at 656.
  b.scale = std::min(w / b.cw, h / b.ch);
  b.ox = std::round((w - b.cw * b.scale) / 2);
  b.oy = std::round((h - b.ch * b.scale) / 2);
  return b;
}

Vec2 Letterbox::to_canvas(float px, float py) const {
  return {(px - ox) / scale - cw / 2, ch / 2 - (py - oy) / scale};
}

Vec2 Letterbox::window_to_output(float x, float y, int win_w, int win_h, int out_w, int out_h) {
  if (win_w <= 0 || win_h <= 0) return {x, y};
  return {x * static_cast<float>(out_w) / static_cast<float>(win_w),
          y * static_cast<float>(out_h) / static_cast<float>(win_h)};
}

}  // namespace eng

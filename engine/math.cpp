/*
 * Converts colours between RGB and HSV and supplies the affine maths for object transforms. In a
 * product the right-hand transform acts on a point first, so a parent's goes on the left.
 */
#include "engine/math.h"

#include <algorithm>
#include <cmath>

namespace eng {

Hsv to_hsv(const Color& c) {
  float mx = std::max({c.r, c.g, c.b});
  float mn = std::min({c.r, c.g, c.b});
  float d = mx - mn;
  Hsv out;
  out.v = mx;
  out.s = mx > 0 ? d / mx : 0;
  // Greys have no hue; leaving h at 0 avoids dividing by zero.
  if (d <= 0) return out;
  float h;
  if (mx == c.r) {
    // The 6 keeps hue positive: red 1, green 0, blue 0.5 gives 5.5, not -0.5.
    h = (c.g - c.b) / d + (c.g < c.b ? 6.f : 0.f);
  } else if (mx == c.g) {
    h = (c.b - c.r) / d + 2.f;
  } else {
    h = (c.r - c.g) / d + 4.f;
  }
  out.h = h / 6.f;
  return out;
}

Color from_hsv(float h, float s, float v) {
  // Hue wraps, so 1.25 and -0.75 both become 0.25.
  h = h - std::floor(h);
  float i = std::floor(h * 6.f);
  float f = h * 6.f - i;
  float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (static_cast<int>(i) % 6) {
    case 0:
      return {v, t, p, 1};
    case 1:
      return {q, v, p, 1};
    case 2:
      return {p, v, t, 1};
    case 3:
      return {p, q, v, 1};
    case 4:
      return {t, p, v, 1};
    default:
      return {v, p, q, 1};
  }
}

Affine Affine::operator*(const Affine& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine Affine::inverse() const {
  float det = a * d - b * c;
  // A zero scale cannot be undone; the all-zero result sends every point to the origin.
  if (det == 0) return {0, 0, 0, 0, 0, 0};
  float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Affine Affine::trs(Vec3 position, float rotation_deg, Vec3 scale) {
  // Most widgets are not turned; the sine and cosine are the cost of a tree walk.
  if (rotation_deg == 0) return {scale.x, 0, 0, scale.y, position.x, position.y};
  float r = rotation_deg * 3.14159265358979f / 180.f;
  float cs = std::cos(r), sn = std::sin(r);
  return {cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, position.x, position.y};
}

}  // namespace eng

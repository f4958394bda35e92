#pragma once

namespace eng {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Linear RGBA, each channel 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

// Hue, saturation and value, each 0..1.
struct Hsv {
  float h = 0, s = 0, v = 0;
};
Hsv to_hsv(const Color& c);
Color from_hsv(float h, float s, float v);

// A 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine operator*(const Affine& o) const;
  Affine inverse() const;
  static Affine trs(Vec3 position, float rotation_deg, Vec3 scale);
};

}  // namespace eng

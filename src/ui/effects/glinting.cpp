/*
 * Swings the HSV brightness of a material colour while hue and saturation stay put. start() finds
 * the material, StartGlinting() arms a routine that frame() advances, and StopGlinting() drops it.
 */
#include "ui/effects/glinting.h"

#include <stdexcept>

#include "engine/runtime.h"

namespace {
void log_error(const char* text) {
  if (auto* rt = eng::Runtime::current()) rt->log().error(text);
}
}  // namespace

void Glinting::start() {
  _renderer = gameO ? gameO->get<eng::Renderer>() : nullptr;
  _material = _renderer ? &_renderer->material : nullptr;
  if (_autoStart) StartGlinting();
}

void Glinting::StartGlinting() {
  if (!_material)
    throw std::logic_error("Glinting on " + (object() ? object()->path() : std::string("?")) +
                           ": gameO has no renderer");
  _material->enable_keyword(_keyword);
  // A fresh routine from a temporary: Clang 14 wrongly takes a nested struct with member
  // initialisers as not default-constructible for std::optional::emplace().
  _glinting = Routine{};
}

void Glinting::StopGlinting() {
  if (_material) _material->disable_keyword(_keyword);
  _glinting.reset();
}

void Glinting::frame(float dt) {
  if (_glinting) run(*_glinting, dt);
}

void Glinting::run(Routine& r, float dt) {
  if (r.first) {
    r.first = false;
    eng::Hsv hsv = eng::to_hsv(color);
    _h = hsv.h;
    _s = hsv.s;
    _v = minBrightness;
    _deltaBrightness = maxBrightness - minBrightness;
    r.rising = true;
  }
  // One sweep lasts about 1/rate seconds: range 0.5, rate 1 and dt 0.02 give a step of 0.01.
  float step = _deltaBrightness * dt * rate;
  if (r.rising) {
    _v += step;
    r.rising = _v <= maxBrightness;
  } else {
    _v -= step;
    r.rising = !(_v > minBrightness);
  }
  if (_material) _material->set_color(_colorName, eng::from_hsv(_h, _s, _v));
}

void Glinting::validate() {
  if (minBrightness < 0 || minBrightness > 1) {
    minBrightness = 0;
    log_error("最低亮度超出取值范围[0, 1]，已重置为0。");
  }
  if (maxBrightness < 0 || maxBrightness > 1) {
    maxBrightness = 1;
    log_error("最高亮度超出取值范围[0, 1]，已重置为1。");
  }
  // Comes after the single range checks because a reset there can make the bounds meet: 1 and 5
  // become 1 and 1, then 0 and 1 here.
  if (maxBrightness <= minBrightness) {
    minBrightness = 0;
    maxBrightness = 1;
    log_error("最低亮度[MinBrightness]必须低于最高亮度[MaxBrightness]，已分别重置为0/1！");
  }
  if (rate < 0.2f || rate > 30) {
    rate = 1;
    log_error("闪烁频率超出取值范围[0.2, 30.0]，已重置为1.0。");
  }
  // Refreshes what run() caches on its first pass, so a running glow follows edited values without
  // a restart.
  _deltaBrightness = maxBrightness - minBrightness;
  eng::Hsv hsv = eng::to_hsv(color);
  _h = hsv.h;
  _s = hsv.s;
}

void Glinting::remap(const eng::CloneMap& m) {
  gameO = m.map(gameO);
  _renderer = m.map(_renderer);
  // The material is a member of the renderer, so its address is taken from the mapped renderer.
  _material = _renderer ? &_renderer->material : nullptr;
}

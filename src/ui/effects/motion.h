// Effects that move widgets: a timed picture, a bobbing button and a turning image.
#pragma once

#include <cstdint>

#include "engine/behaviour.h"
#include "engine/components.h"

// Per frame: a shown picture hides after 300 frames and reveals the exit button.
class image_xiaoguo : public eng::BehaviourOf<image_xiaoguo> {
 public:
  std::string_view kind() const override { return "image_xiaoguo"; }
  eng::Button* tuichu = nullptr;
  eng::Image* pp = nullptr;
  int32_t js = 0;

  void frame(float dt) override;
  void remap(const eng::CloneMap& m) override {
    tuichu = m.map(tuichu);
    pp = m.map(pp);
  }
};

// Per fixed step: the button bobs 40 units above and below where it rested at start.
class ui_xiaoguo : public eng::BehaviourOf<ui_xiaoguo> {
 public:
  std::string_view kind() const override { return "ui_xiaoguo"; }
  eng::Button* but = nullptr;
  float js = 0;
  int32_t go = 0;
  float xx = 0, yy = 0;

  void start() override;
  void fixed_step() override;
  void remap(const eng::CloneMap& m) override { but = m.map(but); }
};

// Per fixed step: one degree clockwise every sudu steps.
class xuanzhuan : public eng::BehaviourOf<xuanzhuan> {
 public:
  std::string_view kind() const override { return "xuanzhuan"; }
  eng::Image* zhuanz = nullptr;
  int32_t sz = 0;
  int32_t zjsz = 0;
  int32_t sudu = 5;

  void fixed_step() override;
  void remap(const eng::CloneMap& m) override { zhuanz = m.map(zhuanz); }
};

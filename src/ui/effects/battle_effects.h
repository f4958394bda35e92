// Effects the battle board starts and these undo: cooldown ring, fade-out, red blink,
// animator reset and damage pop-ups.
#pragma once

#include <cstdint>

#include "engine/behaviour.h"
#include "engine/components.h"

// Per fixed step: empties the cooldown overlay over lq seconds.
class jineng_cd : public eng::BehaviourOf<jineng_cd> {
 public:
  std::string_view kind() const override { return "jineng_cd"; }
  eng::Image* quan = nullptr;
  float lq = 3;

  void fixed_step() override;
  void remap(const eng::CloneMap& m) override { quan = m.map(quan); }
};

// Per frame: a panel set strictly between 0 and 1 fades out and stops taking taps.
class dead : public eng::BehaviourOf<dead> {
 public:
  std::string_view kind() const override { return "dead"; }
  eng::Image* ima = nullptr;

  void frame(float dt) override;
  void remap(const eng::CloneMap& m) override { ima = m.map(ima); }
};

// Per frame: a tint with green below 1 pales back to white while ima2 shrinks to its size.
class hong_bai : public eng::BehaviourOf<hong_bai> {
 public:
  std::string_view kind() const override { return "hong_bai"; }
  eng::Image* ima = nullptr;
  eng::Image* ima2 = nullptr;
  float jc = 0;
  float jc2 = 0;

  void frame(float dt) override;
  void remap(const eng::CloneMap& m) override {
    ima = m.map(ima);
    ima2 = m.map(ima2);
  }
};

// Resets the effect animator; called by the animation's end event.
class chufa : public eng::BehaviourOf<chufa> {
 public:
  std::string_view kind() const override { return "chufa"; }
  eng::Animator* ainm = nullptr;

  void ceshi();
  void remap(const eng::CloneMap& m) override { ainm = m.map(ainm); }
};

// Per fixed step: a shown pop-up rises, and after jc + 50 steps hides and returns to chushi_yy.
class sh_pp : public eng::BehaviourOf<sh_pp> {
 public:
  std::string_view kind() const override { return "sh_pp"; }
  eng::Text* pp = nullptr;
  int32_t jc = 0;
  int32_t sd = 0;
  int32_t js = 0;
  float chushi_yy = 0;

  void fixed_step() override;
  void remap(const eng::CloneMap& m) override { pp = m.map(pp); }
};

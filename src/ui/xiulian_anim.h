// Plays the cultivation figure's effect when its animator's "zt" turns 1: the figure swells
// and settles over a second of frames, then the animation's end event fires `chufa.ceshi()`,
// which sets "zt" back to 0. Stands in for an animation clip with an end event.
#pragma once

#include "engine/behaviour.h"
#include "engine/components.h"

class xiulian_anim : public eng::BehaviourOf<xiulian_anim> {
 public:
  static constexpr int kFrames = 50;
  std::string_view kind() const override { return "xiulian_anim"; }
  eng::Animator* ainm = nullptr;
  int frame_count = 0;

  void frame(float dt) override;
  void remap(const eng::CloneMap& m) override { ainm = m.map(ainm); }
};

void register_xiulian_anim();

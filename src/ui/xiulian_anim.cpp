/*
 * Swells the object along half a sine wave while the animator's "zt" is 1, counting calls rather
 * than elapsed time.
 */
#include "ui/xiulian_anim.h"

#include <cmath>

#include "ui/effects/battle_effects.h"

void xiulian_anim::frame(float) {
  eng::Object* self = object();
  if (!ainm || ainm->get_integer("zt") != 1) {
    frame_count = 0;
    self->scale = {1, 1, 1};
    return;
  }
  ++frame_count;
  const float t = static_cast<float>(frame_count) / kFrames;
  // Half a sine: frame 25 of 50 gives the peak scale 1.08, and frame 50 is back at about 1.
  const float k = 1 + 0.08f * std::sin(t * 3.14159265f);
  self->scale = {k, k, 1};
  if (frame_count >= kFrames) {
    frame_count = 0;
    self->scale = {1, 1, 1};
    if (auto* c = self->get<chufa>())
      c->ceshi();
    else
      ainm->set_integer("zt", 0);
  }
}

void register_xiulian_anim() {
  eng::BehaviourRegistry::add("xiulian_anim", [](const eng::FieldReader& r) {
    auto b = std::make_unique<xiulian_anim>();
    b->ainm = r.get_component<eng::Animator>("ainm");
    return b;
  });
}

/*
 * Battle effects that advance by fixed amounts per call, so the per-frame ones run faster at a
 * higher frame rate.
 */
#include "ui/effects/battle_effects.h"

#include "core/panels.h"

void jineng_cd::fixed_step() {
  if (!quan || quan->fill() <= 0) return;
  // A cooldown of no length is over at once.
  if (lq <= 0) {
    quan->set_fill(0);
    return;
  }
  // At 50 steps a second, lq = 3 takes 1/150 per step, emptying a full ring in 150 steps.
  quan->set_fill(quan->fill() - 1.0f / (lq * 50.0f));
}

void dead::frame(float) {
  if (!ima) return;
  auto* g = ima->object()->get<eng::CanvasGroup>();
  if (!g) return;
  if (g->alpha > 0 && g->alpha < 1) g->alpha -= 0.01f;
  if (g->alpha <= 0 && g->interactable) set_shown(*g, false);
}

void hong_bai::frame(float) {
  if (!ima || !ima2) return;
  if (ima->color.g >= 1) {
    jc = 0;
    ima2->object()->scale = {1, 1, 1};
    return;
  }
  jc += 1;
  if (jc <= 51) {
    // Step 1 gives a scale of about 1.196 and step 51 exactly 1; green and blue have then reached
    // 0.5 and jump to 1 on step 52.
    float k = (jc * -4 + 204) / 1020 + 1;
    ima2->object()->scale = {k, k, 1};
    float a = jc * 2.5f / 255;
    ima->color = {1, a, a, 1};
  } else {
    ima2->object()->scale = {1, 1, 1};
    ima->color = {1, 1, 1, 1};
  }
}

void chufa::ceshi() {
  if (ainm) ainm->set_integer("zt", 0);
}

void sh_pp::fixed_step() {
  if (!pp || panel_alpha(pp) != 1) return;
  eng::Object* o = pp->object();
  ++js;
  o->position.y += static_cast<float>(3 + sd);
  if (js >= jc + 50) {
    js = 0;
    set_shown(panel_group(o), false);
    o->position = {o->position.x, chushi_yy, 0};
  }
}

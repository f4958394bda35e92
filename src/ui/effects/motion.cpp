/*
 * Motions timed by counting calls: a panel swap on the 300th fully shown frame, a vertical swing
 * and a stepped rotation.
 */
#include "ui/effects/motion.h"

#include "core/panels.h"

void image_xiaoguo::frame(float) {
  if (!pp || panel_alpha(pp) != 1) return;
  if (++js < 300) return;
  js = 0;
  set_shown(panel_group(pp->object()), false);
  if (tuichu) set_shown(panel_group(tuichu->object()), true);
}

void ui_xiaoguo::start() {
  if (!but) return;
  xx = but->object()->position.x;
  yy = but->object()->position.y;
}

void ui_xiaoguo::fixed_step() {
  // Turning round costs a step without movement.
  if (go == 1) {
    if (js > -80)
      js -= 1;
    else
      go = 0;
  } else if (go == 0) {
    if (js < 80)
      js += 1;
    else
      go = 1;
  }
  // js stays within -80 to 80, so the swing reaches 40 either side of the height start() stored.
  if (but) but->object()->position = {xx, yy + js * 0.5f, 0};
}

void xuanzhuan::fixed_step() {
  if (++zjsz >= sudu) {
    sz -= 1;
    zjsz = 0;
  }
  if (zhuanz) zhuanz->object()->rotation = {0, 0, static_cast<float>(sz)};
  // -360 is applied before the count returns to 0.
  if (sz < -359) sz = 0;
}

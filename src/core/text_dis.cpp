#include "core/text_dis.h"

#include "core/panels.h"

void text_dis::fixed_step() {
  if (!tt_dis) return;
  // The alpha is read afresh at each test, as the caption may be hidden by anyone meanwhile.
  if (jc > 118 && panel_alpha(tt_dis) == 1) {
    set_shown(panel_group(tt_dis->object()), false);
    jc = 0;
  } else if (jc > 78 && panel_alpha(tt_dis) == 1) {
    ++jc;
  } else if (panel_alpha(tt_dis) == 1) {
    ++jc;
    if (!held) tt_dis->object()->position = {0, static_cast<float>(jc * 5 + 80), 0};
  }
}

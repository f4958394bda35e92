/*
 * Takes one off jishi every fifty fixed steps and redraws the clock then.
 */
#include "ui/effects/daojishi.h"

#include "data/globle.h"

void daojishi::fixed_step() {
  if (jishi <= 0) {
    jc = 0;
    if (txt) txt->text = "已成熟";
    return;
  }
  if (++jc < 50) return;
  jc = 0;
  jishi -= 1;
  if (txt) txt->text = globle::ret_time_str(jishi);
}

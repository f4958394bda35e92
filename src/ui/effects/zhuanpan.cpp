#include "ui/effects/zhuanpan.h"

#include <stdexcept>
#include <string>

#include "data/globle.h"
#include "engine/lookup.h"
#include "engine/runtime.h"

namespace {

eng::Image& slot_image(eng::Image* wheel, int32_t cx) {
  eng::Image* im = eng::child_image(wheel->object(), static_cast<size_t>(2 * cx + 1));
  if (!im)
    throw std::out_of_range("turntable " + wheel->object()->path() + " has no image " +
                            std::to_string(2 * cx + 1));
  return *im;
}

}  // namespace

size_t zhuanpan::reveal_text(size_t pending) {
  // Six or fewer pending fill texts 19 down to 14; a longer queue wraps round the same six,
  // never onto the cells' own labels (texts 0 to 13).
  const size_t back = (pending + kRevealTexts - 1) % kRevealTexts;  // 0 for 1 pending
  return kFirstRevealText + kRevealTexts - 1 - back;
}

void zhuanpan::frame(float) {
  auto& pending = globle::zhuanpan_sz;
  if (pending.empty() || !zp_ima) return;
  // A result that names no slot would keep the light walking for ever.
  while (!pending.empty() && (pending.front() < 0 || pending.front() >= kSlots)) {
    if (auto* rt = eng::Runtime::current())
      rt->log().error("turntable result out of range: " + std::to_string(pending.front()));
    pending.pop_front();
  }
  if (pending.empty()) return;
  if (++jc < 16) return;
  jc = 0;
  if (cx != -1) slot_image(zp_ima, cx).color = {1, 1, 1, 1};
  cx = cx >= kSlots - 1 ? 0 : cx + 1;
  slot_image(zp_ima, cx).color = {1, 0, 0, 1};
  if (cx == pending.front()) {
    if (eng::Text* t = eng::child_text(zp_ima->object(), reveal_text(pending.size())))
      t->text = globle::ms_zp[static_cast<size_t>(cx)];
    pending.pop_front();
    jc = -60;
  }
}

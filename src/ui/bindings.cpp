/*
 * Each tap plays the sound before the action; the listener keeps references, so `z` and `panel`
 * must outlive it.
 */
#include "ui/bindings.h"

#include "core/panels.h"

void bind_tap(zhuye& z, eng::Object& control, std::function<void()> action) {
  if (auto* b = control.get<eng::Button>())
    b->add_listener([&z, action = std::move(action)] {
      zhuye::play(z.music);
      action();
    });
}

void close_on_own_tap(zhuye& z, eng::Object& panel) {
  bind_tap(z, panel, [&panel] { Veil_dis(&panel, 0); });
}

// Binding taps on main-screen controls: almost every tap plays the tap sound first.
#pragma once

#include <functional>

#include "core/zhuye.h"

// Binds `action` to the button on `control`, after the tap sound.
void bind_tap(zhuye& z, eng::Object& control, std::function<void()> action);
// Binds a panel to hide itself when its own backdrop is tapped (after the tap sound).
void close_on_own_tap(zhuye& z, eng::Object& panel);

// Work that the layers above add to the main scene's controller. The controller calls each
// point's hooks in order; features and the composition root register them once at start-up,
// so the controller never needs to know who does what.
#pragma once

#include <functional>

class zhuye;

namespace hooks {

enum class Point {
  start_services,  // start-up, before the connection opens: the platform services
  start_controls,  // start-up, once the catalogues are loaded: binding the controls
  fixed_step,      // every fixed step, before the inbound message is taken
  escape,          // the player pressed Escape
};

using Hook = std::function<void(zhuye&)>;

// Adds a hook; hooks of a point run by ascending `order`, equal orders in registration order.
void add(Point point, int order, Hook hook);
void run(Point point, zhuye& z);

// Orders of the fixed step's hooks, which the step runs in this sequence.
inline constexpr int kFurnaceBar = 10;
inline constexpr int kSecretRealmCountdown = 20;

}  // namespace hooks

// Work that the layers above add to the main scene's controller. The controller calls each
// point's hooks in order; features and the composition root register them once at start-up,
// so the controller never needs to know who does what.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

class zhuye;

namespace hooks {

enum class Point {
  start_services,  // start-up, before the connection opens: the platform services
  start_controls,  // start-up, once the catalogues are loaded: binding the controls
  fixed_step,      // every fixed step, before the inbound message is taken
  escape,          // the player pressed Escape
  after_message,   // every fixed step, after the inbound message was handled
};

using Hook = std::function<void(zhuye&)>;

// The hooks of every point; hooks of a point run by ascending order, equal orders in the order
// they were added.
class Table {
 public:
  void add(Point point, int order, Hook hook);
  void run(Point point, zhuye& z) const;

 private:
  struct Entry {
    int order;
    Hook hook;
  };
  std::array<std::vector<Entry>, 5> lists_;
};

// The process's table, which the controller runs. Main thread only, filled before the first
// scene loads.
Table& table();
inline void add(Point point, int order, Hook hook) {
  table().add(point, order, std::move(hook));
}
inline void run(Point point, zhuye& z) {
  table().run(point, z);
}

// Orders of the fixed step's hooks, which the step runs in this sequence.
inline constexpr int kFurnaceBar = 10;
inline constexpr int kSecretRealmCountdown = 20;

}  // namespace hooks

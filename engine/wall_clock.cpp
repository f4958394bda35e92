#include "engine/wall_clock.h"

#include <atomic>
#include <cstdint>

namespace eng {

namespace {
// Below zero: not held. Held instants before 1970 are not needed.
std::atomic<std::int64_t> held{-1};
}  // namespace

std::time_t wall_time() {
  const std::int64_t h = held.load(std::memory_order_relaxed);
  return h >= 0 ? static_cast<std::time_t>(h) : std::time(nullptr);
}

void hold_wall_time(std::optional<std::time_t> at) {
  held.store(at && *at >= 0 ? static_cast<std::int64_t>(*at) : -1, std::memory_order_relaxed);
}

}  // namespace eng

// Stepping a runtime until something another thread completes (a connection, a reply) holds.
#pragma once

#include <chrono>
#include <thread>

#include "engine/runtime.h"

namespace support {

// Steps `rt` until `done` holds, giving the connector and receive threads real time; false
// when it never does within a generous time-out.
template <class Pred>
bool step_until(eng::Runtime& rt, Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rt.step();
  }
  return true;
}

}  // namespace support

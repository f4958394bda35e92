#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/redraw.h"
#include "engine/scene.h"

namespace eng {

class Runtime;

// What draws the scene and delivers input. The headless backend draws nothing; windowed and
// offscreen backends live in the SDL layer, so the core never needs a display.
class Backend {
 public:
  virtual ~Backend() = default;
  // Handles pending window events (taps go through runtime.tap). False once the window closed.
  virtual bool pump_events(Runtime& runtime) = 0;
  // Draws the whole scene and shows it.
  virtual void present(const Scene& scene) = 0;
  // Draws and shows only what lies in `parts` (canvas units); a backend that cannot keep the
  // rest of the last frame draws it all. `order` is the scene's drawing order as it stands.
  virtual void present_part(const Scene& scene, const std::vector<CanvasRect>& /*parts*/,
                            const std::vector<DrawItem>& /*order*/) {
    present(scene);
  }
  // True once after the output lost its content (uncovered, resized): the next frame is drawn
  // whole.
  virtual bool take_lost_frame() { return false; }
  // Sleeps until input arrives or `timeout` passes.
  virtual void wait_events(std::chrono::microseconds timeout) {
    std::this_thread::sleep_for(timeout);
  }
  // Writes a PNG of the current frame; throws std::runtime_error on failure.
  virtual void screenshot(const Scene& scene, const std::string& png_path) = 0;
  // False while nobody can see the output (a minimised window): the game runs on undrawn.
  virtual bool visible() const { return true; }
};

// Draws nothing; its screenshot throws (no renderer).
std::unique_ptr<Backend> make_null_backend();

}  // namespace eng

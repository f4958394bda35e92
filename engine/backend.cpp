/*
 * Supplies the backend for running without a display: presenting does nothing, pumping reports
 * that the window is still open, and a screenshot throws.
 */
#include "engine/backend.h"

#include <stdexcept>

namespace eng {

namespace {
class NullBackend : public Backend {
 public:
  bool pump_events(Runtime&) override { return true; }
  void present(const Scene&) override {}
  void screenshot(const Scene&, const std::string&) override {
    throw std::runtime_error("screenshots need a renderer, and none is built in");
  }
};
}  // namespace

std::unique_ptr<Backend> make_null_backend() {
  return std::make_unique<NullBackend>();
}

}  // namespace eng

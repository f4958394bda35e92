// Time source of the game logic: Unix time in milliseconds. Tests drive a manual clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace xxs {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() const = 0;
};

// The wall clock, shifted by a fixed offset (0 in play; tests move the server into the future).
// Given a start, it begins at that Unix time instead and runs on at the wall clock's pace:
// tests then see the same calendar (days, midnights) whatever day they run.
class SystemClock final : public Clock {
 public:
  explicit SystemClock(std::int64_t offset_ms = 0, std::optional<std::int64_t> start_ms = {})
      : offset_ms_(offset_ms), start_ms_(start_ms), started_(std::chrono::steady_clock::now()) {}
  std::int64_t now_ms() const override {
    using namespace std::chrono;
    if (start_ms_)
      return *start_ms_ + offset_ms_ +
             duration_cast<milliseconds>(steady_clock::now() - started_).count();
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + offset_ms_;
  }

 private:
  std::int64_t offset_ms_;
  std::optional<std::int64_t> start_ms_;
  std::chrono::steady_clock::time_point started_;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_ms = 1'700'000'000'000) : now_(start_ms) {}
  std::int64_t now_ms() const override { return now_; }
  void set(std::int64_t ms) { now_ = ms; }
  void advance(std::int64_t ms) { now_ += ms; }

 private:
  std::int64_t now_;
};

}  // namespace xxs

// Days of the game: every daily limit (sign-in, daily counters and attempts, daily discounts)
// turns at midnight UTC+8, the players' time zone.
#pragma once

#include <cstdint>

#include "game/clock.h"

namespace xxs {

inline constexpr std::int64_t kDayMs = 86'400'000;
inline constexpr std::int64_t kDayOffsetMs = 8 * 3'600'000;

// The day number of a Unix time in milliseconds (day 0 began at 1970-01-01 00:00 UTC+8);
// floors for times before it.
inline std::int32_t day_of(std::int64_t now_ms) {
  const std::int64_t t = now_ms + kDayOffsetMs;
  return static_cast<std::int32_t>((t >= 0 ? t : t - kDayMs + 1) / kDayMs);
}
inline std::int32_t day_of(const Clock& clock) {
  return day_of(clock.now_ms());
}

}  // namespace xxs

// The calendar time the game shows (the dates and times of its log lines). A run started with
// --clock holds it at one instant, so that what a test sees does not depend on the day it runs.
#pragma once

#include <ctime>
#include <optional>

namespace eng {

// Now, or the held instant.
std::time_t wall_time();
// Holds wall_time() at `at` (Unix seconds); nullopt lets it follow the system clock again.
// Called once at start-up, before any other thread runs.
void hold_wall_time(std::optional<std::time_t> at);

}  // namespace eng

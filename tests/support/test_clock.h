// The calendar every spawned server and headless client runs on, so that days, midnights and
// the times the client shows are the same whatever day the suite runs.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace support {

// 2026-03-10 10:00:00 in the players' time zone (UTC+8): a Tuesday, far from any midnight.
inline constexpr long long kTestClock = 1'773'108'000;

// A server's arguments with its game clock on the test calendar: kTestClock when the test
// process first starts a server, and as much later as has passed since, to the millisecond, so
// that a server started again goes on where the last one was, never back.
inline std::vector<std::string> on_test_clock(std::vector<std::string> server_args) {
  static const auto first = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - first)
                      .count();
  char start[32];
  std::snprintf(start, sizeof start, "%lld.%03lld", kTestClock + static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  server_args.insert(server_args.end(), {"--clock-start", start});
  return server_args;
}

// A headless client's arguments with its shown time held at kTestClock.
inline std::vector<std::string> client_on_test_clock(std::vector<std::string> client_args) {
  client_args.insert(client_args.end(), {"--clock", std::to_string(kTestClock)});
  return client_args;
}

// A headless client's environment: no display, no sound, and the players' time zone (POSIX
// counts the offset westward, so UTC+8 is "UTC-8").
inline std::vector<std::string> client_env() {
  return {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "TZ=UTC-8"};
}

}  // namespace support

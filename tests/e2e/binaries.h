// The binaries the end-to-end tests drive, and how long they wait for any one answer.
#pragma once

#include <chrono>
#include <string>

inline const std::string kClient = std::string(XIUXIAN_BIN_DIR) + "/xiuxian";
inline const std::string kServer = std::string(XIUXIAN_BIN_DIR) + "/xiuxian-server";
// Sanitizer builds are slow; nothing asserts on time.
inline constexpr std::chrono::seconds kPatience{120};

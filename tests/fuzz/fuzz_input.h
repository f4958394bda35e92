// Shared by the fuzz targets: how a fuzz input is cut into reads and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fuzz {

// Cuts `data` into reads: the first byte picks the read length pattern (1 to 64 bytes, or all at
// once when 0), the rest is the stream.
inline std::vector<std::string_view> reads_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> out;
  if (size == 0) return out;
  const std::size_t step = data[0] % 65;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t k = 0;
  while (!rest.empty()) {
    // Vary the length a little so that cuts fall everywhere, inside characters too.
    const std::size_t n = step == 0 ? rest.size() : 1 + (step + k * 7) % (step + 1);
    out.push_back(rest.substr(0, n));
    rest.remove_prefix(std::min(n, rest.size()));
    ++k;
  }
  return out;
}

// The message texts of `data` split on ';', empty ones skipped (as the framers do).
inline std::vector<std::string_view> messages_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> out;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t semi = rest.find(';');
    const std::string_view m = rest.substr(0, semi);
    if (!m.empty()) out.push_back(m);
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return out;
}

}  // namespace fuzz

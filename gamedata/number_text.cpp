/*
 * Writes floats and doubles with std::to_chars, which ignores the locale, so the decimal mark is a
 * point on every machine.
 */
#include "gamedata/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace gamedata {

std::string format_float(float value) {
  std::array<char, 128> buf;  // fixed notation of the smallest float needs ~50 characters
  const auto [ptr, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  if (ec != std::errc{}) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  return std::string(buf.data(), ptr);
}

std::string format_double(double value) {
  std::array<char, 64> buf;
  // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3", not "0.30000000000000004".
  const auto [ptr, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 15);
  if (ec != std::errc{}) return "NaN";
  return std::string(buf.data(), ptr);
}

}  // namespace gamedata

// Building outbound message texts: a keyword and fields joined by '|', without the ending ';'.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace xxs {

// Joins the parts of a message with '|'.
struct Msg {
  std::string s;
  explicit Msg(std::string_view keyword) : s(keyword) {}
  Msg& operator<<(std::string_view v) {
    s.push_back('|');
    s.append(v);
    return *this;
  }
  Msg& operator<<(const std::string& v) { return *this << std::string_view(v); }
  Msg& operator<<(const char* v) { return *this << std::string_view(v); }
  template <typename T>
  requires std::is_integral_v<T> Msg& operator<<(T v) {
    s.push_back('|');
    s.append(std::to_string(v));
    return *this;
  }
};

// Joins values with '[' (one record inside a field).
struct Rec {
  std::string s;
  template <typename T>
  Rec& operator<<(const T& v) {
    if (!first_) s.push_back('[');
    first_ = false;
    if constexpr (std::is_integral_v<T>)
      s.append(std::to_string(v));
    else
      s.append(std::string_view(v));
    return *this;
  }

 private:
  bool first_ = true;
};

// A notice line the client shows.
inline std::string xinxi(std::string_view text) {
  return (Msg("xinxi") << text).s;
}

struct TokenBucket {
  double tokens = 0;
  std::int64_t last_ms = 0;
  bool started = false;
  // Takes one token; refills `per_ms` tokens per millisecond up to `burst`.
  bool take(std::int64_t now_ms, double per_ms, double burst) {
    if (!started) {
      started = true;
      tokens = burst;
      last_ms = now_ms;
    }
    if (now_ms > last_ms) {
      tokens = std::min(burst, tokens + static_cast<double>(now_ms - last_ms) * per_ms);
    }
    last_ms = now_ms;  // also when the clock was stepped back, so refills go on from here
    if (tokens < 1.0) return false;
    tokens -= 1.0;
    return true;
  }
};

}  // namespace xxs

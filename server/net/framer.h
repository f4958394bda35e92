// Inbound framing as the client does it: split the byte stream on ';', keep the unterminated
// remainder for the next read, and cap that remainder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xxs {

class Framer {
 public:
  static constexpr std::size_t kMaxRemainder = 1 << 20;  // 1 MiB

  explicit Framer(std::size_t max_remainder = kMaxRemainder) : max_(max_remainder) {}

  // Feeds bytes and calls on_message(std::string_view) for each complete message text
  // (without ';', empty ones skipped). Returns false when the unterminated remainder grew
  // past the cap; the caller then drops the connection.
  template <typename F>
  bool feed(std::string_view bytes, F&& on_message) {
    std::size_t start = 0;
    if (!rest_.empty()) {
      const std::size_t pos = bytes.find(';');
      if (pos == std::string_view::npos) {
        rest_.append(bytes);
        return rest_.size() <= max_;
      }
      rest_.append(bytes.substr(0, pos));
      if (rest_.size() > max_) return false;
      std::string whole;
      whole.swap(rest_);
      if (!whole.empty()) on_message(std::string_view(whole));
      start = pos + 1;
    }
    for (;;) {
      const std::size_t pos = bytes.find(';', start);
      if (pos == std::string_view::npos) break;
      if (pos > start) on_message(bytes.substr(start, pos - start));
      start = pos + 1;
    }
    if (start < bytes.size()) {
      if (bytes.size() - start > max_) return false;
      rest_.assign(bytes.substr(start));
    }
    return true;
  }

  std::size_t pending() const { return rest_.size(); }
  // Changes the cap for the following feeds (a remainder already over it fails the next one).
  void set_max_remainder(std::size_t max_remainder) { max_ = max_remainder; }
  std::size_t max_remainder() const { return max_; }

 private:
  std::size_t max_;
  std::string rest_;
};

}  // namespace xxs

#include "net/framer.h"

#include <cstdint>

namespace net {

namespace {

// Length of the well-formed sequence at s[i], or 0 with `bad` set to the length of its maximal
// ill-formed subpart (at least 1).
std::size_t sequence_length(const unsigned char* s, std::size_t n, std::size_t i,
                            std::size_t& bad) {
  const unsigned char c = s[i];
  if (c < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c == 0xE0) {
    need = 2;
    lo = 0xA0;  // no overlong forms
  } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
    need = 2;
  } else if (c == 0xED) {
    need = 2;
    hi = 0x9F;  // no surrogates
  } else if (c == 0xF0) {
    need = 3;
    lo = 0x90;
  } else if (c >= 0xF1 && c <= 0xF3) {
    need = 3;
  } else if (c == 0xF4) {
    need = 3;
    hi = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= n || s[j] < lo || s[j] > hi) {
      bad = j - i;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

bool ascii_word(const unsigned char* s) {
  uint64_t w;
  std::memcpy(&w, s, sizeof w);
  return (w & 0x8080808080808080ull) == 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    while (i + 8 <= n && ascii_word(s + i)) i += 8;
    if (i >= n) break;
    std::size_t bad = 0;
    const std::size_t len = sequence_length(s, n, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void append_repaired_utf8(std::string_view text, std::string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t bad = 0;
    const std::size_t len = sequence_length(s, n, i, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(text.data() + i, len);
      i += len;
    }
  }
}

void Framer::keep(const char* first, const char* last) {
  const auto n = static_cast<std::size_t>(last - first);
  if (pending_.size() + n <= kMaxRemainder) {
    pending_.append(first, n);
    return;
  }
  const std::size_t dropped = pending_.size() + n;
  pending_.clear();
  pending_.shrink_to_fit();
  discarding_ = true;
  if (on_warning) {
    on_warning("inbound message longer than " + std::to_string(kMaxRemainder) +
               " bytes without ';': dropped " + std::to_string(dropped) +
               " bytes and the rest of it up to its ';'");
  }
}

}  // namespace net

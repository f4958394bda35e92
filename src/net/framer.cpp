#include "net/framer.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Validation runs a shift-based DFA: each byte's row holds, at bit offset `state`, the offset of
// the next state. One load, shift and mask per byte, with no data-dependent branch, so runs of
// CJK cost about as much as ASCII would without the word skip. Offsets are multiples of 6.
enum : unsigned {
  kAccept = 0,
  kError = 6,
  kTail1 = 12,  // one continuation byte to go
  kTail2 = 18,
  kTail3 = 24,
  kAfterE0 = 30,  // next byte A0..BF (no overlong forms)
  kAfterED = 36,  // next byte 80..9F (no surrogates)
  kAfterF0 = 42,  // next byte 90..BF
  kAfterF4 = 48,  // next byte 80..8F (nothing above U+10FFFF)
};

constexpr uint64_t row(std::initializer_list<std::pair<unsigned, unsigned>> moves) {
  uint64_t r = 0;
  for (unsigned from :
       {kAccept, kError, kTail1, kTail2, kTail3, kAfterE0, kAfterED, kAfterF0, kAfterF4}) {
    r |= uint64_t{kError} << from;
  }
  for (auto [from, to] : moves) {
    r &= ~(uint64_t{63} << from);
    r |= uint64_t{to} << from;
  }
  return r;
}

constexpr std::array<uint64_t, 256> make_rows() {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = row({});
  for (int b = 0x00; b <= 0x7F; ++b) t[b] = row({{kAccept, kAccept}});
  for (int b = 0x80; b <= 0x8F; ++b) {
    t[b] = row({{kTail1, kAccept},
                {kTail2, kTail1},
                {kTail3, kTail2},
                {kAfterED, kTail1},
                {kAfterF4, kTail2}});
  }
  for (int b = 0x90; b <= 0x9F; ++b) {
    t[b] = row({{kTail1, kAccept},
                {kTail2, kTail1},
                {kTail3, kTail2},
                {kAfterED, kTail1},
                {kAfterF0, kTail2}});
  }
  for (int b = 0xA0; b <= 0xBF; ++b) {
    t[b] = row({{kTail1, kAccept},
                {kTail2, kTail1},
                {kTail3, kTail2},
                {kAfterE0, kTail1},
                {kAfterF0, kTail2}});
  }
  for (int b = 0xC2; b <= 0xDF; ++b) t[b] = row({{kAccept, kTail1}});
  for (int b = 0xE1; b <= 0xEF; ++b) t[b] = row({{kAccept, kTail2}});
  for (int b = 0xF1; b <= 0xF3; ++b) t[b] = row({{kAccept, kTail3}});
  t[0xE0] = row({{kAccept, kAfterE0}});
  t[0xED] = row({{kAccept, kAfterED}});
  t[0xF0] = row({{kAccept, kAfterF0}});
  t[0xF4] = row({{kAccept, kAfterF4}});
  return t;
}

constexpr std::array<uint64_t, 256> kRows = make_rows();

bool ascii_word(const unsigned char* s) {
  uint64_t w;
  std::memcpy(&w, s, sizeof w);
  return (w & 0x8080808080808080ull) == 0;
}

// Skips the run of ASCII bytes from i, a block at a time; stops at or before the first other.
std::size_t skip_ascii(const unsigned char* s, std::size_t n, std::size_t i) {
#ifdef __SSE2__
  while (i + 16 <= n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(block) != 0) break;
    i += 16;
  }
#endif
  while (i + 8 <= n && ascii_word(s + i)) i += 8;
  return i;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  unsigned state = kAccept;
  while (i < n) {
    if (state == kAccept) i = skip_ascii(s, n, i);
    const std::size_t stop = i + 8 < n ? i + 8 : n;
    for (; i < stop; ++i) state = static_cast<unsigned>(kRows[s[i]] >> state) & 63u;
    if (state == kError) return false;
  }
  return state == kAccept;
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
  drop_overlong(pending_.size() + n);
}

void Framer::drop_overlong(std::size_t bytes) {
  pending_.clear();
  pending_.shrink_to_fit();
  discarding_ = true;
  if (on_warning) {
    on_warning("inbound message longer than " + std::to_string(kMaxRemainder) + " bytes: dropped " +
               std::to_string(bytes) + " bytes of it and the rest up to its ';'");
  }
}

}  // namespace net

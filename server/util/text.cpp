/*
 * Stateless helpers for splitting, checking, parsing and rendering text. The functions that judge
 * UTF-8 go through utf8_seq_len, so valid_utf8, code_points and log_safe agree on what is well
 * formed. The number parsers take the whole string or return nullopt, and do not throw on bad
 * input.
 */
#include "util/text.h"

#include <charconv>

#include "gamedata/visible_text.h"

namespace xxs {

// The pieces are views into text, so its storage must outlive them. "a||b" gives "a", "" and "b";
// an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

namespace {
// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8_seq_len(std::string_view s, std::size_t i, char32_t* cp_out) {
  char32_t cp = 0;
  const std::size_t len = gamedata::utf8_sequence(s, i, cp);
  if (cp_out != nullptr && len > 0) *cp_out = cp;
  return len;
}
}  // namespace

bool valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over ASCII.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = utf8_seq_len(bytes, i, nullptr);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0xFFFD;
    std::size_t len = utf8_seq_len(utf8, i, &cp);
    // A byte that starts no well-formed sequence becomes U+FFFD and is stepped over alone, so the
    // loop moves on whatever the input.
    if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Counts the bytes that are not continuation bytes (10xxxxxx). For C3 A9 the first is counted and
// the second is not, giving 1. The result matches code_points only on well-formed text.
std::size_t code_point_count(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The range of cp picks one to four bytes, with six bits in each byte after the first: U+20AC
// becomes E2 82 AC. The caller must pass a valid code point, as none is checked here.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

bool is_invisible(char32_t cp) {
  return gamedata::is_format_char(cp) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0xFFF0 && cp <= 0xFFF8) || (cp >= 0xFFFC && cp <= 0xFFFF) ||
         (cp >= 0xE0000 && cp <= 0xE007F);
}

namespace {
template <typename T>
std::optional<T> parse_int(std::string_view text) {
  // The longest 64-bit value has 20 characters with its sign, so 24 leaves room for a few leading
  // zeros and bounds the work.
  if (text.empty() || text.size() > 24) return std::nullopt;
  // from_chars accepts a leading '-' but no '+', no spaces: exactly what we allow.
  if (text[0] == '-' && text.size() == 1) return std::nullopt;
  T value{};
  const auto* first = text.data();
  const auto* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, 10);
  // Needs both tests: ec catches values out of range, and ptr catches trailing text such as the a
  // in "12a".
  if (ec != std::errc{} || ptr != last) return std::nullopt;
  return value;
}
}  // namespace

std::optional<std::int32_t> parse_i32(std::string_view text) {
  return parse_int<std::int32_t>(text);
}
std::optional<std::int64_t> parse_i64(std::string_view text) {
  return parse_int<std::int64_t>(text);
}

std::optional<std::int64_t> parse_unix_ms(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  // A dot must be followed by one to three characters, so "5." is refused, and so is "-0" for its
  // sign.
  if (whole.empty() || whole[0] == '-' || (dot != std::string_view::npos && frac.empty()) ||
      frac.size() > 3)
    return std::nullopt;
  const auto s = parse_i64(whole);
  // Bounding the seconds first keeps the multiplication by 1000 below far from overflow.
  if (!s || *s > 10'000'000'000) return std::nullopt;
  std::int64_t ms = 0;
  // Missing decimals count as zeros: ".25" is read as 2, 5, 0 and gives 250 ms, where 25 would be
  // wrong.
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = i < frac.size() ? frac[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + (c - '0');
  }
  return *s * 1000 + ms;
}

std::string to_hex(const unsigned char* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0F]);
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Only the contents are compared in constant time; a difference in length returns at once.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered with OR and there is no early exit, so the loop runs the same for a
  // mismatch in the first byte or the last.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string log_safe(std::string_view text, std::size_t max_bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  const bool cut = text.size() > max_bytes;
  // The limit counts input bytes. With 200, the output can reach 803 characters, since each byte
  // may become four and "..." follows. A multi-byte character split by the cut shows its leftover
  // bytes as \xNN.
  if (cut) text = text.substr(0, max_bytes);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The backslash is escaped too (as \x5c), so a \x in the output is never text that came in
    // that way.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (b >= 0x80) {
      const std::size_t len = utf8_seq_len(text, i, nullptr);
      if (len > 0) {
        out.append(text.substr(i, len));
        i += len;
        continue;
      }
    }
    out.append("\\x");
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
    ++i;
  }
  if (cut) out.append("...");
  return out;
}

}  // namespace xxs

/*
 * Strips format characters from UTF-8 text in place. drop_format_chars measures each sequence with
 * utf8_sequence, looks up its code point with is_format_char, and starts moving bytes left only
 * after the first drop.
 */
#include "gamedata/visible_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace gamedata {

namespace {

// General category Cf, Unicode 15.
constexpr std::array<std::pair<char32_t, char32_t>, 21> kFormat = {{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

}  // namespace

// Needs i < s.size(). On a result of 0, cp may hold a partial value and must not be used.
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // min refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool is_format_char(char32_t cp) {
  // Finds the first range that ends at or after cp, so kFormat must stay sorted without overlaps.
  // U+200D lands in 200B..200F and matches; U+2010 lands on 202A..202E, which starts later, and
  // does not.
  const auto it = std::lower_bound(kFormat.begin(), kFormat.end(), cp,
                                   [](const auto& r, char32_t c) { return r.second < c; });
  return it != kFormat.end() && it->first <= cp;
}

void drop_format_chars(std::string& text) {
  const std::string_view in(text);
  std::size_t i = 0;
  std::size_t to = std::string::npos;  // where the kept bytes go, once one was dropped
  while (i < in.size()) {
    char32_t cp = 0;
    std::size_t len = static_cast<unsigned char>(in[i]) < 0x80 ? 1 : utf8_sequence(in, i, cp);
    // A malformed byte is kept and skipped alone, so decoding resumes at the very next byte.
    if (len == 0) len = 1;
    const bool drop = len > 1 && is_format_char(cp);
    if (drop && to == std::string::npos) to = i;
    if (!drop && to != std::string::npos) {
      // Moving left within the same buffer: the source is always at or past the destination.
      for (std::size_t k = 0; k < len; ++k) text[to + k] = text[i + k];
      to += len;
    }
    i += len;
  }
  // Shortening waits until the loop ends because `in` still views the full length.
  if (to != std::string::npos) text.resize(to);
}

}  // namespace gamedata

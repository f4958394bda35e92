/*
 * Pins down which characters are stripped from UTF-8 text: drop_format_chars edits a whole string
 * in place, and is_format_char judges one code point. The first test compares strings before and
 * after; the second probes both sides of the range edges.
 */
#include "gamedata/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleText, FormatCharactersAreDroppedAndEverythingElseKept) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Bytes E2 80 8B together are U+200B and vanish, while E2 80 alone is a cut-off sequence and
  // stays.
  const Case cases[] = {
      {"", ""},
      {"plain ascii|1;", "plain ascii|1;"},
      {"道友\u202E你好", "道友你好"},
      {"\u202A\u202B\u202C\u202D\u202E", ""},
      {"\u2066a\u2067b\u2068c\u2069", "abc"},
      {"a\u200B\u200C\u200D\u200E\u200Fb", "ab"},
      {"\u2060\uFEFFx\u00AD", "x"},
      {"\u0600\u061C\u06DD\u070F\u08E2\u180E\uFFF9\uFFFB", ""},
      {"a\U000110BD\U0001D173\U000E0001\U000E007Fb", "ab"},
      // Neighbours that are seen, or at least are not format characters, stay.
      {"\u200A\u2010\u2029\u202F\u2065\u3000\uFFFC\U0001F600",
       "\u200A\u2010\u2029\u202F\u2065\u3000\uFFFC\U0001F600"},
      // Broken UTF-8 stays as it is around what is dropped.
      {"\xFF\u200B\xE2\x80", "\xFF\xE2\x80"},
      {"\xE2\x80\x8B", ""},
      {"\xE2\x80\x8B\xE2\x80", "\xE2\x80"},
  };
  for (const Case& c : cases) {
    // The call changes its argument, so it gets a copy and the original can label a failure.
    std::string s = c.in;
    gamedata::drop_format_chars(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(VisibleText, TheCategoryHasItsEdges) {
  // U+2064 and U+2066 are in, but U+2065 between them is out.
  for (char32_t cp :
       {U'\u00AD', U'\u200B', U'\u200F', U'\u202A', U'\u202E', U'\u2060', U'\u2064', U'\u2066',
        U'\u206F', U'\uFEFF', char32_t{0xE0001}, char32_t{0xE0020}, char32_t{0xE007F}})
    EXPECT_TRUE(gamedata::is_format_char(cp)) << std::hex << static_cast<unsigned>(cp);
  for (char32_t cp :
       {U'a', U'\u00AC', U'\u00AE', U'\u200A', U'\u2010', U'\u2029', U'\u202F', U'\u2065',
        U'\uFEFE', U'\uFF00', char32_t{0xE0000}, char32_t{0xE0080}, char32_t{0x10FFFF}})
    EXPECT_FALSE(gamedata::is_format_char(cp)) << std::hex << static_cast<unsigned>(cp);
}

}  // namespace

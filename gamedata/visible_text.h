// Format characters (Unicode category Cf: bidirectional controls, zero-width marks and the
// like) draw nothing themselves but can reverse or hide the text around them. Text that one
// player chose and another sees loses them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gamedata {

// Length of the well-formed UTF-8 sequence at text[i] (no overlongs, no surrogates, at most
// U+10FFFF), its code point in `cp`; 0 when the bytes there are not one.
std::size_t utf8_sequence(std::string_view text, std::size_t i, char32_t& cp);

// True for a code point of general category Cf.
bool is_format_char(char32_t cp);

// Removes the format characters from `text`. Bytes that are not well-formed UTF-8 are kept as
// they are; text without any format character is left untouched (and not copied).
void drop_format_chars(std::string& text);

}  // namespace gamedata

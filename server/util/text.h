// Text helpers of the server: field splitting, UTF-8 checks, strict number parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xxs {

// Splits on `sep`, keeping empty pieces: k separators give k + 1 pieces.
std::vector<std::string_view> split(std::string_view text, char sep);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool valid_utf8(std::string_view bytes);

// Decodes well-formed UTF-8 into code points; call only on text that passed valid_utf8.
std::vector<char32_t> code_points(std::string_view utf8);
std::size_t code_point_count(std::string_view utf8);
void append_utf8(std::string& out, char32_t cp);

// C0 and C1 control characters.
bool is_control(char32_t cp);
// Characters that draw nothing but may change how the text around them is drawn: format
// characters (bidirectional controls, zero-width marks, ...), line and paragraph separators,
// tags, and the specials block's non-characters. Player-chosen text never carries them.
bool is_invisible(char32_t cp);

// Whole-string decimal parsing: optional leading '-', digits only, no spaces, in range.
std::optional<std::int32_t> parse_i32(std::string_view text);
std::optional<std::int64_t> parse_i64(std::string_view text);
// Unix seconds from 0 to 10^10 with up to three decimals ("1773108000.25"), in milliseconds.
std::optional<std::int64_t> parse_unix_ms(std::string_view text);

// Lower-case hexadecimal text of bytes.
std::string to_hex(const unsigned char* data, std::size_t size);

// Compares in time independent of where the texts differ (for credentials).
bool constant_time_equal(std::string_view a, std::string_view b);

// A printable rendering of untrusted text for log lines: control bytes and bytes that are not
// part of valid UTF-8 become \xNN, and the result is cut at `max_bytes` with "...".
std::string log_safe(std::string_view text, std::size_t max_bytes = 200);

}  // namespace xxs

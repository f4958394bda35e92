/*
 * Parses protocol numbers strictly and cuts message texts into fields. The typed getters of Fields
 * go through the bounds check in text() and then the matching parser, so a missing field and a
 * malformed one both end in field_error with the field's index. Fields stores offsets into its own
 * copy of the message, while split returns views into the caller's text.
 */
#include "data/numbers.h"

#include <algorithm>

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace data {

namespace {

// Cuts a quoted text to about 64 bytes, backing off to a UTF-8 character boundary.
std::string excerpt(std::string_view text) {
  constexpr std::size_t kMax = 64;
  if (text.size() <= kMax) return std::string(text);
  // text[64] exists here because the text is longer than 64 bytes. With three-byte characters it
  // is the middle of the 22nd, so end backs off to 63 and 21 whole characters remain.
  std::size_t end = kMax;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

[[noreturn]] void not_a_number(std::string_view text, int field_index, const char* what) {
  throw field_error("field " + std::to_string(field_index) + ": \"" + excerpt(text) + "\" " + what);
}

template <typename T>
T parse_integer(std::string_view text, int field_index) {
  T value{};
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // Tested first because an overflow also sets ec, and the next check would report it as "is not
  // an integer".
  if (ec == std::errc::result_out_of_range) not_a_number(text, field_index, "is out of range");
  // from_chars stops at the first character it cannot use, so ptr != last rejects "12a"; an empty
  // text fails through ec.
  if (ec != std::errc{} || ptr != last) not_a_number(text, field_index, "is not an integer");
  return value;
}

}  // namespace

int32_t parse_int(std::string_view text, int field_index) {
  return parse_integer<int32_t>(text, field_index);
}

int64_t parse_int64(std::string_view text, int field_index) {
  return parse_integer<int64_t>(text, field_index);
}

float parse_float(std::string_view text, int field_index) {
  float value = 0.0f;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) not_a_number(text, field_index, "is out of range");
  // from_chars also takes "inf" and "nan"; a hit-point fraction of NaN helps nobody.
  if (ec != std::errc{} || ptr != last || !std::isfinite(value))
    not_a_number(text, field_index, "is not a number");
  return value;
}

// The views point into the caller's buffer, which must outlive them. "a||b" gives "a", "" and "b";
// an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

// Works on message_, since the argument has been moved from. At least one field is recorded even
// for an empty message, so at(0) can be used in error texts.
Fields::Fields(std::string message) : message_(std::move(message)) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t pos = message_.find('|', start);
    if (pos == std::string::npos) {
      push(start, message_.size() - start);
      return;
    }
    push(start, pos - start);
    start = pos + 1;
  }
}

void Fields::push(std::size_t offset, std::size_t length) {
  // Offsets stay valid when the object is copied or moved, where views into a short string's
  // internal buffer would not.
  const Span sp{static_cast<uint32_t>(offset), static_cast<uint32_t>(length)};
  // The first 12 spans go inline and the 13th becomes overflow_[0], the layout span() relies on.
  if (count_ < kInline)
    inline_[count_] = sp;
  else
    overflow_.push_back(sp);
  ++count_;
}

std::string_view Fields::at(std::size_t k) const {
  const auto [offset, length] = span(k);
  return std::string_view(message_).substr(offset, length);
}

std::string_view Fields::text(std::size_t k) const {
  // at() and span() do no count check of their own, so outside callers must come through here.
  if (k >= count_) {
    throw field_error("field " + std::to_string(k) + " missing in \"" + excerpt(at(0)) +
                      "\" (it has " + std::to_string(count_) + " fields)");
  }
  return at(k);
}

int32_t Fields::int32(std::size_t k) const {
  return parse_int(text(k), static_cast<int>(k));
}

int64_t Fields::int64(std::size_t k) const {
  return parse_int64(text(k), static_cast<int>(k));
}

float Fields::float32(std::size_t k) const {
  return parse_float(text(k), static_cast<int>(k));
}

}  // namespace data

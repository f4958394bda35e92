// Number printing and the parsing of protocol fields, shared by every handler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gamedata/number_text.h"

namespace data {

// A field that is missing or is not a number. The message names the field number and the
// offending text (cut to about 64 bytes), never the whole message.
class field_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Number texts as both peers write them.
using gamedata::format_double;
using gamedata::format_float;

// Whole-text parses of decimal protocol numbers: an optional leading '-', digits, and for
// floats a '.' fraction or exponent. No spaces, no '+', no locale; for floats no inf/nan.
// Anything else, including an empty text or an out-of-range value, throws field_error naming
// `field_index`.
int32_t parse_int(std::string_view text, int field_index);
int64_t parse_int64(std::string_view text, int field_index);
float parse_float(std::string_view text, int field_index);

// Splits on `sep`, keeping empty pieces: k separators give k + 1 pieces.
std::vector<std::string_view> split(std::string_view text, char sep);

// The fields of one message text (split on '|'; field 0 is the keyword). Owns a copy of the
// text, so views it hands out live as long as the Fields object.
class Fields {
 public:
  explicit Fields(std::string message);

  std::size_t size() const { return count_; }
  std::string_view keyword() const { return text(0); }

  // Each throws field_error naming the field and the keyword when the message has no field k.
  std::string_view text(std::size_t k) const;
  int32_t int32(std::size_t k) const;
  int64_t int64(std::size_t k) const;
  float float32(std::size_t k) const;

 private:
  std::string_view at(std::size_t k) const;
  std::string message_;
  using Span = std::pair<uint32_t, uint32_t>;  // offset, length
  void push(std::size_t offset, std::size_t length);
  const Span& span(std::size_t k) const {
    return k < kInline ? inline_[k] : overflow_[k - kInline];
  }
  // Most messages have few fields: those stay inline, with no allocation per message.
  static constexpr std::size_t kInline = 12;
  std::array<Span, kInline> inline_{};
  std::vector<Span> overflow_;
  std::size_t count_ = 0;
};

}  // namespace data

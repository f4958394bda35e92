/*
 * Pins down how numbers become text and how separated text becomes typed fields. The formatting
 * tests fix the exact output, the parsing tests fix which spellings are accepted and what an error
 * says, and the last groups cover splitting and the Fields wrapper, whose typed getters report bad
 * input with the same field_error as the parsers.
 */
#include "data/numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(FormatFloat, ShortestRoundTrip) {
  struct Case {
    float value;
    const char* want;
  };
  // Whole values print without a decimal point and 1e6f without an exponent. The float sum of 0.1f
  // and 0.2f rounds to the same float as 0.3f, so its shortest form is 0.3.
  for (const Case& c :
       {Case{0.6f, "0.6"}, Case{1.0f, "1"}, Case{1.23f, "1.23"}, Case{9999.99f, "9999.99"},
        Case{0.0f, "0"}, Case{-2.5f, "-2.5"}, Case{1e6f, "1000000"}, Case{0.1f + 0.2f, "0.3"}}) {
    EXPECT_EQ(data::format_float(c.value), c.want);
  }
}

TEST(FormatDouble, FifteenSignificantDigits) {
  // As a double the sum is about 0.30000000000000004. Fifteen digits hide that tail, where a
  // shortest round-trip form would show it.
  EXPECT_EQ(data::format_double(0.1 + 0.2), "0.3");
  EXPECT_EQ(data::format_double(1.5), "1.5");
  EXPECT_EQ(data::format_double(100.0), "100");
  // Twelve digits before the point leave three after it, so .345678 rounds to .346.
  EXPECT_EQ(data::format_double(123456789012.345678), "123456789012.346");
}

TEST(Parse, AcceptsWholeDecimalNumbers) {
  EXPECT_EQ(data::parse_int("0", 1), 0);
  EXPECT_EQ(data::parse_int("-17", 1), -17);
  EXPECT_EQ(data::parse_int("2147483647", 1), 2147483647);
  EXPECT_EQ(data::parse_int("-2147483648", 1), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(data::parse_int64("9000000000", 1), 9000000000LL);
  EXPECT_FLOAT_EQ(data::parse_float("0.75", 1), 0.75f);
  EXPECT_FLOAT_EQ(data::parse_float("-1.5", 1), -1.5f);
  EXPECT_FLOAT_EQ(data::parse_float("3", 1), 3.0f);
}

TEST(Parse, RejectsWithFieldAndText) {
  // The last entry is one above the 32-bit maximum. Spaces, a plus sign and a hex prefix are
  // refused too, so the whole text must be a plain decimal number.
  for (const char* bad : {"", "abc", "12a", " 12", "12 ", "+5", "1.5", "0x10", "2147483648"}) {
    try {
      data::parse_int(bad, 3);
      // A non-fatal failure, so the remaining spellings are still tried.
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const data::field_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("field 3"), std::string::npos) << what;
      EXPECT_NE(what.find(std::string("\"") + bad + "\""), std::string::npos) << what;
    }
  }
  // Standard float parsers accept nan and inf, yet here they are errors, as is 1e999, which
  // overflows a float.
  for (const char* bad : {"", "x", "1,5", "nan", "inf", "-inf", "1.5.2", "1e999"}) {
    EXPECT_THROW(data::parse_float(bad, 2), data::field_error) << bad;
  }
  EXPECT_THROW(data::parse_int64("1-", 2), data::field_error);
}

TEST(Parse, ErrorTextIsCutToAboutSixtyFourBytes) {
  try {
    data::parse_int(std::string(200, '9') + "z", 1);
    FAIL();
  } catch (const data::field_error& e) {
    EXPECT_LT(std::string(e.what()).size(), 100u);
  }
  // The cut never splits a multibyte character.
  try {
    // The first Chinese character takes three bytes, at offsets 63 to 65. A cut after 64 bytes
    // would keep one of them, so the text must stop after the 63 letters.
    data::parse_int(std::string(63, 'a') + "五五", 1);
    FAIL();
  } catch (const data::field_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(std::string(63, 'a') + "..."), std::string::npos) << what;
  }
}

TEST(Split, KeepsEmptyPieces) {
  using V = std::vector<std::string_view>;
  // The number of pieces is the number of separators plus one: no separator in an empty text gives
  // one empty piece, and two in the last case give three.
  EXPECT_EQ(data::split("a|1|b", '|'), (V{"a", "1", "b"}));
  EXPECT_EQ(data::split("xiulian||pw|id", '|'), (V{"xiulian", "", "pw", "id"}));
  EXPECT_EQ(data::split("", '|'), (V{""}));
  EXPECT_EQ(data::split("|", '|'), (V{"", ""}));
  EXPECT_EQ(data::split("1[2[", '['), (V{"1", "2", ""}));
}

TEST(Fields, ReadsTypedFields) {
  const data::Fields f(std::string("ss_b|3|-1|0.5|hello||"));
  EXPECT_EQ(f.size(), 7u);
  EXPECT_EQ(f.keyword(), "ss_b");
  EXPECT_EQ(f.int32(1), 3);
  EXPECT_EQ(f.int32(2), -1);
  EXPECT_FLOAT_EQ(f.float32(3), 0.5f);
  EXPECT_EQ(f.text(4), "hello");
  EXPECT_EQ(f.text(6), "");
  EXPECT_EQ(data::Fields("bushi").size(), 1u);
}

TEST(Fields, MissingOrBadFieldNamesFieldAndKeyword) {
  const data::Fields f(std::string("login"));
  try {
    (void)f.text(1);
    FAIL();
  } catch (const data::field_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("field 1"), std::string::npos) << what;
    EXPECT_NE(what.find("login"), std::string::npos) << what;
  }
  // Here the field exists but does not parse, so the message quotes its text. Index 2 below is
  // past the end and throws the same type.
  const data::Fields g(std::string("jingjie|abc"));
  try {
    (void)g.int32(1);
    FAIL();
  } catch (const data::field_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"abc\""), std::string::npos) << e.what();
  }
  EXPECT_THROW((void)g.float32(2), data::field_error);
}

TEST(Fields, CopiesStayValid) {
  data::Fields copy(std::string("x"));
  {
    std::string text = "chat|名字|你好";
    const data::Fields original(text);
    // Overwrites the source text, so fields that merely pointed into it would now read question
    // marks. The original then goes out of scope, so the copy must not refer to its storage
    // either.
    text.assign(text.size(), '?');
    copy = original;
  }
  EXPECT_EQ(copy.text(2), "你好");
}

}  // namespace

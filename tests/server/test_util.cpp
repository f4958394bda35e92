// Text helpers and the inbound framing of the server.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/clock.h"
#include "game/day.h"
#include "net/framer.h"
#include "util/log.h"
#include "util/random.h"
#include "util/text.h"

namespace xxs {
namespace {

// n separators always give n + 1 pieces, so a field keeps its index when an earlier one is empty:
// in "xiulian||pw|1" the "pw" stays at index 2. Even empty text gives one piece, so index 0
// exists.
TEST(ServerText, SplitKeepsEmptyPieces) {
  EXPECT_EQ(split("a|b", '|'), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(split("xiulian||pw|1", '|'), (std::vector<std::string_view>{"xiulian", "", "pw", "1"}));
  EXPECT_EQ(split("", '|'), (std::vector<std::string_view>{""}));
  EXPECT_EQ(split("|", '|'), (std::vector<std::string_view>{"", ""}));
}

// Well-formed lead and continuation bytes are not enough; the decoded value counts too. C0 AF
// would give 0x2F, which fits in one byte, ED A0 80 gives 0xD800 and F4 90 80 80 gives 0x110000.
TEST(ServerText, Utf8Validation) {
  EXPECT_TRUE(valid_utf8("plain"));
  EXPECT_TRUE(valid_utf8("修仙漫漫"));
  EXPECT_TRUE(valid_utf8("\xF0\x9F\x98\x80"));   // U+1F600
  EXPECT_FALSE(valid_utf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(valid_utf8("\xE4\xBF"));          // truncated
  EXPECT_FALSE(valid_utf8("a\x80z"));            // stray continuation
  EXPECT_FALSE(valid_utf8("\xFF"));
}

TEST(ServerText, CodePoints) {
  // Counts characters, not bytes: 3 + 3 + 1 + 1 bytes make 4 code points.
  EXPECT_EQ(code_point_count("修仙ab"), 4u);
  const auto cps = code_points("a修");
  ASSERT_EQ(cps.size(), 2u);
  EXPECT_EQ(cps[1], U'修');
  std::string s;
  // append_utf8 adds to what the string holds, so the two calls leave 3 + 4 = 7 bytes.
  append_utf8(s, U'修');
  append_utf8(s, U'\U0001F600');
  EXPECT_EQ(s, "修\xF0\x9F\x98\x80");
}

TEST(ServerText, StrictNumbers) {
  EXPECT_EQ(parse_i32("42"), 42);
  EXPECT_EQ(parse_i32("-7"), -7);
  EXPECT_EQ(parse_i32("2147483647"), 2147483647);
  // One above the 32-bit maximum gives no value instead of wrapping to a negative number.
  EXPECT_FALSE(parse_i32("2147483648"));
  EXPECT_FALSE(parse_i32(""));
  EXPECT_FALSE(parse_i32("-"));
  EXPECT_FALSE(parse_i32("+1"));
  EXPECT_FALSE(parse_i32(" 1"));
  EXPECT_FALSE(parse_i32("1 "));
  EXPECT_FALSE(parse_i32("1e3"));
  EXPECT_FALSE(parse_i32("0x10"));
  EXPECT_FALSE(parse_i32("12abc"));
  // Far more digits than any integer type holds: overflow must be noticed on the way, not after
  // the sum has wrapped.
  EXPECT_FALSE(parse_i32(std::string(1000, '9')));
  EXPECT_EQ(parse_i64("9000000000"), 9000000000LL);
}

TEST(ServerText, UnixMillisecondsFromSecondsWithDecimals) {
  // Decimals are a fraction of a second, not a count of milliseconds: ".25" means 250 and ".007"
  // means 7. One to three digits are accepted after the point, and 10000000000 seconds is the last
  // value allowed.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"1773108000", 1'773'108'000'000},
      {"1773108000.25", 1'773'108'000'250},
      {"0.007", 7},
      {"10000000000", 10'000'000'000'000},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1.2345", std::nullopt},
      {"1.-5", std::nullopt},
      {"1e3", std::nullopt},
      {"10000000001", std::nullopt},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(parse_unix_ms(text), ms) << text;
}

TEST(ServerText, LogSafeEscapesControlAndBadBytes) {
  EXPECT_EQ(log_safe("ok 修"), "ok 修");
  // The newline becomes the four characters \x0a, so the expected text is those four between "a"
  // and "b".
  EXPECT_EQ(log_safe("a\nb"), "a\\x0ab");
  EXPECT_EQ(log_safe("\xFF"), "\\xff");
  // The limit counts the kept text only; the "..." comes on top, making 13 characters here.
  EXPECT_EQ(log_safe(std::string(300, 'x'), 10), std::string(10, 'x') + "...");
}

TEST(ServerText, ConstantTimeEqual) {
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "ab"));
}

TEST(ServerRandom, CredentialIs128BitHex) {
  const std::string a = new_session_credential();
  const std::string b = new_session_credential();
  // 32 hex digits of 4 bits each make the 128 bits.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  for (char c : a) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
}

// Feeds the reads in order and returns the messages completed during this call, copied out of the
// views the callback gets. `ok_out` receives false if any one read was refused. The framer keeps
// its remainder between calls, so a test can go on with the same one.
std::vector<std::string> feed_all(Framer& f, std::initializer_list<std::string_view> reads,
                                  bool* ok_out = nullptr) {
  std::vector<std::string> got;
  bool ok = true;
  // feed() stands left of && so that it runs for every read; with `ok` first, the reads after a
  // refused one would be skipped.
  for (auto r : reads) ok = f.feed(r, [&](std::string_view m) { got.emplace_back(m); }) && ok;
  if (ok_out) *ok_out = ok;
  return got;
}

// A clock given a start keeps that calendar, offset included, whatever the system's date; it
// moves on from there (an hour is far more than this test can take).
TEST(ServerClock, AStartedClockKeepsItsCalendar) {
  const std::int64_t start = 1'773'108'000'000;  // 2026-03-10 10:00 UTC+8
  // The second offset is one day in milliseconds, so that round must land on the following
  // calendar day.
  for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{86'400'000}}) {
    const SystemClock clock(offset, start);
    const std::int64_t a = clock.now_ms();
    const std::int64_t b = clock.now_ms();
    EXPECT_GE(a, start + offset);
    EXPECT_LT(a, start + offset + 3'600'000);
    EXPECT_GE(b, a);
    EXPECT_EQ(day_of(a), day_of(start) + offset / kDayMs);
  }
}

TEST(ServerFramer, SplitsOnSemicolonAndSkipsEmpty) {
  Framer f;
  EXPECT_EQ(feed_all(f, {"a|1;b|2;"}), (std::vector<std::string>{"a|1", "b|2"}));
  EXPECT_EQ(feed_all(f, {"a|1;;b|2;"}), (std::vector<std::string>{"a|1", "b|2"}));
  EXPECT_EQ(f.pending(), 0u);
}

TEST(ServerFramer, KeepsTheRemainderForTheNextRead) {
  Framer f;
  EXPECT_EQ(feed_all(f, {"a|1;b|"}), (std::vector<std::string>{"a|1"}));
  // "b|" is held back as 2 bytes; the next read, "2;c", completes it to "b|2" and leaves "c" for
  // the three reads after that.
  EXPECT_EQ(f.pending(), 2u);
  EXPECT_EQ(feed_all(f, {"2;c"}), (std::vector<std::string>{"b|2"}));
  EXPECT_EQ(feed_all(f, {"|", "3", ";"}), (std::vector<std::string>{"c|3"}));
}

TEST(ServerFramer, MultiByteCharacterSplitAcrossReads) {
  Framer f;
  const std::string msg = "lt_send|修仙|pw|1";
  // "lt_send|" takes 8 bytes, so the cut falls at 9, after the first of the character's three
  // bytes. The framer must join bytes without judging a read's text on its own.
  const auto cut = msg.find("修") + 1;  // inside the character
  EXPECT_EQ(feed_all(f, {msg.substr(0, cut), msg.substr(cut) + ";"}),
            (std::vector<std::string>{msg}));
}

// The limit covers bytes waiting for a ';' and is inclusive. 10 bytes fit in 16, but 10 more make
// 20 and are refused; 17 in a single read are refused too. Exactly 16 are kept, and the ';' that
// then arrives completes the message without counting against the limit.
TEST(ServerFramer, CapsTheRemainder) {
  Framer f(16);
  bool ok = true;
  feed_all(f, {"0123456789"}, &ok);
  EXPECT_TRUE(ok);
  feed_all(f, {"0123456789"}, &ok);
  EXPECT_FALSE(ok);
  Framer g(16);
  feed_all(g, {std::string(17, 'x')}, &ok);
  EXPECT_FALSE(ok);
  Framer h(16);
  EXPECT_EQ(feed_all(h, {std::string(16, 'x'), ";"}, &ok),
            (std::vector<std::string>{std::string(16, 'x')}));
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace xxs

namespace xxs {
namespace {

// Under logfmt a text can never forge a field or a line: quotes, backslashes and line breaks
// come out escaped inside the one msg field.
TEST(ServerLog, LogfmtLinesKeepEveryTextInsideItsField) {
  const struct {
    const char* text;
    const char* msg;
  } cases[] = {
      {"plain", R"(msg="plain")"},
      {R"(say "hi")", R"(msg="say \"hi\"")"},
      {"a\nlevel=error msg=forged", R"(msg="a\nlevel=error msg=forged")"},
      {R"(back\slash)", R"(msg="back\\slash")"},
  };
  // The format is global to the process, so it is set back to text below. The loop uses only
  // EXPECT checks, which do not return early, so a failed case cannot skip that.
  set_log_format(LogFormat::logfmt);
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    log_line(LogLevel::warn, c.text);
    const std::string line = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(c.text);
    // The "\n" right after the msg field shows that it is the last one and that nothing follows
    // its closing quote.
    EXPECT_NE(line.find(std::string("level=warn ") + c.msg + "\n"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
  }
  set_log_format(LogFormat::text);
  testing::internal::CaptureStderr();
  log_line(LogLevel::info, "plain");
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("Z info  plain\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace xxs

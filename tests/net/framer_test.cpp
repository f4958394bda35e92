#include "net/framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::string>;

Messages feed_all(net::Framer& f, std::initializer_list<std::string> reads) {
  Messages out;
  for (const auto& r : reads) f.feed(r, out);
  return out;
}

TEST(Framer, SingleReads) {
  struct Case {
    const char* read;
    Messages want;
  };
  const Case cases[] = {
      {"a|1;b|2;", {"a|1", "b|2"}},
      {"a|1;;b|2;", {"a|1", "b|2"}},
      {"a|1;b|2", {"a|1"}},  // b|2 waits for its ';'
      {";;;", {}},
      {"", {}},
      {"bushi;", {"bushi"}},
      {"chat|道友|你好;", {"chat|道友|你好"}},
  };
  for (const Case& c : cases) {
    net::Framer f;
    EXPECT_EQ(feed_all(f, {c.read}), c.want) << c.read;
  }
}

TEST(Framer, ReadEndingInSeparatorKeepsNothing) {
  net::Framer f;
  EXPECT_EQ(feed_all(f, {"a|1;b|2;"}), (Messages{"a|1", "b|2"}));
  EXPECT_EQ(f.pending(), 0u);
  EXPECT_EQ(feed_all(f, {"c|3;"}), (Messages{"c|3"}));
}

TEST(Framer, MessageSplitAtEveryBytePosition) {
  // Multibyte characters of two, three and four bytes, an empty piece and a typical mix.
  const std::string stream = "xiulian|12345|67|10;chat|名字|你好¢😀|12;;ss_b|1]2]30]0.5]0.25;bushi;";
  const Messages want = {"xiulian|12345|67|10", "chat|名字|你好¢😀|12", "ss_b|1]2]30]0.5]0.25",
                         "bushi"};
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    net::Framer f;
    EXPECT_EQ(feed_all(f, {stream.substr(0, cut), stream.substr(cut)}), want) << "cut " << cut;
  }
  for (std::size_t a = 0; a <= stream.size(); a += 3) {
    for (std::size_t b = a; b <= stream.size(); ++b) {
      net::Framer f;
      ASSERT_EQ(feed_all(f, {stream.substr(0, a), stream.substr(a, b - a), stream.substr(b)}), want)
          << "cuts " << a << ", " << b;
    }
  }
  net::Framer bytewise;
  Messages out;
  for (char c : stream) bytewise.feed(std::string_view(&c, 1), out);
  EXPECT_EQ(out, want);
}

TEST(Framer, LongReadsSplitLikeAPlainScan) {
  // Reads of a few hundred bytes cross the block-wise scan's boundaries at every offset:
  // separators first, last and back to back inside a block, and multibyte text across them.
  const char* pieces[] = {"a", ";", ";;", "xiulian|1|2", "道友", "|", "0123456789abcdef", "😀"};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 200; ++round) {
    std::string read;
    while (read.size() < 300) read += pieces[next() % 8];
    Messages want;
    std::string cur;
    for (char c : read) {
      if (c != ';') {
        cur += c;
      } else if (!cur.empty()) {
        want.push_back(cur);
        cur.clear();
      }
    }
    net::Framer f;
    ASSERT_EQ(feed_all(f, {read}), want) << read;
    EXPECT_EQ(f.pending(), cur.size());
  }
}

TEST(Framer, IllFormedUtf8BecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string read;
    std::string want;
  };
  const Case cases[] = {
      {"a\xFF;", "a" + fffd},
      {"a\xE4\xB8;", "a" + fffd},                        // truncated sequence: one U+FFFD
      {"\xC0\xAF|x;", fffd + fffd + "|x"},               // overlong form
      {"\xED\xA0\x80;", fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80;", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xE4\xB8"
       "a;",
       fffd + "a"},
      {"\x80\x80;", fffd + fffd},                       // stray continuation bytes
      {"ok|\xF0\x9F\x98\x80;", "ok|\xF0\x9F\x98\x80"},  // valid four-byte character
  };
  for (const Case& c : cases) {
    net::Framer f;
    EXPECT_EQ(feed_all(f, {c.read}), Messages{c.want}) << c.read;
  }
  // A bad message spoils neither its neighbours nor a later read.
  net::Framer f;
  EXPECT_EQ(feed_all(f, {"a|1;b\xFF;c|3;", "d|4;"}), (Messages{"a|1", "b" + fffd, "c|3", "d|4"}));
}

TEST(Framer, OverlongRemainderIsDroppedWithWarning) {
  net::Framer f;
  std::vector<std::string> warnings;
  f.on_warning = [&](std::string w) { warnings.push_back(std::move(w)); };
  Messages out;
  const std::string chunk(100 * 1024, 'x');
  f.feed("first|1;", out);
  for (std::size_t sent = 0; sent <= net::Framer::kMaxRemainder; sent += chunk.size()) {
    f.feed(chunk, out);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].find("xxx"), std::string::npos) << "content leaked into the warning";
  EXPECT_EQ(f.pending(), 0u);
  f.feed(chunk, out);  // still the same over-long message: skipped silently
  f.feed("tail|x;next|2;", out);
  f.feed("last|3;", out);
  EXPECT_EQ(out, (Messages{"first|1", "next|2", "last|3"}));
  EXPECT_EQ(warnings.size(), 1u);
}

TEST(Framer, OverlongMessageIsDroppedWhateverTheReadBoundaries) {
  // The last read completes a message just over the cap: dropped as if it had been kept.
  const std::string head(net::Framer::kMaxRemainder - 10, 'x');
  for (const std::string& last : {std::string(11, 'x') + ";ok|1;", std::string(";ok|1;")}) {
    net::Framer f;
    int warnings = 0;
    f.on_warning = [&](std::string) { ++warnings; };
    Messages out;
    f.feed(head, out);
    f.feed(last, out);
    const Messages want = last.size() > 6 ? Messages{"ok|1"} : Messages{head, "ok|1"};
    EXPECT_EQ(out.size(), want.size());
    EXPECT_TRUE(out == want);
    EXPECT_EQ(warnings, last.size() > 6 ? 1 : 0);
  }
  // One feed larger than the cap (never a socket read) obeys the same limit.
  net::Framer f;
  int warnings = 0;
  f.on_warning = [&](std::string) { ++warnings; };
  Messages out;
  f.feed(std::string(net::Framer::kMaxRemainder + 1, 'z') + ";ok|2;", out);
  EXPECT_TRUE(out == Messages{"ok|2"});
  EXPECT_EQ(warnings, 1);
}

TEST(Framer, RemainderOfExactlyTheCapIsKept) {
  net::Framer f;
  bool warned = false;
  f.on_warning = [&](std::string) { warned = true; };
  Messages out;
  const std::string big(net::Framer::kMaxRemainder, 'y');
  f.feed(big, out);
  f.feed(";", out);
  EXPECT_FALSE(warned);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), net::Framer::kMaxRemainder);
}

}  // namespace

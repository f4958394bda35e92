// Colour mark-up of texts shown to the player.
#include "engine/sdl/rich_text.h"

#include <gtest/gtest.h>

namespace {

using eng::Color;
using eng::sdl::parse_rich;

// Differs from the colours the tags set here, so text that falls back to the base can be told from
// tagged text.
constexpr Color kBase{0.1f, 0.2f, 0.3f, 1};

TEST(RichText, ColourTagsNestAndLinesBreak) {
  auto lines = parse_rich("获得<color=#FF0000>灵石<color=yellow>x10</color>!</color>\n完", kBase);
  ASSERT_EQ(lines.size(), 2u);
  // A run ends wherever the colour changes. The inner closing tag brings back the enclosing red,
  // not the base, so "!" is a run of its own.
  ASSERT_EQ(lines[0].size(), 4u);
  EXPECT_EQ(lines[0][0].text, "获得");
  EXPECT_EQ(lines[0][0].color, kBase);
  EXPECT_EQ(lines[0][1].text, "灵石");
  EXPECT_EQ(lines[0][1].color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(lines[0][2].color, (Color{1, 1, 0, 1}));
  EXPECT_EQ(lines[0][3].text, "!");
  EXPECT_EQ(lines[0][3].color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(lines[1][0].text, "完");
  EXPECT_EQ(lines[1][0].color, kBase);
}

TEST(RichText, ColourInsideASpanCarriesOverALineBreak) {
  auto lines = parse_rich("<color=#00FF0080>一\n二</color>三", kBase);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1][0].text, "二");
  // The last two of eight hex digits are the alpha: 80 is 128 of 255. Six digits leave it at 1.
  EXPECT_NEAR(lines[1][0].color.a, 128 / 255.f, 1e-6);
  EXPECT_EQ(lines[1][1].color, kBase);
}

TEST(RichText, UnknownOrBrokenTagsStayAsWrittenAndStyleTagsAreDropped) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A rejected opening tag stays as text, yet its closing tag is still dropped, as are closing
  // tags with nothing open.
  for (Case c : {Case{"a<b>b</b><i>c</i>", "abc"}, Case{"<size=40>大</size>", "大"},
                 Case{"1 < 2 > 0", "1 < 2 > 0"}, Case{"<color=#GG0000>x", "<color=#GG0000>x"},
                 Case{"<color=nocolour>x</color>", "<color=nocolour>x"},
                 Case{"x</color></color>y", "xy"}, Case{"<color=red", "<color=red"}}) {
    auto lines = parse_rich(c.in, kBase);
    std::string joined;
    for (auto& run : lines[0]) joined += run.text;
    EXPECT_EQ(joined, c.out) << c.in;
  }
  // With the last argument false, the mark-up is not read and the tags come out as text.
  auto literal = parse_rich("<color=red>x</color>", kBase, false);
  EXPECT_EQ(literal[0][0].text, "<color=red>x</color>");
}

TEST(RichText, ColourValues) {
  // Each pair of digits is divided by 255: 33 is 51, which gives 0.2.
  EXPECT_EQ(eng::sdl::parse_color_value("#336699"), (Color{0.2f, 0.4f, 0.6f, 1}));
  EXPECT_EQ(eng::sdl::parse_color_value("White"), (Color{1, 1, 1, 1}));
  EXPECT_EQ(eng::sdl::parse_color_value("\"red\""), (Color{1, 0, 0, 1}));
  // Five digits fit neither the six-digit nor the eight-digit form, so no colour comes back.
  EXPECT_FALSE(eng::sdl::parse_color_value("#12345"));
  EXPECT_FALSE(eng::sdl::parse_color_value(""));
}

}  // namespace

/*
 * Feeds chat messages to the client and checks the two places they appear, then sends lines from
 * the input box. An incoming message goes both to list_str_lt, the coloured log shared with
 * cultivation gains and drawn in text 28, and to list_str_lt2, the plain entries behind the
 * fifteen chat rows. The two have different limits and treat markup differently, so the tests
 * check them separately.
 */
#include <gtest/gtest.h>

#include "engine/markup.h"
#include "engine/sdl/rich_text.h"
#include "features/chat.h"
#include "support/social_test.h"

namespace {

class ChatTest : public support::SocialTest {
 protected:
  std::vector<eng::Object*>& rows() { return z().list_button_lt; }
  std::string chat(const std::string& name, const std::string& words, int level = 1) {
    return "chat|" + name + "|" + words + "|" + std::to_string(level);
  }
};

TEST_F(ChatTest, TheSendersLevelNamesTheRealmOfTheLogLineAndTheRow) {
  struct Case {
    int level;
    const char* realm;
  };
  // Levels 1 to 10 make up the first realm, so 10 is its peak and 11 the first step of the next;
  // 180 is the highest level that names a realm.
  for (const Case& c :
       {Case{1, "凡人一阶"}, Case{10, "凡人巅峰"}, Case{11, "出世一阶"}, Case{180, "仙主巅峰"}}) {
    g.handle(chat("甲", "你好", c.level));
    EXPECT_EQ(z().list_str_lt.back(), std::string("【") + c.realm +
                                          "】<color=#32632E>甲:</color><color=white>你好</color>\n")
        << c.level;
    EXPECT_EQ(z().list_str_lt2.back().tittle, std::string("【") + c.realm + "】 甲");
    EXPECT_EQ(child(rows()[14], 0), std::string("【") + c.realm + "】 甲");
    EXPECT_EQ(child(rows()[14], 1), "你好");
  }
}

TEST_F(ChatTest, TheSharedLogKeepsTheTenNewestLinesOfEitherKindNewestFirst) {
  for (int i = 1; i <= 11; ++i) {
    if (i % 2)
      g.handle(chat("甲", "第" + std::to_string(i) + "句"));
    else
      g.handle("xiulian|" + std::to_string(i) + "|1|0");
  }
  ASSERT_EQ(z().list_str_lt.size(), 10u);
  EXPECT_NE(z().list_str_lt.front().find("修为提升:1"), std::string::npos);  // line 2
  const std::string& log = g.text(28).text;
  EXPECT_EQ(log.rfind(z().list_str_lt.back(), 0), 0u);
  EXPECT_NE(log.find("第11句"), std::string::npos);
  // This cannot match 第11句 by accident, because there a second 1 stands between 第1 and 句.
  EXPECT_EQ(log.find("第1句"), std::string::npos);
}

TEST_F(ChatTest, RowsFillFromTheBottomAndTheSixteenthPushesTheFirstOut) {
  ASSERT_EQ(rows().size(), 15u);
  // The entries are padded with empty ones from the start, which lets the first message appear in
  // the bottom row, index 14.
  ASSERT_EQ(z().list_str_lt2.size(), 15u);
  g.handle(chat("甲", "1"));
  for (size_t r = 0; r < 15; ++r) EXPECT_EQ(alpha(rows()[r]), r == 14 ? 1 : 0) << r;
  for (int i = 2; i <= 16; ++i) g.handle(chat("甲", std::to_string(i)));
  ASSERT_EQ(z().list_str_lt2.size(), 15u);
  for (size_t r = 0; r < 15; ++r) {
    EXPECT_EQ(alpha(rows()[r]), 1) << r;
    EXPECT_EQ(child(rows()[r], 1), std::to_string(r + 2)) << r;
  }
  // An empty name still shows its row: the heading holds the brackets.
  g.handle(chat("", "无名"));
  EXPECT_EQ(child(rows()[14], 0), "【凡人一阶】 ");
  EXPECT_EQ(alpha(rows()[14]), 1);
}

TEST_F(ChatTest, MarkupInAnotherPlayersNameOrWordsIsShownLiterally) {
  g.handle(chat("<color=red>王", "<color=#FF0000>红字</color>尾</color>"));
  const std::string& log = g.text(28).text;
  const auto lines = eng::sdl::parse_rich(log, eng::Color{0, 0, 0, 1});
  std::string shown;
  for (const auto& run : lines[0]) {
    shown += run.text;
    // Nothing the player wrote takes a colour of its own: only the log's two colours appear.
    const bool known = run.color == eng::Color{1, 1, 1, 1} || run.color == eng::Color{0, 0, 0, 1} ||
                       run.color == *eng::sdl::parse_color_value("#32632E");
    EXPECT_TRUE(known) << run.text;
  }
  // The parser consumes the log's own tags, while those the player typed come through as
  // characters.
  EXPECT_EQ(shown, "【凡人一阶】<color=red>王:<color=#FF0000>红字</color>尾</color>");
  // The rows are plain text with the words as sent.
  EXPECT_EQ(child(rows()[14], 0), "【凡人一阶】 <color=red>王");
  EXPECT_EQ(child(rows()[14], 1), "<color=#FF0000>红字</color>尾</color>");
  // The escape also survives its own tag typed by a player.
  const auto lt = eng::sdl::parse_rich(eng::escape_markup("a<lt>b"), eng::Color{});
  EXPECT_EQ(lt[0][0].text, "a<lt>b");
}

// Whatever reaches the client, nothing another player wrote may reverse or hide text on screen.
TEST_F(ChatTest, InvisibleCharactersInAnotherPlayersNameOrWordsAreNotShown) {
  struct Case {
    const char* name;
    const char* words;
    const char* shown_name;
    const char* shown_words;
  };
  const Case cases[] = {
      {"王\u202E五", "abc\u202Edef", "王五", "abcdef"},
      {"\u2066王\u2069", "\u200B你\u200D好\uFEFF", "王", "你好"},
      {"王", "a\u00ADb\u2060c\U000E0041", "王", "abc"},
  };
  for (const Case& c : cases) {
    g.handle(chat(c.name, c.words));
    EXPECT_EQ(child(rows()[14], 0), std::string("【凡人一阶】 ") + c.shown_name) << c.words;
    EXPECT_EQ(child(rows()[14], 1), c.shown_words) << c.words;
    EXPECT_EQ(z().list_str_lt.back(), std::string("【凡人一阶】<color=#32632E>") + c.shown_name +
                                          ":</color><color=white>" + c.shown_words + "</color>\n");
  }
}

TEST_F(ChatTest, BadChatMessagesAddNothing) {
  struct Case {
    const char* text;
    bool error_panel;  // a missing field or a non-number; else a level naming no realm
  };
  // The numbers 0, 181 and -5 lie outside levels 1 to 180 and give one warning each; x and the
  // missing level raise the error panel with no warning.
  for (const Case& c :
       {Case{"chat|甲|你好|0", false}, Case{"chat|甲|你好|181", false},
        Case{"chat|甲|你好|-5", false}, Case{"chat|甲|你好|x", true}, Case{"chat|甲|你好", true}}) {
    clear_error();
    warnings.clear();
    g.handle(c.text);
    EXPECT_TRUE(z().list_str_lt.empty()) << c.text;
    EXPECT_EQ(z().list_str_lt2.back().tittle, "") << c.text;
    EXPECT_EQ(error_shown(), c.error_panel) << c.text;
    EXPECT_EQ(warnings.size(), c.error_panel ? 0u : 1u) << c.text;
  }
}

TEST_F(ChatTest, SendingStripsSeparatorsRefusesEmptyLinesAndCapsAtTheLimit) {
  eng::InputField& in = *g.scene->slots.get("input", 0)->get<eng::InputField>();
  // The test sets the text directly, so the limit has to hold on sending: seven characters become
  // five, counted as characters and not as UTF-8 bytes.
  in.character_limit = 5;
  eng::Object& rows_box = *g.scene->slots.get("container", 5);
  const eng::Vec3 rest = rows_box.position;
  struct Case {
    const char* typed;
    const char* sent;  // nullptr: refused with the notice
  };
  // Since | separates message fields, it is stripped along with ; before the empty check. So |;|
  // becomes empty and is refused, while two spaces count as text and are sent.
  for (const Case& c : {Case{"", nullptr}, Case{"|;|", nullptr}, Case{"  ", "  "},
                        Case{"a|b;c", "abc"}, Case{"一二三四五六七", "一二三四五"}}) {
    in.text = c.typed;
    rows_box.position = {0, -300, 0};  // scrolled away
    tap(*g.scene->slots.get("button", 50));
    // Refused lines bring the rows back to rest too.
    EXPECT_EQ(rows_box.position, rest) << c.typed;
    if (c.sent) {
      EXPECT_TRUE(got(std::string("lt_send|") + c.sent + "|tok|42")) << c.typed;
      EXPECT_EQ(in.text, "");
    } else {
      EXPECT_EQ(last_notice(), "聊天框不能为空!") << c.typed;
      EXPECT_EQ(in.text, c.typed);
    }
  }
  // Two of the five cases are refused, so exactly three requests may have left; a line sent along
  // with its refusal notice would raise the count.
  size_t lines = 0;
  for (const std::string& m : g.peer.received()) lines += m.rfind("lt_send|", 0) == 0;
  EXPECT_EQ(lines, 3u);
}

}  // namespace

/*
 * Drives the companion screens by server messages and taps: the tabs of tiles, the details panel,
 * and the exchanges that follow an action. xianlv_int holds the companion whose details are open,
 * and it names the speaker when no request is waiting for its reply. When requests are waiting,
 * each reply belongs to the companion its request named, in the order sent. Tiles are rebuilt for
 * each valid list, and the old ones disappear only at the end of a step, hence the g.step() calls
 * before counting.
 */
#include <gtest/gtest.h>

#include <set>

#include "data/formulas.h"
#include "features/companion.h"
#include "support/social_test.h"

namespace {

// Readers for the parts of a tile and a tab that the handlers recolour. The indices follow the
// scene's child order: a tile has its name at 0 and its shade at 2.
class CompanionTest : public support::SocialTest {
 protected:
  std::vector<eng::Object*>& tiles() { return z().list_Image_daolv; }
  eng::Color shade(size_t k) { return eng::child_image(tiles()[k], 2)->color; }
  eng::Color caption(size_t tab) { return eng::child_text(&z().button2(72 + tab), 0)->color; }
  // Looks the name up in the catalogue by number, so the expectations follow the data and not a
  // copied text.
  std::string name(int c) { return globle::xianlv_gouzao_sz[static_cast<size_t>(c)].name; }
  // The player's half of an exchange under the default name. It does not fit a test that sets
  // globle::username.
  std::string player() { return "<color=blue>道友:</color><color=black>**,**********.</color>\n"; }
};

// Translucent black, alpha 100 of 255, laid over a companion the player has not met; kClear is the
// same overlay made invisible.
constexpr eng::Color kShade{0, 0, 0, 0.39215687f};
constexpr eng::Color kClear{0, 0, 0, 0};
constexpr eng::Color kWhite{1, 1, 1, 1};
constexpr eng::Color kGrey{0.48235294f, 0.48235294f, 0.48235294f, 1};

TEST_F(CompanionTest, TabsRebuildTheTilesShadingStrangersOfTheFirstTab) {
  const size_t all = globle::xianlv_gouzao_sz.size();
  ASSERT_EQ(all, 10u);
  g.handle("daolv_get0");
  g.step();  // destroyed tiles go at the end of a step
  ASSERT_EQ(tiles().size(), all);
  // The first tab lists the whole catalogue, and a message without numbers means none is known, so
  // all ten tiles are shaded.
  for (size_t k = 0; k < all; ++k) EXPECT_EQ(shade(k), kShade) << k;
  EXPECT_EQ(caption(0), kWhite);
  EXPECT_EQ(caption(1), kGrey);
  g.handle("daolv_get0|3");
  // The number is a catalogue index counted from 0, so only the fourth tile loses its shade.
  EXPECT_EQ(shade(3), kClear);
  EXPECT_EQ(shade(2), kShade);
  g.handle("daolv_get1|4|4|2");
  g.step();
  ASSERT_EQ(tiles().size(), 3u);
  // The other tabs show just the numbers sent, in that order and with duplicates kept: 4, 4, 2
  // makes three tiles, the last being companion 2.
  EXPECT_EQ(z().list_xianlv_qinmi, (std::vector<int32_t>{4, 4, 2}));
  EXPECT_EQ(child(tiles()[2], 0), name(2));
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(shade(k), kClear);
  EXPECT_EQ(caption(1), kWhite);
  EXPECT_EQ(caption(0), kGrey);
  // The tiles were replaced; the template among them stays and still makes tiles.
  EXPECT_EQ(g.scene->slots.get("container", 18)->child_count(), 4u);
  g.handle("daolv_get1|1");
  g.step();
  ASSERT_EQ(tiles().size(), 1u);
  EXPECT_EQ(child(tiles()[0], 0), name(1));
  g.handle("daolv_get1|4|4|2");
  g.step();
  // A number outside the catalogue drops the list with a warning; the tiles stay.
  g.handle("daolv_get2|1|10");
  // The catalogue ends at 9. The 1 before the bad 10 is valid, yet it is not taken either.
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(tiles().size(), 3u);
  EXPECT_TRUE(z().list_xianlv_shuangfei.empty());
  // A tile opens its companion's details.
  eng::first_child_button(tiles()[0])->click();
  // The first tile stands for companion 4, so the click must use the number behind the tile and
  // not its position.
  EXPECT_EQ(z().xianlv_int, 4);
  EXPECT_TRUE(got("daolv_xq|4|tok|42"));
}

TEST_F(CompanionTest, DetailsShowTheBarOnlyWithIntimacy) {
  // The reply does not say whom it describes; the name comes from this field, so it is set by hand
  // here.
  z().xianlv_int = 1;
  g.handle("daolv_xq|0|1|0|0");
  EXPECT_EQ(alpha(&z().button2(71)), 1);
  EXPECT_EQ(g.text(70).text, name(1));
  EXPECT_EQ(g.text(72).text, "亲密度:0");
  EXPECT_EQ(alpha(z().image(42).object()), 0);
  EXPECT_EQ(alpha(z().image(43).object()), 0);
  g.handle("daolv_xq|5|1|10|1");
  EXPECT_EQ(alpha(z().image(42).object()), 1);
  EXPECT_EQ(child(z().image(42).object(), 0), "凡人一阶 10/" + std::to_string(data::need_jy(1)));
  // The fill is experience over the amount the level needs, the same two numbers the caption
  // shows.
  EXPECT_FLOAT_EQ(g.image(42).fill(), 10.0f / static_cast<float>(data::need_jy(1)));
  EXPECT_EQ(alpha(z().image(43).object()), 1);
  g.handle("daolv_xq|5|0|10|1");  // a level that names no realm stops at the bar
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(CompanionTest, ResultCodesBecomeExchanges) {
  // No request is sent in this test, so the replies are attributed to the companion chosen here.
  z().xianlv_int = 2;
  const std::string n = name(2);
  struct Case {
    const char* message;
    std::string exchange;
  };
  // The same code can read differently per action, so each pair has its own text. A code without a
  // meaning, such as 7, empties the text instead of leaving the last exchange on show.
  const std::vector<Case> cases = {
      {"jiaotan|-1", player() + "<color=blue>" + n +
                         ":</color><color=black>抱歉,你我素不相识,话无可聊.</color>\n"},
      {"songli|-1", player() + "<color=blue>" + n +
                        ":</color><color=black>你我素不相识,今日你送我如此大礼," + n +
                        "万万不敢接受</color>\n"},
      {"songli|0", player() + "<color=blue>" + n +
                       ":</color><color=black>今年过节不收礼啊,收礼只收灵石啊....</color>\n"
                       "<color=yellow>不够2000灵石,送礼失败</color>"},
      {"duxiu|1", player() + "<color=blue>" + n +
                      ":</color><color=black>今天收获的修为已经达到我的上限了.</color>\n"},
      {"paiyoujienan|0", player() + "<color=blue>" + n +
                             ":</color><color=black>今天没有烦心事啦,多谢关心.</color>\n"},
      {"shuangxiu|-1", player() + "<color=blue>" + n +
                           ":</color><color=black>身无彩凤双飞翼,心有灵犀一点通,你我还未到达此关系,"
                           "请回.</color>\n<color=yellow>亲密度达到100才能双修.</color>"},
      {"jiaotan|7", ""},
  };
  for (const Case& c : cases) {
    g.handle(c.message);
    EXPECT_EQ(g.text(71).text, c.exchange) << c.message;
    EXPECT_EQ(alpha(z().image(43).object()), 0) << c.message;
  }
  // On success the second field is the new intimacy total, here 60. The spoken line is drawn at
  // random, so only the fixed start and end of the exchange are compared.
  g.handle("jiaotan|1|60");
  EXPECT_EQ(g.text(72).text, "亲密度:60");
  const std::string& talk = g.text(71).text;
  EXPECT_EQ(talk.rfind(player() + "<color=blue>" + n + ":</color><color=black>", 0), 0u);
  const std::string y = "</color>\n<color=yellow>亲密度+10</color>";
  // Guards the subtraction below: the sizes are unsigned, and a shorter text would wrap round and
  // make substr throw.
  ASSERT_GT(talk.size(), y.size());
  EXPECT_EQ(talk.substr(talk.size() - y.size()), y);
  g.handle("paiyoujienan|1|3");
  EXPECT_NE(g.text(71).text.find("<color=yellow>" + n + "赠你玄冰石:3颗</color>"),
            std::string::npos);
  // After the code come intimacy 70, level 1 and experience 10, so this reply refreshes the bar as
  // well as the total.
  g.handle("duxiu|2|70|1|10");
  EXPECT_EQ(g.text(72).text, "亲密度:70");
  EXPECT_EQ(child(z().image(42).object(), 0), "凡人一阶 10/" + std::to_string(data::need_jy(1)));
  g.handle("shuangxiu|1");
  EXPECT_EQ(g.text(71).text, "");
  EXPECT_EQ(alpha(z().image(43).object()), 1);
}

TEST_F(CompanionTest, MarkupInThePlayersNameIsEscapedAndEveryReplyLineCanBeDrawn) {
  globle::username = "<color=red>我";
  z().xianlv_int = 0;
  g.handle("jiaotan|0");
  // Only the opening bracket is replaced, which is enough to stop the name from starting a tag.
  EXPECT_EQ(g.text(71).text.rfind("<color=blue><lt>color=red>我:</color>", 0), 0u);
  std::mt19937 rng(7);
  std::set<size_t> drawn;
  // The fixed seed makes the run repeatable, and 600 draws over twelve lines give about fifty
  // each, so a line that never turns up is out of reach of the draw.
  for (int i = 0; i < 600; ++i) drawn.insert(companion::reply_line(rng));
  EXPECT_EQ(drawn.size(), globle::nvzi_lt.size());
  EXPECT_EQ(*drawn.rbegin(), 11u);  // the twelfth line too
}

TEST_F(CompanionTest, AReplyIsDrawnForTheCompanionItsRequestNamed) {
  // Two talks are sent before any reply arrives, to companion 1 and then to 5, so the screen has
  // already moved on when the first answer comes.
  z().xianlv_int = 1;
  tap(z().button2(75));  // talk to companion 1
  z().xianlv_int = 5;    // another tile is opened before the reply
  tap(z().button2(75));
  g.handle("jiaotan|-1");
  EXPECT_NE(g.text(71).text.find("<color=blue>" + name(1) + ":"), std::string::npos);
  g.handle("jiaotan|-1");
  EXPECT_NE(g.text(71).text.find("<color=blue>" + name(5) + ":"), std::string::npos);
  // Attributing a reply to an earlier companion must not change which details are open.
  EXPECT_EQ(z().xianlv_int, 5);
}

}  // namespace

/*
 * Plays the boss rooms and the arena against a scripted server: server lines go in through
 * g.handle, taps send requests that got() looks for, and the checks read the controller's fields,
 * texts and sprites. The two sliders and the server both set mojieBoss_level, and the label's
 * colour tells which did so last: white for a choice made here, green for a level the server has
 * confirmed. A message is checked whole before it takes effect, so a rejected one leaves level,
 * members and rows as they stood. Later checks in a test often rely on the state earlier messages
 * left, so the order of the calls matters.
 */
#include "features/boss_arena.h"

#include <gtest/gtest.h>

#include "support/social_test.h"

namespace {

// The base fixture supplies the scene and peer; this one adds the child objects the room handlers
// write into and short readers for what they wrote.
class BossArenaTest : public support::SocialTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the slots used below are taken from g.scene.
    SocialTest::SetUp();
    // The room row: number, owner, and a join button; the member slots carry a name.
    eng::Object* row = g.scene->slots.get("image", 32);
    // Child order is part of the contract: the tests read the number at index 0 and the owner at
    // index 1, and find the join button as the row's first child button.
    row->create_child("number")->add<eng::Text>();
    row->create_child("owner")->add<eng::Text>();
    eng::Object* join = row->create_child("join");
    join->add<eng::Image>();
    join->add<eng::Button>();
    for (size_t n : {33, 34})
      g.scene->slots.get("image", n)->create_child("name")->add<eng::Text>();
  }
  // A reference to the controller's own list, so each call sees the rows as the latest message
  // left them.
  std::vector<eng::Object*>& rooms() { return z().list_Image_mjrooms; }
  std::string member(size_t n) { return child(z().image(n).object(), 0); }
  std::string portrait(size_t n) { return z().image(n).sprite; }
  std::string level_text() { return z().text(63).text; }
  // Exact green the label takes once the server has confirmed a level; moving a slider turns it
  // white again.
  bool level_confirmed() {
    return z().text(63).color == eng::Color{13 / 255.0f, 245 / 255.0f, 43 / 255.0f, 1};
  }
  float view(size_t n) { return alpha(z().image(n).object()); }
};

TEST_F(BossArenaTest, TheSlidersPickTensAndUnitsInWhiteAndFightSendsThatLevel) {
  struct Case {
    float tens, units;
    int32_t level;
  };
  // Each slider covers 0 to 1 and yields a digit from 0 to 9, with part steps dropped: 0.5 gives 4
  // and 0.1 gives 0. So tens 0.5 with units 1 makes 49, and tens 0.1 with units 0.5 makes 4.
  for (const Case& c :
       {Case{1, 1, 99}, Case{0.5f, 1, 49}, Case{1, 0, 90}, Case{0, 0, 0}, Case{0.1f, 0.5f, 4}}) {
    z().scrollbar(5).set_value(c.tens);
    z().scrollbar(6).set_value(c.units);
    EXPECT_EQ(z().mojieBoss_level, c.level) << c.tens << " " << c.units;
    EXPECT_EQ(level_text(), "魔界Boss Lv" + std::to_string(c.level));
    EXPECT_EQ(z().text(63).color, (eng::Color{1, 1, 1, 1}));
  }
  // The last case left the level at 4, which is why both requests below carry 4. Reordering the
  // cases would change these expectations.
  tap(z().button2(45));
  EXPECT_TRUE(got("mojiebat|4|tok|42"));
  tap(z().button2(46));
  EXPECT_TRUE(got("send_mjlevel|4|tok|42"));
  g.handle("send_mjlevel|4");
  EXPECT_TRUE(level_confirmed());
  EXPECT_EQ(last_notice(), "设置成功");
  EXPECT_EQ(z().mojieBoss_level, 4);
}

TEST_F(BossArenaTest, TheServersLevelIsShownOnBothSlidersAndIsTheLevelSent) {
  // The levels cover both ends, equal and unequal digits, and a zero in either place. Each must
  // survive the trip from digit to slider position and back: 37 has to read as 3 and 7, not slip
  // to a neighbouring digit through float rounding.
  for (int32_t level : {0, 7, 37, 49, 90, 99}) {
    g.handle("mojieBoss_get_y|" + std::to_string(level) + "|甲[3|乙[5");
    EXPECT_EQ(z().mojieBoss_level, level);
    EXPECT_EQ(level_text(), "魔界Boss Lv" + std::to_string(level));
    EXPECT_TRUE(level_confirmed()) << "setting the sliders ran their handlers";
    EXPECT_EQ(boss_arena::slider_digit(z().scrollbar(5).value()), level / 10);
    EXPECT_EQ(boss_arena::slider_digit(z().scrollbar(6).value()), level % 10);
    tap(z().button2(45));
    EXPECT_TRUE(got("mojiebat|" + std::to_string(level) + "|tok|42"));
  }
}

TEST_F(BossArenaTest, ARoomViewFillsTheMembersItHasAndMarksTheSecondSlotEmpty) {
  g.handle("mojieBoss_get_y|5|甲[3|乙[5");
  // Image 30 holds the room list and image 31 the single room; a room message shows the second and
  // hides the first.
  EXPECT_EQ(view(30), 0);
  EXPECT_EQ(view(31), 1);
  EXPECT_EQ(member(33), "甲");
  // The number after the bracket picks the portrait, padded to two digits: 3 becomes juese03.
  EXPECT_EQ(portrait(33), "juese03");
  EXPECT_EQ(member(34), "乙");
  EXPECT_EQ(portrait(34), "juese05");
  // Level 37 and nobody: the level and the empty mark, slot 33 as it was.
  g.handle("mojieBoss_get_y|37");
  EXPECT_EQ(z().mojieBoss_level, 37);
  EXPECT_EQ(level_text(), "魔界Boss Lv37");
  EXPECT_EQ(member(34), "空");
  EXPECT_EQ(portrait(34), "hei+");
  EXPECT_EQ(member(33), "甲");
  EXPECT_EQ(portrait(33), "juese03");
  // A third member has no slot: only 33 and 34 are written, with a warning.
  const std::string image35 = portrait(35);
  g.handle("mojieBoss_get_y|1|甲[1|乙[2|丙[4");
  EXPECT_EQ(member(33), "甲");
  EXPECT_EQ(member(34), "乙");
  EXPECT_EQ(portrait(35), image35);
  EXPECT_FALSE(warnings.empty());
  EXPECT_FALSE(error_shown());
  // A name is drawn as written.
  g.handle("mojieBoss_get_y|1|<color=red>甲[1");
  // With rich text off, a tag inside a player's name is drawn as characters and cannot colour the
  // label.
  EXPECT_FALSE(eng::child_text(z().image(33).object(), 0)->rich);
}

TEST_F(BossArenaTest, BadRoomViewsAndLevelsChangeNothing) {
  // A known good state, level 12 with a member in slot 33, against which each rejected message is
  // compared.
  g.handle("mojieBoss_get_y|12|甲[3|乙[5");
  struct Case {
    const char* message;
    bool error;  // a missing field or a non-number; otherwise a range warning
  };
  // The allowed range is 0 to 99, so 100 and -1 only warn. Where the level 3 is fine but the
  // member entry is broken, the level must not be taken either.
  for (const Case& c : {Case{"mojieBoss_get_y|100|丙[1", false}, Case{"mojieBoss_get_y|-1", false},
                        Case{"mojieBoss_get_y|x", true}, Case{"mojieBoss_get_y|3|丙", true},
                        Case{"mojieBoss_get_y|3|丙[x", true}, Case{"send_mjlevel|100", false},
                        Case{"send_mjlevel", true}}) {
    // Both records are emptied per case, so an earlier case's warning or error cannot satisfy this
    // one.
    warnings.clear();
    clear_error();
    g.handle(c.message);
    EXPECT_EQ(error_shown(), c.error) << c.message;
    EXPECT_EQ(!warnings.empty(), !c.error) << c.message;
    EXPECT_EQ(z().mojieBoss_level, 12) << c.message;
    EXPECT_EQ(level_text(), "魔界Boss Lv12") << c.message;
    EXPECT_EQ(member(33), "甲") << c.message;
  }
}

TEST_F(BossArenaTest, TheRoomListNumbersItsRowsAndARowJoinsItsRoom) {
  tap(z().button2(41));
  EXPECT_EQ(alpha(&z().button2(42)), 1);
  EXPECT_TRUE(got("mojieBoss_get||tok|42"));
  // Puts the single room on show first, so the list message that follows has to switch the views
  // back.
  g.handle("mojieBoss_get_y|3|甲[1");
  g.handle("mojieBoss_get_n|甲[11|乙[27");
  EXPECT_EQ(view(30), 1);
  EXPECT_EQ(view(31), 0);
  ASSERT_EQ(rooms().size(), 2u);
  EXPECT_EQ(child(rooms()[0], 0), "1");
  EXPECT_EQ(child(rooms()[0], 1), "甲的房间");
  EXPECT_EQ(child(rooms()[1], 0), "2");
  EXPECT_EQ(child(rooms()[1], 1), "乙的房间");
  EXPECT_FALSE(eng::child_text(rooms()[1], 1)->rich);
  // The second row is numbered 2 but its room is 27; joining must send the room's identifier, not
  // the row's position.
  eng::first_child_button(rooms()[1])->click();
  EXPECT_TRUE(got("jinru_mjroom|27|tok|42"));
  // A new list replaces the rows; the template stays.
  g.handle("mojieBoss_get_n|丙[5");
  // Destroyed rows leave their container only at the end of a step, so the children are counted
  // after one.
  g.step(1);
  ASSERT_EQ(rooms().size(), 1u);
  EXPECT_EQ(child(rooms()[0], 1), "丙的房间");
  EXPECT_EQ(z().container(14).children().size(), 1u);
  // A list with no entries is valid and means there are no rooms, so the rows are cleared.
  g.handle("mojieBoss_get_n");
  EXPECT_TRUE(rooms().empty());
  for (const auto& [button, request] :
       {std::pair{43, "mojie_cjroom||tok|42"}, std::pair{44, "tuichu_cjroom||tok|42"}}) {
    tap(z().button2(static_cast<size_t>(button)));
    EXPECT_TRUE(got(request));
  }
  tap(z().button2(42));
  EXPECT_EQ(alpha(&z().button2(42)), 0);
}

TEST_F(BossArenaTest, RoomListsOutOfRangeOrMalformed) {
  // More rooms than rows: the first twenty, with a warning.
  std::string many = "mojieBoss_get_n";
  // Builds entries 主1[1 to 主25[25, five more than the list shows.
  for (int i = 1; i <= 25; ++i) many += "|主" + std::to_string(i) + "[" + std::to_string(i);
  g.handle(many);
  EXPECT_EQ(rooms().size(), 20u);
  EXPECT_EQ(child(rooms()[19], 0), "20");
  EXPECT_FALSE(warnings.empty());
  EXPECT_FALSE(error_shown());
  // A room without its identifier, or with one that is no number, drops the whole list.
  for (const char* bad : {"mojieBoss_get_n|甲[1|乙", "mojieBoss_get_n|甲[1|乙[x"}) {
    clear_error();
    g.handle(bad);
    EXPECT_TRUE(error_shown()) << bad;
    // The first entry of both messages is well formed, so a count other than the earlier twenty
    // would mean the list was applied in part.
    EXPECT_EQ(rooms().size(), 20u) << bad;
  }
}

TEST_F(BossArenaTest, TheArenaShowsBattlesLeftAndMatches) {
  tap(z().button2(14));
  EXPECT_EQ(alpha(&z().button2(15)), 1);
  EXPECT_TRUE(got("jjc_get||tok|42"));
  g.handle("jjc_get|4");
  EXPECT_EQ(z().text(61).text, "剩余战斗次数:4");
  g.handle("jjc_get|<color=red>9");
  EXPECT_TRUE(error_shown()) << "a count that is no number";
  // The count is parsed before the label is written, so the 4 from the last good message remains.
  EXPECT_EQ(z().text(61).text, "剩余战斗次数:4");
  tap(z().button2(16));
  EXPECT_TRUE(got("pipei_battle||tok|42"));
  g.handle("ss_a2|jjcbat");
  EXPECT_EQ(alpha(&z().button2(15)), 0) << "the arena battle closes the panel";
}

}  // namespace

/*
 * Plays the adventure screen through taps and server messages, then checks panel visibility, slot
 * texts and outgoing requests. Tapping party slot 65 or 66 opens an ally list, taken from
 * list_paihang or asked for with qiuyuan_ph. Choosing a row fills the slot, and button2(4) sends
 * mijing_chushi with the ally's number and position. Rankings and candidates share list_paihang,
 * so some tests let one meet the other.
 */
#include <gtest/gtest.h>

#include "data/globle.h"
#include "features/adventure.h"
#include "support/social_test.h"
#include "core/panels.h"

namespace {

class AdventureTest : public support::SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    // The ally row template: the name, then a choose button with its label.
    eng::Object* row = z().image(38).object();
    // Row texts are read back by position, 0 for the name and 1 for the button's label, so the
    // name has to be created first.
    row->create_child("name")->add<eng::Text>();
    eng::Object* choose = row->create_child("choose");
    choose->add<eng::Image>();
    choose->add<eng::Button>();
    choose->create_child("label")->add<eng::Text>();
  }
  std::string slot(size_t n) { return child(&z().button2(n), 0); }
  void choose_row(size_t k) { eng::first_child_button(z().list_Image_qiuyuan.at(k))->click(); }
  // Opens the ally list from party slot `n` with three candidates, the player first.
  void candidates_from(size_t n) {
    tap(z().button2(n));
    ASSERT_TRUE(got("qiuyuan_ph||tok|42"));
    // Entries are split by | and fields by [: name, level, number. The first entry carries 42, the
    // player's own number, as at the end of the request above.
    g.handle("qiuyuan_ph|道友[1[42|甲[11[500|乙[3[9");
  }
};

TEST_F(AdventureTest, AFirstVisitShowsThePlayerAndAskForHelpAndChallengesAlone) {
  tap(z().button2(1));
  EXPECT_EQ(alpha(&z().button2(2)), 1);
  EXPECT_TRUE(got("getmijing||tok|42"));
  EXPECT_EQ(slot(65), "道友");
  EXPECT_EQ(slot(66), "点击求援");
  g.handle("getmijing|7");
  EXPECT_EQ(g.text(48).text, "秘境 7 层");
  tap(z().button2(4));
  EXPECT_EQ(alpha(&z().button2(2)), 0);
  EXPECT_TRUE(got("mijing_chushi|-1|0|tok|42"));
  g.handle("getmijing|x");
  EXPECT_TRUE(error_shown());
  EXPECT_EQ(g.text(48).text, "秘境 7 层");
}

TEST_F(AdventureTest, TheAllyGoesIntoTheSlotTappedAndTheRequestNamesIt) {
  // The request's second field is the ally's position: 1 when the ally stands in slot 65, 0 in
  // slot 66. 道友 takes the other slot.
  struct Case {
    size_t slot_tapped;
    const char* first;
    const char* second;
    const char* request;
  };
  for (const Case& c : {Case{66, "道友", "甲", "mijing_chushi|500|0|tok|42"},
                        Case{65, "甲", "道友", "mijing_chushi|500|1|tok|42"}}) {
    SCOPED_TRACE(c.slot_tapped);
    // A filled list is used as it is, so without this the second pass would not ask for candidates
    // again.
    z().list_paihang.clear();
    candidates_from(c.slot_tapped);
    ASSERT_EQ(z().list_Image_qiuyuan.size(), 3u);
    EXPECT_EQ(alpha(&z().button2(67)), 1);
    EXPECT_EQ(child(z().list_Image_qiuyuan[1], 0), "甲 出世一阶");
    EXPECT_EQ(child(z().list_Image_qiuyuan[1], 1), "选择");
    choose_row(1);
    EXPECT_EQ(alpha(&z().button2(67)), 0);
    EXPECT_EQ(slot(65), c.first);
    EXPECT_EQ(slot(66), c.second);
    tap(z().button2(4));
    EXPECT_TRUE(got(c.request));
  }
}

TEST_F(AdventureTest, ChoosingOneselfIsRefusedAndChangesNothing) {
  candidates_from(66);
  choose_row(0);
  EXPECT_EQ(last_notice(), "不能选择自己啊!");
  EXPECT_EQ(z().yuanzhu_int, -1);
  EXPECT_EQ(alpha(&z().button2(67)), 1) << "the list stays open";
  EXPECT_EQ(slot(66), "");
  tap(z().button2(4));
  EXPECT_TRUE(got("mijing_chushi|-1|0|tok|42"));
}

TEST_F(AdventureTest, ARankingThatReplacesTheCandidatesKeepsTheChosenAlly) {
  candidates_from(65);
  choose_row(2);  // 乙, sz 9
  // A ranking opened later replaces list_paihang: the chosen row is now out of range.
  g.handle("paihang|丙[5[77");
  // The chosen ally must not depend on this list any more: row 2 is gone, yet the name 乙 and
  // number 9 still have to appear below.
  ASSERT_EQ(z().list_paihang.size(), 1u);
  tap(z().button2(1));  // the slots are drawn again
  EXPECT_EQ(slot(65), "乙");
  tap(z().button2(4));
  EXPECT_TRUE(got("mijing_chushi|9|1|tok|42"));
  // The automatic next floor names the same ally.
  g.peer.wait_for_message(1);
  // Counted before the flag is set, so the wait below needs one message more than the tap
  // produced.
  const size_t before = g.peer.received().size();
  globle::jjc_zd = true;
  g.step();
  EXPECT_FALSE(globle::jjc_zd);
  g.step(2);
  ASSERT_TRUE(g.peer.wait_for_message(before + 1)) << "no automatic request";
  size_t sent_again = 0;
  for (const std::string& m : g.peer.received())
    if (m == "mijing_chushi|9|1|tok|42") ++sent_again;
  EXPECT_EQ(sent_again, 2u);
  EXPECT_FALSE(error_shown());
}

TEST_F(AdventureTest, ARankingAtHandServesAsTheCandidatesWithoutAsking) {
  g.handle("paihang|甲[11[500|乙[3[9");
  tap(z().button2(66));
  EXPECT_FALSE(was_sent("qiuyuan_ph"));
  ASSERT_EQ(z().list_Image_qiuyuan.size(), 2u);
  EXPECT_EQ(alpha(&z().button2(67)), 1);
  // Drawn again, the list replaces its rows instead of adding to them.
  tap(z().button2(66));
  EXPECT_EQ(z().list_Image_qiuyuan.size(), 2u);
  tap(z().button2(67));
  EXPECT_EQ(alpha(&z().button2(67)), 0);
}

TEST_F(AdventureTest, NoPillClosesTheBattleAndForgetsTheAlly) {
  // An ally in slot 65 is sent with position 1, so a position left over after the reset would show
  // in the last request.
  candidates_from(65);
  choose_row(1);
  Veil_image_dis(z().image(4).object(), 1);
  g.handle("mijing_ff");
  EXPECT_EQ(alpha(z().image(4).object()), 0);
  EXPECT_EQ(last_notice(), "求援丹不够啊!");
  EXPECT_EQ(z().yuanzhu_int, -1);
  EXPECT_EQ(z().yuanzhu_dh, 0);
  EXPECT_EQ(slot(65), "道友");
  EXPECT_EQ(slot(66), "点击求援");
  tap(z().button2(4));
  EXPECT_TRUE(got("mijing_chushi|-1|0|tok|42"));
}

TEST_F(AdventureTest, BadCandidateListsChangeNothing) {
  // One known entry comes first, so a partly applied bad list would show as a changed size or
  // name.
  g.handle("paihang|甲[11[500");
  struct Case {
    const char* message;
    bool error;
  };
  // Level 0 parses but names no realm, which gives a warning only; a non-number or a missing field
  // raises the error panel.
  for (const Case& c : {Case{"qiuyuan_ph|乙[0[9", false}, Case{"qiuyuan_ph|乙[3[x", true},
                        Case{"qiuyuan_ph|乙[3", true}}) {
    SCOPED_TRACE(c.message);
    clear_error();
    warnings.clear();
    g.handle(c.message);
    EXPECT_EQ(error_shown(), c.error);
    if (!c.error) {
      EXPECT_FALSE(warnings.empty()) << "a level naming no realm is dropped";
    }
    ASSERT_EQ(z().list_paihang.size(), 1u);
    EXPECT_EQ(z().list_paihang[0].name, "甲");
  }
}

TEST_F(AdventureTest, TheHeartDemonPanelOpensClosesAndChallenges) {
  tap(z().button(97));
  EXPECT_EQ(alpha(&z().button(98)), 1);
  tap(z().button2(0));
  EXPECT_TRUE(got("xinmobat||tok|42"));
  // The panel closes in two ways: here by the server's answer, and below by a tap on the panel
  // itself.
  g.handle("ss_a2|xmbat");
  EXPECT_EQ(alpha(&z().button(98)), 0);
  tap(z().button(97));
  tap(z().button(98));
  EXPECT_EQ(alpha(&z().button(98)), 0);
}

}  // namespace

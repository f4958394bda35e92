/*
 * Feeds server messages to the scene and checks the mail list and the two ranking boards through
 * the stored records, the row texts and the requests sent back. A listing fills the ids and the
 * rows, a tap on button2(27) claims a listed mail, and the reply takes that mail out of both.
 * Replies are matched to claims in the order they were sent, whatever id they carry, so the order
 * of taps, listings and replies is what the mail tests vary. The ranking tests send both kinds of
 * board to the same fifteen rows.
 */
#include <gtest/gtest.h>

#include "features/mail.h"
#include "support/social_test.h"

namespace {

class MailTest : public support::SocialTest {
 protected:
  std::vector<eng::Object*>& mail_rows() { return z().list_Image_youjian; }
  std::vector<eng::Object*>& rank_rows() { return z().list_Image_paihang; }
  // Ids run on from first_id, so mails(2, 22) gives "youjian_get|22^信22|23^信23".
  static std::string mails(int n, int first_id = 1) {
    std::string m = "youjian_get";
    for (int i = 0; i < n; ++i)
      m += "|" + std::to_string(first_id + i) + "^信" + std::to_string(first_id + i);
    return m;
  }
};

TEST_F(MailTest, ListingsShowAtMostNineMailsAndHideTheRest) {
  ASSERT_EQ(mail_rows().size(), 10u);
  struct Case {
    std::string message;
    std::vector<int32_t> ids;
    std::vector<int> shown;  // rows 0..8
  };
  // The order matters: the empty listing follows a full one, so it has nine shown rows to hide. In
  // the third case the empty middle field keeps its place, so mail 13 is drawn on row 2 while the
  // ids close up to {11, 13}.
  const std::vector<Case> cases = {
      {mails(9), {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"youjian_get", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"youjian_get|11^甲||13^丙", {11, 13}, {1, 0, 1, 0, 0, 0, 0, 0, 0}},
      {mails(10), {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  // Read before the first listing, so the tenth row is compared with its own starting alpha.
  const float last_row = alpha(mail_rows()[9]);
  for (const Case& c : cases) {
    g.handle(c.message);
    EXPECT_EQ(z().list_youjian_id, c.ids) << c.message;
    for (size_t r = 0; r < 9; ++r) EXPECT_EQ(alpha(mail_rows()[r]), c.shown[r]) << c.message << r;
    EXPECT_EQ(alpha(mail_rows()[9]), last_row);  // never touched by a listing
  }
  g.handle("youjian_get|11^甲||13^丙");
  EXPECT_EQ(child(mail_rows()[2], 0), "丙");
  g.handle("youjian_get");
  tap(z().button2(27));
  EXPECT_EQ(last_notice(), "没有要领取的邮件.");
  EXPECT_FALSE(was_sent("lingqu_youjian|"));
}

TEST_F(MailTest, ASuccessfulClaimRemovesThatMailSoTheNextClaimSendsTheNext) {
  g.handle("youjian_get|11^甲||13^丙");
  tap(z().button2(27));
  EXPECT_TRUE(got("lingqu_youjian|11|tok|42"));
  g.handle("lingqu_youjian|11");
  EXPECT_EQ(last_notice(), "邮件领取成功.");
  EXPECT_EQ(z().list_youjian_id, (std::vector<int32_t>{13}));
  // Rows do not move up after a claim: 13 is now first in the ids but still sits on row 2, so an
  // index into the ids does not give the row.
  EXPECT_EQ(alpha(mail_rows()[0]), 0);
  EXPECT_EQ(alpha(mail_rows()[2]), 1);
  // A reply that carries another id (or none) still removes the mail that was claimed.
  tap(z().button2(27));
  EXPECT_TRUE(got("lingqu_youjian|13|tok|42"));
  g.handle("lingqu_youjian|99");
  EXPECT_TRUE(z().list_youjian_id.empty());
  EXPECT_EQ(alpha(mail_rows()[2]), 0);
}

TEST_F(MailTest, ABareClaimReplyRemovesTheClaimedMailsInTheOrderClaimed) {
  g.handle(mails(3, 21));
  tap(z().button2(27));
  EXPECT_TRUE(got("lingqu_youjian|21|tok|42"));
  g.handle("lingqu_youjian");
  EXPECT_FALSE(error_shown());
  EXPECT_EQ(last_notice(), "邮件领取成功.");
  EXPECT_EQ(z().list_youjian_id, (std::vector<int32_t>{22, 23}));
  EXPECT_EQ(alpha(mail_rows()[0]), 0);
  // Two taps before the replies claim two mails, not one twice.
  tap(z().button2(27));
  tap(z().button2(27));
  tap(z().button2(27));  // both listed mails are claimed already: nothing sent
  EXPECT_TRUE(got("lingqu_youjian|22|tok|42"));
  EXPECT_TRUE(got("lingqu_youjian|23|tok|42"));
  EXPECT_TRUE(was_sent("lingqu_youjian|"));
  // Counts over the whole test, so the claim for 21 is included; rfind at position 0 matches only
  // messages that start with the prefix.
  size_t claims = 0;
  for (const std::string& m : g.peer.received()) claims += m.rfind("lingqu_youjian|", 0) == 0;
  EXPECT_EQ(claims, 3u) << "21, 22 and 23, each once";
  g.handle("lingqu_youjian");
  g.handle("lingqu_youjian");
  EXPECT_TRUE(z().list_youjian_id.empty());
  // Lists 22 and 23; the tap claims 22, and the next listing holds 23 alone. The reply must use up
  // the claim on 22 without taking 23, now first.
  g.handle(mails(2, 22));
  // A fresh listing came between the claim and its reply: the mail is gone already.
  tap(z().button2(27));
  g.handle(mails(1, 23));
  g.handle("lingqu_youjian");
  EXPECT_EQ(z().list_youjian_id, (std::vector<int32_t>{23}));
  // A reply nothing asked for removes nothing.
  g.handle("lingqu_youjian");
  EXPECT_EQ(z().list_youjian_id, (std::vector<int32_t>{23}));
  EXPECT_FALSE(error_shown());
}

TEST_F(MailTest, BadMailFieldsStopTheListingAtThatRow) {
  // The first message lacks the ^ in its second mail, the second has an id that is no number. Mail
  // 1 is already stored by then and mail 3 is not reached, which leaves {1}.
  for (const char* bad : {"youjian_get|1^甲|2甲|3^丙", "youjian_get|1^甲|x^乙|3^丙"}) {
    // Without this, the error from the first message would satisfy the check for the second.
    clear_error();
    g.handle(bad);
    EXPECT_TRUE(error_shown()) << bad;
    EXPECT_EQ(z().list_youjian_id, (std::vector<int32_t>{1})) << bad;
  }
}

TEST_F(MailTest, RealmAndPointsRankings) {
  ASSERT_EQ(rank_rows().size(), 15u);
  // Levels 11 and 10 lie on either side of a realm boundary, so they must give different realm
  // names.
  g.handle("paihang|甲[11[500|乙[10[9|丙[1[0");
  ASSERT_EQ(z().list_paihang.size(), 3u);
  EXPECT_EQ(z().list_paihang[0].name, "甲");
  EXPECT_EQ(z().list_paihang[0].jingjie, "出世一阶");
  EXPECT_EQ(z().list_paihang[0].sz, 500);
  EXPECT_EQ(child(rank_rows()[1], 0), "2");
  EXPECT_EQ(child(rank_rows()[1], 2), "凡人巅峰");
  for (size_t r = 3; r < 15; ++r)
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(child(rank_rows()[r], k), "");
  // A points ranking redraws the rows and keeps the realm records.
  g.handle("paihang2|丁[77");
  EXPECT_EQ(child(rank_rows()[0], 1), "丁");
  EXPECT_EQ(child(rank_rows()[0], 2), "积分:77");
  EXPECT_EQ(child(rank_rows()[1], 1), "");
  EXPECT_EQ(z().list_paihang.size(), 3u);
  // The lit tab follows the board on show.
  auto tab = [&](size_t n) { return g.button2(n).get<eng::Image>()->color; };
  // The lit colour is sampled from tab 24 while the points board shows, then expected on tab 23
  // once the realm board is back.
  const eng::Color lit = tab(24);
  EXPECT_NE(tab(23), lit);
  g.handle("paihang|甲[11[500");
  EXPECT_EQ(tab(23), lit);
  EXPECT_NE(tab(24), lit);
}

TEST_F(MailTest, RankingEntriesOutOfRangeAreDroppedWithAWarning) {
  std::string sixteen = "paihang";
  for (int i = 1; i <= 16; ++i) sixteen += "|p" + std::to_string(i) + "[1[0";
  g.handle(sixteen);
  EXPECT_EQ(z().list_paihang.size(), 15u);
  EXPECT_EQ(child(rank_rows()[14], 1), "p15");
  EXPECT_EQ(warnings.size(), 1u);
  // A level that names no realm drops the list; the rows stay as they were.
  for (const char* bad : {"paihang|甲[0[1", "paihang|甲[181[1"}) {
    // Lets the count of one stand for this message alone.
    warnings.clear();
    g.handle(bad);
    EXPECT_EQ(warnings.size(), 1u) << bad;
    EXPECT_EQ(z().list_paihang.size(), 15u) << bad;
    EXPECT_EQ(child(rank_rows()[0], 1), "p1") << bad;
  }
  clear_error();
  // Two values where an entry has three: this raises the error, and the clear just before ties it
  // to this message.
  g.handle("paihang|甲[1");
  EXPECT_TRUE(error_shown());
}

}  // namespace

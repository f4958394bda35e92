/*
 * Feeds raw server replies, fields split by '|', into a started game scene and checks what follows
 * in the shared globals, the widgets and the messages sent back to the peer. A login reply comes
 * first where a test needs a token, an id or an armed cultivation timer, because later requests
 * carry those values. Error paths are read from the alpha of the end button, which a failed reply
 * raises to 1. The timestamp tests need no scene and call the formatter directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/panels.h"
#include "engine/lookup.h"
#include "engine/wall_clock.h"
#include "features/account.h"
#include "support/game_scene.h"

namespace {

using support::GameScene;

class AccountTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so no test waits for
  // messages on a peer that did not connect.
  void SetUp() override {
    g.start();
    ASSERT_TRUE(g.peer.wait_connection());
  }
  // The newest line sits at the back of the pool; an empty pool gives null, which the cultivation
  // test asserts against before it reads the line's children.
  eng::Object* latest_line(const std::vector<eng::Object*>& pool) {
    return pool.empty() ? nullptr : pool.back();
  }
  GameScene g;
};

// The fields after the command are token, name, level, id, cultivation and toggle, and a surplus
// field is ignored. Realms run in tens: level 11 is step one of the second realm, as level 1 is of
// the first.
TEST_F(AccountTest, LoginReplySetsIdentityRealmProgressToggleAndArmsTheTimer) {
  g.handle("login|tok|道友|11|42|500|1|extra");
  EXPECT_EQ(globle::level, 11);
  EXPECT_EQ(globle::id, "42");
  EXPECT_EQ(globle::username, "道友");
  EXPECT_EQ(g.text(0).text, "出世一阶");
  EXPECT_EQ(g.text(1).text, "修为:500/5478");
  EXPECT_EQ(eng::image_in_parents(&g.button2(40))->sprite, "zd_shoudon_2");
  EXPECT_TRUE(g.controller->xiu_send);
  EXPECT_EQ(globle::touxiang, 1);
  g.handle("login|tok|道友|11|42|500|5");  // larger values count as 1
  EXPECT_EQ(globle::touxiang, 1);
  g.handle("login|tok|道友|11|42|500|0");
  EXPECT_EQ(eng::image_in_parents(&g.button2(40))->sprite, "zd_shoudon");
}

// Fields are stored in order as they are read, so a reply that breaks at the level, at a missing
// toggle or at a toggle that is no number has already replaced the name. The timer is armed only
// after the whole reply is read.
TEST_F(AccountTest, BadLoginRepliesFailAtTheirFieldKeepingEarlierFields) {
  struct Case {
    const char* text;
    const char* name_after;
    bool armed;
  };
  for (const Case& c :
       {Case{"login|tok|甲|x1|42|500|1", "甲", false}, Case{"login|tok|乙|3|42|500", "乙", false},
        Case{"login|tok|丙|3|42|500|on", "丙", false}}) {
    // Both are reset for each case, or an armed timer or a visible dialog left by an earlier reply
    // would decide the result.
    g.controller->xiu_send = false;
    g.endbutton().get<eng::CanvasGroup>()->alpha = 0;
    g.handle(c.text);
    EXPECT_EQ(globle::username, c.name_after) << c.text;
    EXPECT_EQ(g.controller->xiu_send, c.armed) << c.text;
    EXPECT_EQ(g.endbutton().get<eng::CanvasGroup>()->alpha, 1) << c.text;
  }
}

TEST_F(AccountTest, CultivationCycleEndToEndThroughTheFixedStep) {
  g.handle("login|tok|道友|1|42|0|0");
  auto sent = [&] {
    size_t n = 0;
    // The comparison adds 0 or 1. The token and id in the expected message are those of the login
    // reply above.
    for (auto& m : g.peer.received()) n += m == "xiulian||tok|42";
    return n;
  };
  // Eleven cycles are one more than the log holds. The reply's last field, the cycle number, is
  // shown as the bonus percentage and so gives every log line its own mark.
  for (int cycle = 1; cycle <= 11; ++cycle) {
    // The request goes out 250 steps after arming.
    g.step(248);
    // The 248 steps and the single one after them pin the moment of sending: nothing new before,
    // one request after.
    EXPECT_EQ(sent(), static_cast<size_t>(cycle - 1));
    g.step(1);
    // The extra 1 is the login request sent at the start. The wait is needed because the peer
    // receives on its own time.
    ASSERT_TRUE(g.peer.wait_for_message(static_cast<size_t>(1 + cycle)));
    ASSERT_EQ(sent(), static_cast<size_t>(cycle));
    // The server's reply.
    g.handle("xiulian|" + std::to_string(cycle * 20) + "|20|" + std::to_string(cycle));
    if (cycle == 1) {
      eng::Object* line = latest_line(g.controller->texts_list);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(eng::child_text(line, 1)->text, "修为+20");
      EXPECT_EQ(g.text(30).text, "当前修炼速度:20修为/次");
      EXPECT_EQ(g.text(1).text, "修为:20/20");
      const std::string& log = g.text(28).text;
      // Searching backwards from position 0 is a starts-with test; what follows the prefix is a
      // time stamp that differs between runs.
      EXPECT_EQ(log.rfind("【凡人一阶】<color=#32632E>道友:</color><color=white>"
                          "修仙漫漫无归途,我自一口真气足,修为提升:20</color>"
                          "(<color=#79B528>加成:1%)</color> <color=#444444>",
                          0),
                0u)
          << log;
      EXPECT_EQ(log.back(), '\n');
      EXPECT_EQ(eng::child_animator(g.image(19).object(), 0)->get_integer("zt"), 1);
    }
  }
  // Ten lines remain; the newest comes first.
  ASSERT_EQ(g.controller->list_str_lt.size(), 10u);
  EXPECT_NE(g.text(28).text.find("加成:11%"), std::string::npos);
  // The percent sign keeps this from matching inside 10% or 11%, so its absence shows that the
  // first cycle's line was dropped.
  EXPECT_EQ(g.text(28).text.find("加成:1%"), std::string::npos);
  EXPECT_LT(g.text(28).text.find("加成:11%"), g.text(28).text.find("加成:10%"));
}

// The log's stamp reads the game's calendar time in the local zone; across midnight and the
// new year alike.
TEST(LogTimestamp, ShowsTheHeldTimeInTheLocalZone) {
  // The value is copied because setenv may invalidate the pointer; the pointer itself still tells
  // an unset zone from an empty one when restoring.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // POSIX zone strings count the other way round: UTC-8 is eight hours ahead of UTC, so 02:00 UTC
  // in the first case shows as 10:00.
  setenv("TZ", "UTC-8", 1);
  tzset();
  struct Case {
    std::time_t at;
    const char* shown;
  };
  for (const Case& c :
       {Case{1'773'108'000, "03/10 10:00:00"}, Case{1'798'732'799, "12/31 23:59:59"},
        Case{1'798'732'800, "01/01 00:00:00"}}) {
    eng::hold_wall_time(c.at);
    EXPECT_EQ(account::log_timestamp(), c.shown);
  }
  // The held time and the zone outlive this test, so both are put back for those that run later.
  eng::hold_wall_time(std::nullopt);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// One cycle lasts 4.8 seconds: 10 cycles give 48 and 2.5 give 12. The cycle count itself is shown
// as the server wrote it.
TEST_F(AccountTest, OfflineSummaryConvertsCyclesToSeconds) {
  struct Case {
    const char* cycles;
    const char* seconds;
  };
  for (const Case& c : {Case{"10", "48"}, Case{"2.5", "12"}}) {
    g.handle(std::string("lixian|1|2|3|4|") + c.cycles + "|600|7|8");
    EXPECT_EQ(g.text(53).text, std::string("离线时间:") + c.seconds + "秒,离线修炼" + c.cycles +
                                   "次,离线获得修为:600,获得法宝灵气:7");
    EXPECT_EQ(g.text(54).text, "X1");
    EXPECT_EQ(g.text(57).text, "X4");
    EXPECT_EQ(g.text(67).text, "X8");
    EXPECT_EQ(g.button2(13).get<eng::CanvasGroup>()->alpha, 1);
  }
  // Nothing gained: the texts are set, the dialog stays closed.
  Veil_dis(&g.button2(13), 0);
  g.handle("lixian|0|0|0|0|0|0|0|0");
  EXPECT_EQ(g.text(54).text, "X0");
  EXPECT_EQ(g.button2(13).get<eng::CanvasGroup>()->alpha, 0);
  g.handle("lixian|0|0|0|0|0.0|0|0|1");  // one reward is enough
  EXPECT_EQ(g.button2(13).get<eng::CanvasGroup>()->alpha, 1);
  // A count that is not a number, or whose seconds do not fit, fails before any text is set.
  for (const char* cycles : {"many", "1e30", "-1e12"}) {
    // The sentinel shows that no text was written. 1e30 and -1e12 do parse as numbers, but -1e12
    // cycles are -4.8e12 seconds, beyond 32 bits.
    g.text(53).text = "unchanged";
    g.endbutton().get<eng::CanvasGroup>()->alpha = 0;
    g.handle(std::string("lixian|1|2|3|4|") + cycles + "|600|7|8");
    EXPECT_EQ(g.text(53).text, "unchanged") << cycles;
    EXPECT_EQ(g.endbutton().get<eng::CanvasGroup>()->alpha, 1) << cycles;
  }
}

TEST_F(AccountTest, PortraitQuestNoticeAndTreasureTexts) {
  // The header shows the worn skin's look, then the portrait chosen in the profile.
  g.handle("getpifu|1[4[1[青衫|x");
  // The skin's number names the sprite directly, 4 giving juese04, whereas a chosen portrait
  // counts from zero, 2 giving juese03.
  EXPECT_EQ(eng::child_image(&g.button2(17), 0)->sprite, "juese04");
  g.handle("touxiang_xz|2");
  EXPECT_EQ(eng::child_image(&g.button2(21), 0)->sprite, "juese03");
  EXPECT_EQ(eng::child_image(&g.button2(17), 0)->sprite, "juese03");
  EXPECT_EQ(globle::touxiang, 2);
  g.handle("touxiang_xz|2147483647");  // the largest number still names its successor
  EXPECT_EQ(eng::child_image(&g.button2(21), 0)->sprite, "juese02147483648");
  g.handle("zhuxian|初入仙途|修炼到凡人三阶|1/3");
  EXPECT_EQ(g.text(49).text, "初入仙途 进度:1/3");
  EXPECT_EQ(eng::child_text(&g.button2(9), 0)->text, "初入仙途 进度:1/3");
  EXPECT_EQ(g.text(50).text, "修炼到凡人三阶");
  g.handle("fabaoXl|15|灵气:300");
  EXPECT_EQ(g.text(66).text, "法宝修炼获得灵气:+15");
  EXPECT_EQ(eng::child_text(g.image(36).object(), 5)->text, "灵气:300");
  g.handle("jingjie|12");
  EXPECT_EQ(g.text(0).text, "出世二阶");
  EXPECT_EQ(g.text(43).object()->get<eng::CanvasGroup>()->alpha, 1);
  EXPECT_TRUE(g.scene->slots.get("shengji")->get<eng::AudioSource>()->is_playing());
}

// Row i shows level (level - 1 + i) mod 180 + 1 for a level within the chart. From 180, row 1
// gives 180 mod 180 + 1 = 1 and row 179 gives 358 mod 180 + 1 = 179.
TEST_F(AccountTest, RealmChartStartsAtTheCurrentLevelAndWraps) {
  globle::level = 1;
  account::chushihua_jingjie(*g.controller);
  auto& rows = g.controller->list_Image_jj;
  ASSERT_EQ(rows.size(), 180u);
  EXPECT_EQ(eng::child_text(rows[0], 0)->text, "Lv:1 凡人一阶");
  EXPECT_EQ(eng::child_text(rows[179], 0)->text, "Lv:180 仙主巅峰");
  globle::level = 180;
  account::chushihua_jingjie(*g.controller);
  EXPECT_EQ(eng::child_text(rows[0], 0)->text, "Lv:180 仙主巅峰");
  EXPECT_EQ(eng::child_text(rows[1], 0)->text, "Lv:1 凡人一阶");
  EXPECT_EQ(eng::child_text(rows[179], 0)->text, "Lv:179 仙主九阶");
  // A level from the server far below 1 counts on without a realm name.
  globle::level = INT32_MIN;
  account::chushihua_jingjie(*g.controller);
  EXPECT_EQ(eng::child_text(rows[0], 0)->text, "Lv:-2147483648 ");
  EXPECT_EQ(eng::child_text(rows[179], 0)->text, "Lv:-2147483469 ");
}

TEST_F(AccountTest, RenameRefusesEmptyTextAndStripsSeparators) {
  g.handle("login|tok|道友|1|42|0|0");
  // The second input holds nothing but separators, so it is empty once they are stripped and gets
  // the same refusal.
  for (const char* typed : {"", "|;|"}) {
    g.controller->input(1).text = typed;
    account::change_name(*g.controller);
    EXPECT_EQ(eng::child_text(latest_line(g.controller->xinxi_list), 1)->text, "输入框不能为空哦!");
  }
  g.controller->input(1).text = "新|名;字";
  account::change_name(*g.controller);
  EXPECT_TRUE(
      g.peer.wait_for_message([](std::string_view m) { return m == "change_name|新名字|tok|42"; }));
  EXPECT_EQ(g.controller->input(1).text, "新|名;字");  // the input is not cleared
  // The reply carries no name, so the one applied is the stripped name the client kept from its
  // request.
  g.handle("change_name");
  EXPECT_EQ(globle::username, "新名字");
  EXPECT_EQ(g.text(62).text, "新名字");
}

}  // namespace

TEST(LogTimestamp, EveryDateAndTimeGivesTheSameWidth) {
  struct Case {
    int mon, mday, hour, min, sec;
    const char* want;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 0, "01/01 00:00:00"},
      {0, 2, 3, 4, 5, "01/02 03:04:05"},
      {11, 31, 23, 59, 59, "12/31 23:59:59"},
      {8, 9, 18, 52, 30, "09/09 18:52:30"},
  };
  for (const Case& c : cases) {
    std::tm tm{};
    // Years count from 1900 and months from 0, so this is 2027 and month 8 prints as 09. The year
    // does not appear in the stamp.
    tm.tm_year = 127;
    tm.tm_mon = c.mon;
    tm.tm_mday = c.mday;
    tm.tm_hour = c.hour;
    tm.tm_min = c.min;
    tm.tm_sec = c.sec;
    EXPECT_EQ(account::log_timestamp(tm), c.want);
  }
}

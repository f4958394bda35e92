// The battle messages through the real inbound handler of the shipped main scene: what each
// stores in globle, and what bad input does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/battle_run.h"

namespace {

using support::MainScene;

// Fields are cell, hit point fraction, name and picture. Cells 5 and 9 differ from the indices 1
// and 2, so a check can tell a cell from a combatant number.
const char* kRosterOfThree = "ss_a|0[1[青云子[juese01|5[0.5[山魈[juese02|9[0.25[狼妖[juese03";

// One scenario: before runs once the scene is built, then the messages are handled in order, then
// check looks at globle and the same scene.
struct Case {
  const char* name;
  std::function<void()> before;  // state the messages meet
  std::vector<std::string> messages;
  std::function<void(MainScene&)> check;
};

// Builds a log entry to be kept or overwritten; bfb serves as its marker, and zt decides whether
// its place may be reused.
rehp_c event(const char* bfb, const char* zt) {
  rehp_c e;
  e.bfb = bfb;
  e.wsz = "0";
  e.zt = zt;
  return e;
}

// No step is run in these cases, so the checks see the state as the handler left it, before the
// board consumes it.
TEST(BattleMessages, StoreWhatTheyCarry) {
  const Case cases[] = {
      {"a roster of three",
       [] {},
       {kRosterOfThree},
       [](MainScene&) {
         ASSERT_EQ(globle::ss_bat_juese.size(), 3u);
         const ss_bat_juese& c = globle::ss_bat_juese[1];
         EXPECT_EQ(c.weizhi, 5);
         EXPECT_FLOAT_EQ(c.hp_bfb, 0.5f);
         EXPECT_EQ(c.name, "山魈");
         EXPECT_EQ(c.pic, "juese02");
         // An entry has only four fields and none of them fills zhiye, so it stays 0.
         for (const ss_bat_juese& each : globle::ss_bat_juese) EXPECT_EQ(each.zhiye, 0);
         EXPECT_EQ(globle::ss_bat_star, 1);
       }},
      {"an empty roster still raises the flag",
       [] { globle::ss_bat_juese.resize(2); },
       {"ss_a"},
       [](MainScene&) {
         // The two entries placed beforehand must be gone: a roster replaces the old one instead
         // of adding to it.
         EXPECT_TRUE(globle::ss_bat_juese.empty());
         EXPECT_EQ(globle::ss_bat_star, 1);
       }},
      {"a move of combatant 2 from cell 5 to cell 6",
       [] { globle::jici[2] = 17; },
       {"ss_a|0[1[a[p|1[1[b[p|5[1[c[p", "ss_aw|2|6"},
       [](MainScene&) {
         // A move writes the new cell 6 to the roster entry only. weizhi keeps the old cell 5
         // until the board has finished the slide, and the step count goes from 17 back to 0 so
         // that the slide starts afresh.
         EXPECT_EQ(globle::weizhi[2], 5);
         EXPECT_EQ(globle::ss_bat_juese[2].weizhi, 6);
         EXPECT_EQ(globle::jici[2], 0);
       }},
      {"two events over start, end, end; a third is appended",
       [] {
         // Only entries at "end" may be reused. new1 and new2 take places 1 and 2; new3 then finds
         // old0 still at "start" and the other two pending again, so it is appended as a fourth.
         globle::ss_log_rehp = {event("old0", "start"), event("old1", "end"), event("old2", "end")};
       },
       {kRosterOfThree, "ss_rep|0[2]new1]88]40.5]1]0|1]new2]0]20]0]1", "ss_rep|0]new3]5]0]0]11"},
       [](MainScene&) {
         ASSERT_EQ(globle::ss_log_rehp.size(), 4u);
         EXPECT_EQ(globle::ss_log_rehp[0].bfb, "old0");
         const rehp_c& e = globle::ss_log_rehp[1];
         EXPECT_EQ(e.bfb, "new1");
         // The list of combatants is stored as sent, still joined by its bracket.
         EXPECT_EQ(e.wsz, "0[2");
         EXPECT_EQ(e.rehp, 88);
         EXPECT_FLOAT_EQ(e.nq, 40.5f);
         EXPECT_EQ(e.jineng_cd, 1);
         EXPECT_EQ(e.style, 0);
         EXPECT_EQ(e.zt, "start");
         EXPECT_EQ(globle::ss_log_rehp[2].bfb, "new2");
         EXPECT_EQ(globle::ss_log_rehp[2].style, 1);
         EXPECT_EQ(globle::ss_log_rehp[3].bfb, "new3");
       }},
      {"an action with rage sent as 45",
       [] {},
       {kRosterOfThree, "ss_b|0|2|1200]0.75]0]1]30]45]100]3|1"},
       [](MainScene&) {
         ASSERT_EQ(globle::battle_ss_log.size(), 1u);
         const ss_bat_log& a = globle::battle_ss_log[0];
         EXPECT_EQ(a.subject, 0);
         EXPECT_EQ(a.targer, 2);
         EXPECT_EQ(a.sh, 1200);
         EXPECT_FLOAT_EQ(a.subject_bfb, 0.75f);
         // A fraction of 0 is a valid value: the target has no hit points left.
         EXPECT_FLOAT_EQ(a.target_bfb, 0);
         EXPECT_EQ(a.cri, 1);
         EXPECT_EQ(a.rehp, 30);
         // Rage stays on the 0 to 100 scale it is sent in, so 45 is stored as 45 and not as 0.45.
         EXPECT_EQ(a.subject_nq, 45.0f);
         EXPECT_EQ(a.target_nq, 100.0f);
         EXPECT_EQ(a.jid, 3);
         EXPECT_EQ(a.jineng_cd, 1);
       }},
      {"result 2 and its two lines",
       [] {},
       {"ss_js|2|获得灵石 x300|修为 +1200"},
       [](MainScene&) {
         EXPECT_EQ(globle::bat_jg, 2);
         EXPECT_EQ(globle::jg_str1, "获得灵石 x300");
         EXPECT_EQ(globle::jg_str2, "修为 +1200");
         EXPECT_TRUE(globle::bat_jieshu);
       }},
      {"a secret-realm battle opens the panel and hides the exit",
       [] {},
       {"ss_a2|mijing"},
       [](MainScene& m) {
         EXPECT_TRUE(m.shown(m.slot("image", 4)));
         EXPECT_FALSE(m.shown(m.exit_control()));
         EXPECT_EQ(globle::bat_sty, "mijing");
       }},
      {"an unknown kind is stored, hides the exit and opens nothing",
       [] {},
       {"ss_a2|xunlian"},
       [](MainScene& m) {
         EXPECT_FALSE(m.shown(m.slot("image", 4)));
         EXPECT_FALSE(m.shown(m.exit_control()));
         EXPECT_EQ(globle::bat_sty, "xunlian");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainScene m;
    // The exit is shown first; otherwise the checks that a message hides it would pass even if the
    // message did nothing.
    Veil_dis(&m.exit_control(), 1);
    c.before();
    // Straight into the inbound handler: the board's step would take the state on at once.
    for (const std::string& text : c.messages) m.controller->fenxi_get(text);
    c.check(m);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m.exceptions.empty()) << m.exceptions.front();
    EXPECT_TRUE(m.warnings.empty()) << m.warnings.front();
  }
}

// Each case starts from a stored roster of three, so the valid combatant numbers are 0 to 2.
TEST(BattleMessages, BadInputLosesOnlyThatMessage) {
  struct Bad {
    const char* name;
    std::string message;
    // True expects one exception and no warning; false expects one warning and a hidden panel.
    bool error_panel;  // else a warning only
    std::function<void()> unchanged;
  };
  // Malformed text is an error, such as seven action values instead of eight, while a well-formed
  // action or event naming a combatant outside the roster is dropped with a warning. A move out of
  // range is an error too. One bad event discards its whole message: the valid event for combatant
  // 0 is not stored either.
  const Bad cases[] = {
      {"an action whose fraction is not a number", "ss_b|0|1|10]x]0.5]0]0]0]0]-1|0", true,
       [] { EXPECT_TRUE(globle::battle_ss_log.empty()); }},
      {"an action with seven values", "ss_b|0|1|10]1]0.5]0]0]0]0|0", true,
       [] { EXPECT_TRUE(globle::battle_ss_log.empty()); }},
      {"an action on a target outside the roster", "ss_b|0|3|10]1]0.5]0]0]0]0]-1|0", false,
       [] { EXPECT_TRUE(globle::battle_ss_log.empty()); }},
      {"an action by a negative actor", "ss_b|-1|0|10]1]0.5]0]0]0]0]-1|0", false,
       [] { EXPECT_TRUE(globle::battle_ss_log.empty()); }},
      {"events of which one names combatant 7", "ss_rep|0]a]5]0]0]0|1[7]b]5]0]0]0", false,
       [] { EXPECT_TRUE(globle::ss_log_rehp.empty()); }},
      {"an event with five values", "ss_rep|0]a]5]0]0", true,
       [] { EXPECT_TRUE(globle::ss_log_rehp.empty()); }},
      {"an event whose list is not numbers", "ss_rep|0[x]a]5]0]0]0", true,
       [] { EXPECT_TRUE(globle::ss_log_rehp.empty()); }},
      {"a move of combatant 3 of three", "ss_aw|3|1", true,
       [] {
         // Number 3 is one past the last combatant. The last entry keeps cell 9 and the place
         // after it stays 0, where a stray write would leave 1.
         EXPECT_EQ(globle::ss_bat_juese[2].weizhi, 9);
         EXPECT_EQ(globle::weizhi[3], 0);
       }},
      {"a move of combatant 40", "ss_aw|40|1", true, [] {}},
      {"a move to a cell that is not a number", "ss_aw|1|x", true,
       [] { EXPECT_EQ(globle::ss_bat_juese[1].weizhi, 5); }},
      {"a result that is not a number", "ss_js|victory|a|b", true,
       [] { EXPECT_FALSE(globle::bat_jieshu); }},
      {"a roster entry with a bad cell", "ss_a|x[1[a[p", true,
       [] { EXPECT_EQ(globle::ss_bat_star, 0); }},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    MainScene m;
    m.controller->fenxi_get(kRosterOfThree);
    // Cleared after the good roster, so that the bad roster case can tell whether its own message
    // raised the flag.
    globle::ss_bat_star = 0;
    // Goes through the queue and a step, the way a server message arrives, so a failure is
    // reported by the runtime.
    m.controller->link.message.push_back(c.message);
    m.step();
    EXPECT_EQ(m.error_panel_shown(), c.error_panel);
    EXPECT_EQ(m.exceptions.size(), c.error_panel ? 1u : 0u);
    EXPECT_EQ(m.warnings.size(), c.error_panel ? 0u : 1u);
    c.unchanged();
    // Play goes on: the next good message is handled.
    m.handle("ss_js|1|a|b");
    EXPECT_EQ(globle::bat_jg, 1);
  }
}

TEST(BattleMessages, ARosterOverTwentyFiveIsCutWithAWarning) {
  MainScene m;
  std::string roster = "ss_a";
  // Entries 0 to 26 are sent; the first 25 are kept in order, which makes n24 the last.
  for (int k = 0; k < 27; ++k)
    roster += "|" + std::to_string(k) + "[1[n" + std::to_string(k) + "[p";
  m.controller->fenxi_get(roster);
  ASSERT_EQ(globle::ss_bat_juese.size(), 25u);
  EXPECT_EQ(globle::ss_bat_juese[24].name, "n24");
  EXPECT_EQ(globle::ss_bat_star, 1);
  ASSERT_EQ(m.warnings.size(), 1u);
  // The warning has to contain the number of entries received.
  EXPECT_NE(m.warnings[0].find("27"), std::string::npos);
  // Combatant 25 was cut, so an action by it is dropped and never reaches the board.
  m.controller->fenxi_get("ss_b|25|0|1]1]1]0]0]0]0]-1|0");
  EXPECT_TRUE(globle::battle_ss_log.empty());
  // A stored action for a number without a panel would raise the error panel once the board took
  // it, so these steps confirm that it was dropped.
  m.step(3);
  EXPECT_FALSE(m.error_panel_shown());
}

// Taps go through the runtime to the scene's real buttons, and what is sent is read at the test's
// peer.
TEST(BattleControls, ExitLeavesTheBattleAndStopsTheCountdownAutoBattleAsksTheServer) {
  MainScene m;
  ASSERT_TRUE(m.peer.wait_connection());
  m.handle("ss_a2|mijing");
  Veil_dis(&m.exit_control(), 1);
  // Marks the countdown as running, so that leaving has something to stop.
  globle::jjc = true;
  m.rt.tap(*m.exit_control().get<eng::Button>());
  EXPECT_FALSE(m.shown(m.exit_control()));
  EXPECT_FALSE(m.shown(m.slot("image", 4)));
  EXPECT_FALSE(globle::jjc);

  globle::password = "pw-secret";
  globle::id = "77";
  m.rt.tap(*m.slot("button2", 40).get<eng::Button>());
  // The envelope adds the credential and the id; the toggle itself has no value to send.
  EXPECT_TRUE(
      m.peer.wait_for_message([](std::string_view s) { return s.starts_with("tuoguan||"); }));
  // The picture that changes is found from the button up through its parents.
  eng::Image* toggle = eng::image_in_parents(&m.slot("button2", 40));
  // The value in the server's message picks the picture: 1 gives the sprite ending in _2, 0 the
  // plain one.
  m.handle("tuoguan|1");
  EXPECT_EQ(toggle->sprite, "zd_shoudon_2");
  m.handle("tuoguan|0");
  EXPECT_EQ(toggle->sprite, "zd_shoudon");
}

}  // namespace

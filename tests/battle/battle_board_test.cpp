// The battle board of the shipped main scene, through the runtime's real fixed step: messages
// go into the inbound queue, the controller hands one over per step and the board (after the
// controller in the scene) plays it back. Step counts are exact: playback is deterministic.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/battle_run.h"
#include "ui/effects/battle_effects.h"

namespace {

using support::MainScene;

// Steps until `pred` holds, at most `max`; returns the number of steps run (max + 1 if never).
int steps_until(MainScene& m, const std::function<bool()>& pred, int max = 2000) {
  for (int n = 1; n <= max; ++n) {
    m.step();
    if (pred()) return n;
  }
  return max + 1;
}

std::string roster(const std::vector<int>& cells) {
  std::string s = "ss_a";
  for (size_t k = 0; k < cells.size(); ++k)
    s += "|" + std::to_string(cells[k]) + "[1[修士" + std::to_string(k) + "[juese0" +
         std::to_string(k % 9 + 1);
  return s;
}

eng::Text& damage(MainScene& m, size_t k) {
  return *eng::child_text(&m.combatant(k), 0);
}
eng::Text& heal(MainScene& m, size_t k) {
  return *eng::child_text(&m.combatant(k), 1);
}
eng::Image& part(MainScene& m, size_t k, size_t image) {
  return *eng::child_image(&m.combatant(k), image);
}
bool text_shown(MainScene& m, const eng::Text& t) {
  return m.shown(*t.object());
}

class Board : public ::testing::Test {
 protected:
  // A battle of the given kind with combatants on the given cells, set up.
  void open(const std::vector<int>& cells, const char* kind = "jjcbat") {
    m.handle(std::string("ss_a2|") + kind);
    m.handle(roster(cells));
    ASSERT_EQ(globle::ss_bat_star, 0);
  }
  eng::Vec3 cell(int c) const { return m.board->cell_position(c); }
  MainScene m;
};

TEST(BoardHits, EachHitComesOnTheStepItsDistanceGivesWithItsLabel) {
  struct Case {
    int actor_cell, target_cell, cri;
    const char* popup;
    float wind_x, wind_y;  // the actor's backing off per wind-up step
    int hit_step;          // counted from the step that takes the action, as 1
  };
  const Case cases[] = {
      {0, 3, 0, "-120", -2, 0, 93},         // across the row: 50 back, then 68 steps of 10
      {3, 0, 7, "-120", 2, 0, 93},          // the other way; 7 is a plain hit
      {0, 1, 1, "-120 暴击", -2, 0, 43},    // the next column: 30 units of gap to close
      {0, 4, -1, "-120 三倍", 0, 2, 25},    // same column: no gap, the first advance hits
      {0, 27, -2, "-120 六倍", -2, 2, 25},  // more than 800 away: hit at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.actor_cell) + " -> " + std::to_string(c.target_cell));
    MainScene s;
    s.handle("ss_a2|jjcbat");
    s.handle(roster({c.actor_cell, c.target_cell}));
    const uint64_t atk_before = s.controller->atk->play_count();
    s.inbound("ss_b|0|1|120]0.8]0.4]" + std::to_string(c.cri) + "]0]30]55]-1|0");
    const eng::Vec3 home = s.board->cell_position(c.actor_cell);
    s.step(10);
    EXPECT_NEAR(s.combatant(0).position.x, home.x + 10 * c.wind_x, 1e-3);
    EXPECT_NEAR(s.combatant(0).position.y, home.y + 10 * c.wind_y, 1e-3);
    const int hit = 10 + steps_until(s, [&] { return text_shown(s, damage(s, 1)); });
    EXPECT_EQ(hit, c.hit_step);
    EXPECT_EQ(damage(s, 1).text, c.popup);
    EXPECT_EQ(s.controller->atk->play_count(), atk_before + 1);
    EXPECT_EQ(s.combatant(0).position, home) << "the actor snaps back to its cell";
    EXPECT_EQ(s.combatant(1).position, s.board->cell_position(c.target_cell));
    EXPECT_FLOAT_EQ(part(s, 0, 1).fill(), 0.8f);
    EXPECT_FLOAT_EQ(part(s, 1, 1).fill(), 0.4f);
    EXPECT_FLOAT_EQ(part(s, 0, 2).fill(), 0.3f);
    EXPECT_FLOAT_EQ(part(s, 1, 2).fill(), 0.55f);
    EXPECT_EQ(eng::child_animator(&s.combatant(1), 0)->get_integer("zt"), 1);
    EXPECT_EQ(part(s, 1, 3).color.r, 1);
    EXPECT_LT(part(s, 1, 3).color.g, 0.1f) << "tinted red, paling back";
    EXPECT_FALSE(text_shown(s, heal(s, 0))) << "no hit points regained";
    EXPECT_EQ(battle::ss_act.back().zt, "end");
  }
}

TEST_F(Board, ADeathFadesTheResultWaitsForTheKillingBlowThenTheRealmCountsDown) {
  open({0, 3, 7}, "mijing");
  // A death before the result is known ends nothing.
  m.inbound("ss_b|0|2|500]1]0]0]25]0]0]-1|0");
  const int first = steps_until(m, [&] { return text_shown(m, damage(m, 2)); });
  EXPECT_EQ(first, 93);
  EXPECT_EQ(heal(m, 0).text, "+25");
  EXPECT_TRUE(text_shown(m, heal(m, 0)));
  const auto* dying = m.combatant(2).get<eng::CanvasGroup>();
  EXPECT_LT(dying->alpha, 0.99f) << "set to 0.99 and fading frame by frame";
  EXPECT_GT(dying->alpha, 0.9f);
  m.step(120);
  EXPECT_EQ(dying->alpha, 0);
  EXPECT_FALSE(dying->interactable);
  EXPECT_FALSE(m.shown(m.exit_control()));

  // The result first, then the blow that ends the battle.
  m.inbound("ss_js|2|获得灵石 x300|秘境 12 层");
  m.inbound("ss_b|0|1|999]1]0]1]0]0]0]-1|0");
  const int blow = steps_until(m, [&] { return text_shown(m, damage(m, 1)); });
  EXPECT_EQ(blow, 1 + 93);
  EXPECT_FALSE(m.shown(m.exit_control()));
  const int result = steps_until(m, [&] { return m.shown(m.exit_control()); });
  EXPECT_EQ(result, 39);
  EXPECT_EQ(eng::child_text(&m.exit_control(), 0)->text, "胜利");
  EXPECT_EQ(eng::child_text(&m.exit_control(), 1)->text, "获得灵石 x300");
  EXPECT_EQ(eng::child_text(&m.exit_control(), 2)->text, "秘境 12 层");
  for (eng::Object* p : m.board->list_Image_ss) EXPECT_EQ(m.alpha(*p), 0);

  // The secret realm: 10 down to 1 over 500 steps, then the next fight is asked for.
  eng::Text& count = *eng::child_text(&m.exit_control(), 3);
  m.step();
  EXPECT_EQ(count.text, "点击任意地方退出(10)");
  m.step(449);
  EXPECT_EQ(count.text, "点击任意地方退出(1)");
  m.step(49);
  EXPECT_EQ(count.text, "点击任意地方退出(1)");
  EXPECT_FALSE(globle::jjc_zd);
  ASSERT_TRUE(m.peer.wait_connection());
  m.step();
  EXPECT_TRUE(globle::jjc_zd) << "raised on the 500th countdown step";
  EXPECT_FALSE(m.shown(m.exit_control()));
  EXPECT_TRUE(m.shown(m.slot("image", 4))) << "the panel stays open for the next fight";
  m.step();
  EXPECT_FALSE(globle::jjc_zd);
  EXPECT_TRUE(m.peer.wait_for_message(
      [](std::string_view s) { return s.starts_with("mijing_chushi|-1|0|"); }));
  EXPECT_TRUE(m.exceptions.empty());
}

TEST_F(Board, DefeatReadsFailureAndADeathAfterTheResultRestartsTheDelay) {
  open({0, 4});  // one column: each hit comes on the 25th step
  m.handle("ss_js|1|败了|再接再厉");
  m.inbound("ss_b|1|0|999]1]0]0]0]0]0]-1|0");
  EXPECT_EQ(steps_until(m, [&] { return text_shown(m, damage(m, 0)); }), 25);
  m.step(5);
  m.inbound("ss_b|0|1|5]0]1]0]0]0]0]-1|0");  // the actor falls to a counter, inside the delay
  EXPECT_EQ(steps_until(m, [&] { return text_shown(m, damage(m, 1)); }), 25);
  EXPECT_EQ(steps_until(m, [&] { return m.shown(m.exit_control()); }), 39)
      << "the later death restarted the delay";
  EXPECT_EQ(eng::child_text(&m.exit_control(), 0)->text, "失败");
}

TEST_F(Board, LeavingDuringTheCountdownStopsTheClimb) {
  open({0, 4}, "mijing");
  m.handle("ss_js|2|秘境第1层 通过|");
  m.inbound("ss_b|0|1|999]1]0]0]0]0]0]-1|0");
  steps_until(m, [&] { return m.shown(m.exit_control()); });
  m.step(100);
  ASSERT_TRUE(globle::jjc) << "counting down";
  m.exit_control().get<eng::Button>()->click();
  EXPECT_FALSE(globle::jjc);
  EXPECT_FALSE(m.shown(m.exit_control()));
  EXPECT_FALSE(m.shown(m.slot("image", 4)));
  m.step(600);
  EXPECT_FALSE(globle::jjc_zd);
  ASSERT_TRUE(m.peer.wait_connection());
  m.peer.wait_for_message(0);
  for (const std::string& sent : m.peer.received())
    EXPECT_FALSE(sent.starts_with("mijing_chushi")) << sent;
}

TEST_F(Board, ASecretRealmFloorLostCountsNothingDownAndAsksForNoFloor) {
  open({0, 4}, "mijing");
  eng::child_text(&m.exit_control(), 3)->text = "点击任意地方退出(0)";  // the last climb's count
  m.handle("ss_js|1|秘境第4层 挑战失败|");
  m.inbound("ss_b|1|0|999]1]0]0]0]0]0]-1|0");
  steps_until(m, [&] { return m.shown(m.exit_control()); });
  EXPECT_EQ(eng::child_text(&m.exit_control(), 0)->text, "失败");
  m.step(600);
  EXPECT_FALSE(globle::jjc);
  EXPECT_FALSE(globle::jjc_zd);
  EXPECT_TRUE(m.shown(m.exit_control())) << "the result stays until the player leaves";
  EXPECT_EQ(m.board->jjc_jc, 0);
  EXPECT_EQ(eng::child_text(&m.exit_control(), 3)->text, "点击任意地方退出") << "no count";
}

TEST(BoardEnd, AResultWithNothingLeftToShowStillEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> after_roster;
    int ends_after;  // steps from the first message to the result
  };
  const Case cases[] = {
      {"a time-out: result 0 and nothing after", {"ss_js|0|时间到|"}, 1 + 99 + 39},
      {"a boss that survives the last blow",
       {"ss_b|0|1|50]1]0.5]0]0]0]0]-1|0", "ss_js|1|Boss 未被击败|"},
       43 + 99 + 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainScene s;
    s.handle("ss_a2|mojiebat");
    s.handle(roster({0, 1}));
    for (const std::string& t : c.after_roster) s.inbound(t);
    const int n = steps_until(s, [&] { return s.shown(s.exit_control()); });
    EXPECT_EQ(n, c.ends_after);
    EXPECT_TRUE(s.exceptions.empty());
    // Shown once: nothing restarts it.
    s.step(300);
    EXPECT_TRUE(s.shown(s.exit_control()));
    EXPECT_EQ(s.board->jieshu_jc, 0);
  }
}

TEST_F(Board, SetUpPutsTheRosterOnItsCellsAndHidesTheRest) {
  open({6, 0, 13});
  for (size_t k = 0; k < 25; ++k) EXPECT_EQ(m.alpha(m.combatant(k)), k < 3 ? 1 : 0) << k;
  EXPECT_EQ(m.combatant(0).position, cell(6));
  EXPECT_EQ(m.combatant(2).position, cell(13));
  EXPECT_EQ(globle::weizhi[2], 13);
  EXPECT_EQ(part(m, 1, 1).color, (eng::Color{0.2784314f, 1, 0, 1}));
  EXPECT_EQ(part(m, 1, 1).fill(), 1);
  EXPECT_EQ(part(m, 1, 2).fill(), 0);
  EXPECT_EQ(part(m, 1, 3).sprite, "juese02");
  EXPECT_EQ(eng::child_text(&m.combatant(1), 2)->text, "修士1");
  // A name is shown as written, never read as mark-up.
  EXPECT_FALSE(eng::child_text(&m.combatant(1), 2)->rich);
  // A new roster mid-battle sets up again: one combatant now.
  m.handle("ss_a|3[0.5[<color=red>独行</color>[juese09");
  EXPECT_EQ(m.alpha(m.combatant(1)), 0);
  EXPECT_EQ(m.combatant(0).position, cell(3));
  EXPECT_FLOAT_EQ(part(m, 0, 1).fill(), 0.5f);
  EXPECT_EQ(eng::child_text(&m.combatant(0), 2)->text, "<color=red>独行</color>");
}

// The grid is fitted to the roster: two combatants get large cards, a full board keeps its
// size; either way every card lies on the board above the skill bar.
TEST_F(Board, CardsAreSizedToTheRosterAndStayOnTheBoard) {
  struct Case {
    std::vector<int> cells;
    float least_scale, most_scale;
  };
  std::vector<int> full;
  for (int k = 0; k < 25; ++k) full.push_back(k < 12 ? k : k + 3);
  const Case cases[] = {
      {{9, 17}, 1.5f, 1.7f},          // one against one
      {{9, 10, 8, 17}, 1.3f, 1.7f},   // the heart-demon trial
      {full, 0.9f, 1.01f},            // seven rows of four
  };
  for (const Case& c : cases) {
    open(c.cells);
    const eng::Affine grid = m.board->fuqin->world();
    const float s = m.board->fuqin->scale.x;
    EXPECT_GE(s, c.least_scale) << c.cells.size() << " combatants";
    EXPECT_LE(s, c.most_scale) << c.cells.size() << " combatants";
    for (int cell : c.cells) {
      const eng::Vec3 at = m.board->cell_position(cell);
      const eng::Vec2 lo = grid.apply({at.x - 120, at.y - 113});
      const eng::Vec2 hi = grid.apply({at.x + 120, at.y + 113});
      EXPECT_GE(lo.x, -540) << "cell " << cell;
      EXPECT_LE(hi.x, 540) << "cell " << cell;
      EXPECT_LE(hi.y, 960) << "cell " << cell;
      EXPECT_GE(lo.y, -802) << "cell " << cell << " under the skill bar";
    }
  }
}

TEST_F(Board, AMoveSlidesForAHundredAndTenStepsThenSnaps) {
  open({0, 2});
  const eng::Vec3 from = cell(0), to = cell(5);
  m.handle("ss_aw|0|5");
  EXPECT_NEAR(m.combatant(0).position.x, from.x + 2.273f, 1e-3);
  EXPECT_NEAR(m.combatant(0).position.y, from.y - 2.273f, 1e-3);
  m.step(109);
  EXPECT_NEAR(m.combatant(0).position.x, from.x + 110 * 2.273f, 1e-2);
  EXPECT_NEAR(m.combatant(0).position.y, from.y - 110 * 2.273f, 1e-2);
  EXPECT_EQ(globle::weizhi[0], 0);
  m.step();
  EXPECT_EQ(m.combatant(0).position, to);
  EXPECT_EQ(globle::weizhi[0], 5);
  EXPECT_EQ(globle::jici[0], 0);
  m.step(5);
  EXPECT_EQ(m.combatant(0).position, to);
  EXPECT_EQ(m.combatant(1).position, cell(2)) << "the other combatant stays";
}

TEST_F(Board, SkillBarEventsAndCooldowns) {
  auto skill = [](int32_t jid, int32_t in_use) {
    jineng j;
    j.jid = jid;
    j.shiyong = in_use;
    return j;
  };
  globle::list_jineng = {skill(0, 1), skill(2, 1), skill(9, 0), skill(4, 1)};
  open({0, 1, 2});
  ASSERT_EQ(globle::jn_sz, (std::vector<int32_t>{0, 2, 4}));
  struct Slot {
    const char* sprite;
    const char* label;
    bool locked;
  };
  const Slot bar[] = {{"jn_pic/dx", "神罚", false},
                      {"jn_pic/sh", "复苏", false},
                      {"jn_pic/fadun", "强盾", false},
                      {"jn_pic/dx", "锁", true},
                      {"jn_pic/dx", "锁", true}};
  for (size_t s = 0; s < 5; ++s) {
    eng::Object& b = m.slot("button", 66 + s);
    EXPECT_EQ(b.get<eng::Image>()->sprite, bar[s].sprite) << s;
    EXPECT_EQ(eng::child_text(&b, 0)->text, bar[s].label) << s;
    EXPECT_EQ(eng::child_image(&b, 3)->fill(), bar[s].locked ? 1 : 0) << s;
    EXPECT_GT(eng::child_image(&b, 2)->fill(), bar[s].locked ? 0.99f : -1) << s;
  }
  eng::Image& heal_ring = *eng::child_image(&m.slot("button", 67), 2);
  eng::Image& shield_ring = *eng::child_image(&m.slot("button", 68), 2);
  const uint64_t rehp_before = m.controller->rehp->play_count();

  m.handle("ss_rep|0[2]0.9]88]40]1]0");  // heal panels 0 and 2; starts 复苏's cooldown
  for (size_t k : {0u, 2u}) {
    EXPECT_TRUE(text_shown(m, heal(m, k))) << k;
    EXPECT_EQ(heal(m, k).text, "+88");
    EXPECT_FLOAT_EQ(part(m, k, 2).fill(), 0.4f);
    EXPECT_EQ(eng::child_animator(&m.combatant(k), 1)->get_integer("zt"), 1);
  }
  EXPECT_FALSE(text_shown(m, heal(m, 1)));
  eng::Object& caption = *m.board->arry_text[3]->object();
  EXPECT_EQ(m.board->arry_text[3]->text, "复苏");
  EXPECT_GT(m.alpha(caption), 0);
  EXPECT_GT(heal_ring.fill(), 0.99f);
  EXPECT_EQ(heal_ring.object()->get<jineng_cd>()->lq, 15);
  EXPECT_EQ(globle::ss_log_rehp[0].zt, "end");

  m.handle("ss_rep|0[1]1]0]0]1]1");  // shield on 0 and 1; starts 强盾's cooldown
  EXPECT_TRUE(m.shown(*part(m, 0, 7).object()));
  EXPECT_TRUE(m.shown(*part(m, 1, 7).object()));
  EXPECT_FALSE(m.shown(*part(m, 2, 7).object()));
  EXPECT_EQ(shield_ring.object()->get<jineng_cd>()->lq, 20);
  m.handle("ss_rep|2]1]0]0]1]12");  // a buff of a skill not on the bar: no cooldown
  EXPECT_EQ(eng::child_animator(&m.combatant(2), 1)->get_integer("zt"), 1);
  EXPECT_EQ(m.controller->rehp->play_count(), rehp_before + 3);

  // A hit that breaks the shield (jid -2), and a skill use that starts 神罚's cooldown.
  m.inbound("ss_b|2|1|10]1]0.9]0]0]0]0]-2|0");
  m.inbound("ss_b|0|2|10]1]0.9]0]0]60]0]0|1");
  m.step(2);
  EXPECT_FLOAT_EQ(part(m, 0, 2).fill(), 0.6f) << "a skill's rage shows when it is taken";
  EXPECT_GT(eng::child_image(&m.slot("button", 66), 2)->fill(), 0.99f);
  steps_until(m, [&] { return text_shown(m, damage(m, 1)); });
  EXPECT_FALSE(m.shown(*part(m, 1, 7).object()));
  EXPECT_TRUE(m.shown(*part(m, 0, 7).object()));
  EXPECT_TRUE(m.exceptions.empty());
}

TEST(BoardSkills, SkillsPastTheFifthAndUnknownSkillsDoNotStopTheBattle) {
  struct Case {
    std::vector<int32_t> in_use;
    int32_t used;  // the jid of the action, with its cooldown flag set
    size_t exceptions;
  };
  const Case cases[] = {
      {{0, 1, 3, 5, 11, 12, 13}, 13, 0},  // the seventh skill has no slot: nothing to start
      {{0, 1, 99}, 0, 1},                 // 99 is no skill: reported once, its slot locked
  };
  for (const Case& c : cases) {
    MainScene s;
    for (int32_t jid : c.in_use) {
      jineng j;
      j.jid = jid;
      j.shiyong = 1;
      globle::list_jineng.push_back(j);
    }
    s.handle("ss_a2|lmfb");
    s.handle(roster({0, 3}));
    s.inbound("ss_b|0|1|10]1]0.5]0]0]20]0]" + std::to_string(c.used) + "|1");
    const int n = steps_until(s, [&] { return text_shown(s, damage(s, 1)); });
    EXPECT_EQ(n, 93);
    EXPECT_EQ(s.exceptions.size(), c.exceptions);
    if (c.exceptions) {
      EXPECT_EQ(eng::child_text(&s.slot("button", 68), 0)->text, "锁");
      EXPECT_TRUE(s.error_panel_shown());
    }
  }
}

TEST_F(Board, ANumberWithoutAPanelFailsOnceAndPlayGoesOn) {
  open({0, 1});
  ss_bat_log bad;
  bad.subject = 30;
  globle::battle_ss_log.push_back(bad);
  rehp_c e;
  e.wsz = "1[26";
  e.zt = "start";
  globle::ss_log_rehp.push_back(e);
  m.step(2);  // the failed intake ends its step; the event fails on the next
  EXPECT_EQ(m.exceptions.size(), 2u) << "the action and the event, once each";
  EXPECT_TRUE(m.error_panel_shown());
  m.handle("ss_b|0|1|10]1]0.5]0]0]0]0]-1|0");
  steps_until(m, [&] { return text_shown(m, damage(m, 1)); });
  EXPECT_EQ(m.exceptions.size(), 2u);
  EXPECT_TRUE(globle::battle_ss_log.empty());
}

TEST(BattleRun, AScriptedBattlePlaysToItsResultAndABadOneReportsTheErrorPanel) {
  const support::BattleRun good = support::play_battle_wire(
      "ss_a2|jjcbat;ss_a|0[1[青云子[juese01|3[1[对手[juese02;"
      "ss_b|0|1|300]1]0.6]0]0]30]10]-1|0;ss_b|1|0|80]0.9]1]0]0]10]30]-1|0;"
      "ss_rep|0]0.95]40]35]0]0;ss_js|2|竞技场胜利|积分 +12;ss_b|0|1|900]1]0]1]0]0]10]1|1;",
      30000, {jineng{1, 0, 3, 0, 1}, jineng{2, 0, 1, 0, 1}});
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(good.result, "胜利");
  EXPECT_TRUE(good.warnings.empty());
  EXPECT_EQ(globle::jn_sz, (std::vector<int32_t>{1, 2})) << "the skill bar was set up";

  // Paced as a server sends it: the result a step after the last action, before its death.
  const support::BattleRun paced = support::play_battle_timed({
      {0, "ss_a2|xmbat"},
      {20, "ss_a|0[1[我[juese01|4[1[心魔[juese08"},
      {200, "ss_b|1|0|40]1]0.9]0]0]20]10]-1|0"},
      {1400, "ss_b|0|1|900]1]0]0]0]10]30]-1|0"},
      {1420, "ss_js|2|共战斗1回合|造成伤害:900 承受伤害:40"},
  });
  EXPECT_TRUE(paced.ok());
  // Sent before step 71, taken on it; the hit 24 steps later, the result 39 after that.
  EXPECT_EQ(paced.steps, 71 + 24 + 39);
  EXPECT_EQ(paced.result, "胜利");

  const support::BattleRun bad =
      support::play_battle({"ss_a2|jjcbat", "ss_a|0[1[a[p|3[1[b[p", "ss_aw|4|1", "ss_js|1|x|y"});
  EXPECT_FALSE(bad.ok());
  EXPECT_TRUE(bad.ended) << "the error does not keep the battle from ending";
  EXPECT_TRUE(bad.error_panel);
  EXPECT_EQ(bad.result, "失败");
}

}  // namespace

namespace {

TEST(BoardScene, APanelTemplateWithoutItsPartsIsReportedOnceAndPlaysNothing) {
  eng::Runtime rt;
  rt.log().set_stderr_enabled(false);
  std::vector<std::string> exceptions;
  rt.log().add_receiver([&](const std::string& text, const std::string&, eng::LogType t) {
    if (t == eng::LogType::Exception) exceptions.push_back(text);
  });
  auto s = std::make_unique<eng::Scene>("zhuye");
  eng::Object& root = s->root();
  auto* b = root.create_child("board")->add<battle>();
  b->fuqin = root.create_child("grid");
  eng::Object* tmpl = root.create_child("template");
  tmpl->active = false;
  b->erzi = tmpl->add<eng::Image>();
  tmpl->add<eng::CanvasGroup>();  // a group, but no bars, portrait or texts
  b->jieshu = root.create_child("exit");
  rt.set_scene(std::move(s));
  globle::reset_for_tests();
  globle::jjc = true;
  globle::ss_bat_star = 1;
  globle::ss_bat_juese.resize(2);
  globle::battle_ss_log.resize(1);
  for (int i = 0; i < 5; ++i) rt.step();
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_NE(exceptions[0].find("image 1"), std::string::npos) << exceptions[0];
  EXPECT_EQ(globle::ss_bat_star, 1) << "nothing was played";
  globle::reset_for_tests();
}

}  // namespace

namespace {

// Battles made up from a fixed seed: any roster, cell, move, event and number the protocol
// allows, fed as fast as the controller takes them. Every one ends without an error.
TEST(BattleRun, MadeUpBattlesOfEveryShapeEndWithoutAnError) {
  std::mt19937 rng(20261223);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int battle_no = 0; battle_no < 6; ++battle_no) {
    SCOPED_TRACE(battle_no);
    const int n = battle_no == 0 ? 25 : pick(1, 25);
    std::vector<std::string> msgs = {"ss_a2|mijing"};
    std::string roster = "ss_a";
    for (int k = 0; k < n; ++k)
      roster += "|" + std::to_string(pick(0, 27)) + "[" + std::to_string(pick(1, 100) / 100.0) +
                "[名" + std::to_string(k) + "[juese0" + std::to_string(pick(1, 9));
    msgs.push_back(roster);
    for (int i = 0; i < 60; ++i) {
      const int kind = pick(0, 9);
      const std::string a = std::to_string(pick(0, n - 1)), b = std::to_string(pick(0, n - 1));
      if (kind < 7)
        msgs.push_back("ss_b|" + a + "|" + b + "|" + std::to_string(pick(0, 99999)) + "]" +
                       std::to_string(pick(0, 100) / 100.0) + "]" +
                       std::to_string(pick(0, 100) / 100.0) + "]" + std::to_string(pick(-2, 2)) +
                       "]" + std::to_string(pick(0, 50)) + "]" + std::to_string(pick(0, 100)) +
                       "]" + std::to_string(pick(0, 100)) + "]" + std::to_string(pick(-2, 13)) +
                       "|" + std::to_string(pick(0, 1)));
      else if (kind < 9)
        msgs.push_back("ss_rep|" + a + "[" + b + "]0.5]" + std::to_string(pick(0, 500)) + "]" +
                       std::to_string(pick(0, 100)) + "]" + std::to_string(pick(0, 1)) + "]" +
                       std::to_string(std::array{0, 1, 11, 12, 13, 7}[pick(0, 5)]));
      else
        msgs.push_back("ss_aw|" + a + "|" + std::to_string(pick(0, 27)));
    }
    msgs.push_back("ss_js|" + std::to_string(pick(0, 2)) + "|a|b");
    std::vector<jineng> skills;
    const int in_use = pick(0, 8);
    for (int s = 0; s < in_use; ++s) skills.push_back(jineng{pick(0, 13), 0, 1, 0, 1});
    const support::BattleRun r = support::play_battle(msgs, 30000, skills);
    EXPECT_TRUE(r.ok()) << (r.exceptions.empty() ? "" : r.exceptions.front());
    EXPECT_TRUE(r.warnings.empty());
  }
}

}  // namespace

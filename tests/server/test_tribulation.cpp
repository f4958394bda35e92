// The tribulation: its checks, the pills it spends, and what a pass and a failure do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/attributes.h"
#include "game/game.h"
#include "game/message.h"
#include "game/rules.h"
#include "game/session.h"
#include "one_player_game.h"
#include "server_test_util.h"

namespace xxs {
namespace {

using test::fields_of;

// Drives the dujie_send and shuxing_get requests against a game with one player. Each test sets
// level, cultivation and pills directly on the player's data, sends a request with req(), and
// compares the returned messages and the changed data with the rules. The pills are item 14.
// Because an attempt alters level, cultivation and stock, the state has to be set again before the
// next one.
class TribulationTest : public test::OnePlayerGame {
 public:
  TribulationTest() : OnePlayerGame(77) {}
  // Callers rely on this setting the count and not adding to it: the refusal cases go from 3 held
  // to 1 and then check for exactly 1.
  void set_pills(std::int32_t n) { give(14, n); }
  std::int64_t pills() { return count(14); }
  // Level `level` with its cultivation full.
  void full_at(std::int32_t level) {
    data().level = level;
    data().jy = rules::need_jy(level);
  }
};

TEST_F(TribulationTest, RefusalsComeAsANoticeAndChangeNothing) {
  struct Case {
    const char* name;
    std::int32_t level;
    bool full;
    std::int32_t owned;
    std::string request;
    std::string notice;
  };
  // Each row breaks one condition. The requests for 4 and -1 pills come with 5 held, so the stock
  // cannot be the reason, while 2 is an allowed number and fails only because 1 is held.
  const std::vector<Case> cases = {
      {"not a tribulation level", 9, true, 3, "dujie_send|0", "修为未满,无需渡劫"},
      {"cultivation not full", 10, false, 3, "dujie_send|0", "修为未满,无需渡劫"},
      {"top level", 180, true, 3, "dujie_send|0", "修为未满,无需渡劫"},
      {"more pills than held", 10, true, 1, "dujie_send|2", "渡劫丹不足"},
      {"more than three pills", 10, true, 5, "dujie_send|4", "渡劫丹数量不正确"},
      {"negative pills", 10, true, 5, "dujie_send|-1", "渡劫丹数量不正确"},
  };
  for (const auto& c : cases) {
    data().level = c.level;
    // One point below the need tests the exact edge of full cultivation.
    data().jy = c.full ? rules::need_jy(c.level) : rules::need_jy(c.level) - 1;
    set_pills(c.owned);
    const auto jy = data().jy;
    EXPECT_EQ(req(c.request), std::vector<std::string>{"xinxi|" + c.notice}) << c.name;
    EXPECT_EQ(data().level, c.level) << c.name;
    EXPECT_EQ(data().jy, jy) << c.name;
    EXPECT_EQ(pills(), c.owned) << c.name;
  }
  // A malformed request is ignored outright.
  full_at(10);
  EXPECT_TRUE(req("dujie_send|x").empty());
  EXPECT_TRUE(req("dujie_send|1|2").empty());
  EXPECT_EQ(data().level, 10);
}

TEST_F(TribulationTest, ChanceIsSixtyPlusTenPerPill) {
  // The local name pills hides the fixture's method inside this loop. Three pills give 60 + 3 * 10
  // = 90 at each level tried.
  for (const auto& [pills, chance] : std::vector<std::pair<int, int>>{{0, 60}, {1, 70}, {3, 90}})
    for (const int level : {10, 50, 170})
      EXPECT_EQ(rules::tribulation_chance(level, pills), chance);
  EXPECT_EQ(rules::tribulation_loss(10), 2145);
  EXPECT_EQ(rules::tribulation_loss(1), 10);
}

// With the seeded rolls, attempts are repeated until both outcomes were seen; each one is
// checked against the rules whichever it is.
TEST_F(TribulationTest, APassRaisesTheLevelAndAFailureCostsHalfTheNeed) {
  bool seen_pass = false, seen_fail = false;
  // The limit ends the loop even if one outcome does not turn up; the checks after it then fail.
  for (int attempt = 0; attempt < 200 && !(seen_pass && seen_fail); ++attempt) {
    const std::int32_t level = attempt % 2 ? 20 : 10;
    full_at(level);
    set_pills(2);
    const auto out = req("dujie_send|1");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "wupin_jian|14|1|0") << "the pill is taken first";
    EXPECT_EQ(pills(), 1);
    const auto f = fields_of(out.at(1));
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], "dujie_send");
    if (f[1] == "0") {
      seen_fail = true;
      EXPECT_EQ(data().level, level);
      // Written as a subtraction because the halving rounds down: an odd need of 101 would lose 50
      // and leave 51.
      EXPECT_EQ(data().jy, rules::need_jy(level) - rules::need_jy(level) / 2);
      EXPECT_EQ(f[3], std::to_string(level));
      EXPECT_EQ(out.size(), 2u);
    } else {
      seen_pass = true;
      EXPECT_EQ(data().level, level + 1);
      EXPECT_EQ(data().jy, 0);
      EXPECT_EQ(f[3], std::to_string(level + 1));
      // A pass sends a third message with the new level, which a failure does not.
      ASSERT_EQ(out.size(), 3u);
      EXPECT_EQ(out[2], "jingjie|" + std::to_string(level + 1));
    }
  }
  EXPECT_TRUE(seen_pass);
  EXPECT_TRUE(seen_fail);
}

TEST_F(TribulationTest, WithoutPillsTheAttemptStillGoesAhead) {
  full_at(10);
  set_pills(0);
  const auto out = req("dujie_send|0");
  ASSERT_FALSE(out.empty());
  // With nothing to spend, the result comes first, without the wupin_jian message.
  EXPECT_EQ(fields_of(out[0])[0], "dujie_send");
}

TEST_F(TribulationTest, AttributePanelCarriesAgeAttributesAndName) {
  data().level = 10;
  data().name = "道友";
  // Three whole days plus 5 ms, which keeps the age just past the day boundary.
  data().created_ms = clock.now_ms() - 3 * 24LL * 3600 * 1000 - 5;
  const Attributes a = attributes_of(data());
  const auto out = req("shuxing_get|");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (Msg("shuxing_get") << 19 << 0 << a.rage << a.atk << a.def << a.mat << a.mdf
                                        << a.xixue << a.hp << a.shuangbei << a.sibei << "道友")
                        .s);
  // Keeps the comparison above from passing on attributes that are merely zero on both sides.
  EXPECT_GT(a.hp, 0);
}

}  // namespace
}  // namespace xxs

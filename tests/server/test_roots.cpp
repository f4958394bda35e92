// Spirit roots, the speed-bonus panel and reincarnation: what each request changes, refusals
// that change nothing, and a climb from level 1 through every tribulation to a reincarnation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/attributes.h"
#include "game/game.h"
#include "game/item_rules.h"
#include "game/message.h"
#include "game/rules.h"
#include "game/session.h"
#include "one_player_game.h"
#include "server_test_util.h"

namespace xxs {
namespace {

using test::fields_of;

class RootsTest : public test::OnePlayerGame {
 public:
  RootsTest() : OnePlayerGame(4242) {}
  // What these requests may change, as one comparable text.
  std::string core() {
    const PlayerData& d = data();
    std::string s = std::to_string(d.level) + "/" + std::to_string(d.jy) + "/" +
                    std::to_string(d.zs_count) + "/" + std::to_string(d.zs_points) + "/";
    for (const auto v : d.linggen) s += std::to_string(v) + ",";
    return s;
  }
  void set_count(std::int32_t wid, std::int32_t level, std::int32_t n) { give(wid, n, level); }
};

TEST_F(RootsTest, APointGoesIntoTheChosenRootAndRaisesItsAttribute) {
  data().level = 20;  // 40 points
  EXPECT_EQ(req("linggen_get|"), std::vector<std::string>{"linggen_get|0]0]0]0]0|0"});
  const Attributes before = attributes_of(data());
  for (int i = 0; i < 5; ++i) req("linggen_send|0");
  EXPECT_EQ(req("linggen_send|1"), std::vector<std::string>{"linggen_get|5]1]0]0]0|0"});
  const Attributes after = attributes_of(data());
  // Level 20 gives 1400 health, the starter sword and skin 8 %; five points of 金 add 1 %.
  EXPECT_EQ(before.hp, 1400 * 1080 / 1000);
  EXPECT_EQ(after.hp, 1400 * 1090 / 1000);
  EXPECT_EQ(after.atk, before.atk);
  // Each root raises its own attribute.
  struct Case {
    std::int32_t root;
    std::int64_t Attributes::*raised;
  };
  for (const Case c : {Case{2, &Attributes::def}, Case{2, &Attributes::mdf},
                       Case{3, &Attributes::atk}, Case{4, &Attributes::mat}}) {
    PlayerData p = data();
    const std::int64_t was = attributes_of(p).*c.raised;
    p.linggen[static_cast<std::size_t>(c.root)] += 100;  // 20 %
    EXPECT_GT(attributes_of(p).*c.raised, was) << c.root;
  }
  // The wood root adds to the base cultivation of each cycle.
  EXPECT_EQ(rules::speed(data(), clock.now_ms()).base, 20 * 10 + 1);
}

TEST_F(RootsTest, RootRefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::array<std::int32_t, 5> roots;
    std::string request;
    std::vector<std::string> reply;
  };
  data().level = 3;  // 6 points
  const std::vector<Case> cases = {
      {"no points left", {2, 2, 2, 0, 0}, "linggen_send|3", {"xinxi|剩余灵根不足"}},
      {"more spent than owned", {9, 0, 0, 0, 0}, "linggen_send|0", {"xinxi|剩余灵根不足"}},
      {"root past the last", {0, 0, 0, 0, 0}, "linggen_send|5", {"xinxi|灵根不存在"}},
      {"negative root", {0, 0, 0, 0, 0}, "linggen_send|-1", {"xinxi|灵根不存在"}},
      {"not a number", {0, 0, 0, 0, 0}, "linggen_send|x", {}},
      {"two roots at once", {0, 0, 0, 0, 0}, "linggen_send|1|2", {}},
  };
  for (const Case& c : cases) {
    data().linggen = c.roots;
    const std::string before = core();
    EXPECT_EQ(req(c.request), c.reply) << c.name;
    EXPECT_EQ(core(), before) << c.name;
  }
}

TEST_F(RootsTest, SpeedRowsShowTheWoodRootThePillReincarnationsThePoolAndTheSect) {
  data().level = 12;
  EXPECT_EQ(req("addxl_get|"), std::vector<std::string>{"addxl_get|0|0|0|0|0|0|0|0|0|0|120"});
  data().linggen[rules::kRootWood] = 7;
  data().zs_count = 2;
  data().boost_percent = 30;
  data().boost_until_ms = clock.now_ms() + 12'001;  // three cycles, the last one partly
  EXPECT_EQ(req("addxl_get|"), std::vector<std::string>{"addxl_get|-1|7|3|30|-1|20|0|0|0|0|127"});
  clock.advance(12'001);
  EXPECT_EQ(fields_of(req("addxl_get|").at(0))[3], "0") << "the pill has run out";
  // The spirit pool (row 3) and a sect (row 4) are lasting bonuses that every cycle counts.
  data().services.pool_level = 4;
  data().social.sect_id = 9;
  EXPECT_EQ(req("addxl_get|"), std::vector<std::string>{"addxl_get|-1|7|0|0|-1|20|-1|4|-1|10|127"});
  EXPECT_EQ(rules::speed(data(), clock.now_ms()).bonus_percent, 20 + 4 + 10);
}

TEST_F(RootsTest, ReincarnationIsRefusedBelowTheTopLevelAndChangesNothing) {
  for (const std::int32_t level : {1, 170, 179}) {
    data().level = level;
    data().jy = rules::need_jy(level);
    const std::string before = core();
    EXPECT_EQ(req("liji_zhuansheng|"),
              std::vector<std::string>{"xinxi|修炼至" + rules::realm_name(180) + "方可转生"});
    EXPECT_EQ(core(), before) << level;
  }
  EXPECT_TRUE(req("liji_zhuansheng|x|y").empty());
}

TEST_F(RootsTest, ReincarnationBackToLevelOneGrantsAPointAndKeepsTheRoots) {
  data().level = 180;
  data().jy = 12345;
  data().linggen = {100, 50, 0, 0, 10};
  const std::int32_t points = data().zs_points;
  const auto out = req("liji_zhuansheng|");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "liji_zhuansheng");
  EXPECT_EQ(out[1], "zhuansheng_get|1|" + std::to_string(points + 1) + "|0]0]0]0]0]0]0]0");
  EXPECT_EQ(fields_of(out[2])[0], "xinxi");
  EXPECT_EQ(data().level, 1);
  EXPECT_EQ(data().jy, 0);
  EXPECT_EQ(data().zs_count, 1);
  EXPECT_EQ(data().zs_points, points + 1);
  // The roots stay, and the points of the life before stay with them: 360 + 2 at level 1.
  EXPECT_EQ(data().linggen, (std::array<std::int32_t, 5>{100, 50, 0, 0, 10}));
  EXPECT_EQ(rules::root_points_left(data()), 362 - 160);
  EXPECT_EQ(req("linggen_get|").at(0), "linggen_get|100]50]0]0]10|1");
  // The attribute panel counts it, and the cycle is 10 % faster.
  EXPECT_EQ(fields_of(req("shuxing_get|").at(0))[2], "1");
  EXPECT_EQ(rules::speed(data(), clock.now_ms()).bonus_percent, 10);
}

TEST_F(RootsTest, ReincarnationPanelShowsTheTiersOfTheEightSkills) {
  data().zs_points = 4;
  data().skills.push_back({7, 3, 2, 0});
  data().skills.push_back({13, 1, 5, 0});
  data().skills.push_back({2, 1, 9, 0});  // not a reincarnation skill
  EXPECT_EQ(req("zhuansheng_get|"), std::vector<std::string>{"zhuansheng_get|0|4|0]2]0]0]0]0]0]5"});
}

// Every tribulation from level 10 to 170 can be passed, the top level holds its cultivation,
// and a reincarnation follows. A thousand growth pills of grade 100 fill each realm at once.
TEST_F(RootsTest, APlayerCanClimbToTheTopAndReincarnate) {
  std::int32_t attempts = 0;
  while (data().level < rules::kMaxLevel) {
    set_count(rules::kGrowthPill, 100, 1000);
    std::int32_t stack_id = 0;
    for (const auto& s : data().items)
      if (s.wid == rules::kGrowthPill && s.level == 100) stack_id = s.id;
    const std::int32_t level = data().level;
    const auto used = req("shiyong|" + std::to_string(stack_id) + "|1000");
    ASSERT_FALSE(used.empty());
    if (!rules::at_cap(data())) {
      ASSERT_GT(data().level, level) << "a pill moved nothing at level " << level;
      continue;
    }
    if (data().level >= rules::kMaxLevel) break;
    ASSERT_TRUE(rules::is_tribulation_level(data().level));
    const std::int32_t at = data().level;
    for (int tries = 0; tries < 100 && data().level == at; ++tries) {
      ++attempts;
      set_count(rules::kTribulationPillWid, 0, 3);
      if (data().jy < rules::need_jy(at)) data().jy = rules::need_jy(at);  // refill after a loss
      const auto out = req("dujie_send|3");
      ASSERT_GE(out.size(), 2u) << "level " << at << ": " << (out.empty() ? "" : out[0]);
      ASSERT_EQ(fields_of(out[1])[0], "dujie_send") << out[1];
    }
    ASSERT_EQ(data().level, at + 1) << "the tribulation at " << at << " never passed";
  }
  EXPECT_GE(attempts, 17);
  EXPECT_EQ(data().level, 180);
  EXPECT_EQ(data().jy, rules::need_jy(180));
  EXPECT_TRUE(rules::at_cap(data()));
  const auto top = req("xiulian|");
  EXPECT_EQ(fields_of(top.at(0))[1], std::to_string(rules::need_jy(180)));
  EXPECT_EQ(req("dujie_send|0"), std::vector<std::string>{"xinxi|修为未满,无需渡劫"});
  EXPECT_EQ(req("liji_zhuansheng|").at(0), "liji_zhuansheng");
  EXPECT_EQ(data().level, 1);
  EXPECT_EQ(data().zs_count, 1);
}

}  // namespace
}  // namespace xxs

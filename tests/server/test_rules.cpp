// The rules of the reference server: need_jy use, level-ups, offline cycles, names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/rules.h"
#include "util/text.h"

namespace xxs {
namespace {

// Pins the numbers behind cultivation, offline time, names, quests and new players by calling the
// rules functions directly, without a server, connection or store. Most tests build a PlayerData
// by hand, set just the fields the rule reads, and compare the result with figures worked out
// beforehand. Functions such as add_cultivation change the player in place, so consecutive calls
// in one test build on each other. Time is passed in as a plain number of milliseconds, which lets
// the edges of a time limit be tested exactly.
TEST(ServerRules, NeedJyMatchesThePart) {
  EXPECT_EQ(rules::need_jy(1), 20);
  EXPECT_EQ(rules::need_jy(2), 80);
  EXPECT_EQ(rules::need_jy(9), 3300);
  EXPECT_EQ(rules::need_jy(10), 4290);
  EXPECT_EQ(rules::need_jy(11), 5478);
}

TEST(ServerRules, SpeedGrowsWithLevelRootsRebirthsAndThePill) {
  PlayerData p;
  p.level = 1;
  // The base is 10 per level: level 1 gives 10, level 9 gives 90, and the seven wood points below
  // make it 97.
  EXPECT_EQ(rules::speed(p, 0).gain(), 10);
  p.level = 9;
  EXPECT_EQ(rules::speed(p, 0).gain(), 90);
  rules::Speed s{100, 25};
  EXPECT_EQ(s.gain(), 125);
  p.linggen[rules::kRootWood] = 7;  // +1 base cultivation per wood point
  EXPECT_EQ(rules::speed(p, 0).base, 97);
  p.zs_count = 2;  // +10 % per reincarnation
  EXPECT_EQ(rules::speed(p, 0).bonus_percent, 20);
  p.boost_percent = 30;
  p.boost_until_ms = 5000;  // the pill counts before its end, not at it
  // Percentages add up rather than multiply: 2 * 10 from rebirths plus 30 from the pill is 50.
  EXPECT_EQ(rules::speed(p, 4999).bonus_percent, 50);
  EXPECT_EQ(rules::speed(p, 5000).bonus_percent, 20);
}

TEST(ServerRules, RootPointsComeFromLevelsAndRebirths) {
  PlayerData p;
  p.level = 20;
  EXPECT_EQ(rules::root_points_total(p), 40);
  p.zs_count = 1;
  // One rebirth adds 360 points, which is two points for each of 180 levels, on top of the 40 for
  // the current level.
  EXPECT_EQ(rules::root_points_total(p), 400);
  p.linggen = {5, 10, 0, 0, 0};
  EXPECT_EQ(rules::root_points_left(p), 385);  // the figure the client shows for 5]10]0]0]0
}

TEST(ServerRules, LevelUpCarriesTheExcess) {
  PlayerData p;
  p.level = 1;
  p.jy = 15;
  // The return value is the number of levels gained. 15 + 10 = 25 pays the 20 for level 1, and the
  // remaining 5 carry over into level 2.
  EXPECT_EQ(rules::add_cultivation(p, 10), 1);  // 25 >= 20
  EXPECT_EQ(p.level, 2);
  EXPECT_EQ(p.jy, 5);
  EXPECT_EQ(rules::add_cultivation(p, 10), 0);
  EXPECT_EQ(p.jy, 15);
}

TEST(ServerRules, SeveralLevelsAtOnce) {
  PlayerData p;
  p.level = 1;
  // 20 + 80 + 200 = 300 reaches level 4 exactly.
  EXPECT_EQ(rules::add_cultivation(p, 300), 3);
  // Having exactly the needed amount is enough: the last 200 leave 0, and the player is still
  // raised.
  EXPECT_EQ(p.level, 4);
  EXPECT_EQ(p.jy, 0);
}

TEST(ServerRules, TenthLevelOfARealmWaitsForTheTribulation) {
  PlayerData p;
  p.level = 9;
  p.jy = 0;
  // 3300 pays for level 9. The 100000 left would cover many more levels, but at level 10 it is cut
  // to need_jy(10) = 4290 and the rest is lost.
  EXPECT_EQ(rules::add_cultivation(p, 3300 + 100000), 1);
  EXPECT_EQ(p.level, 10);
  EXPECT_EQ(p.jy, rules::need_jy(10));  // held at the bottleneck
  EXPECT_EQ(rules::add_cultivation(p, 1000), 0);
  EXPECT_EQ(p.level, 10);
  EXPECT_EQ(p.jy, rules::need_jy(10));
  // Level 20 behaves like level 10, so the stop belongs to each of these realm ends and not to the
  // first one alone.
  p.level = 20;
  p.jy = 0;
  rules::add_cultivation(p, rules::need_jy(20) * 3);
  EXPECT_EQ(p.level, 20);
}

TEST(ServerRules, Level180IsTheTop) {
  PlayerData p;
  p.level = 180;
  rules::add_cultivation(p, rules::need_jy(180) * 2);
  EXPECT_EQ(p.level, 180);
  // The surplus is cut to one full level's need, the same result as at the bottleneck of level 10.
  EXPECT_EQ(p.jy, rules::need_jy(180));
}

// The client shows trunc(float(field 5) * 4.8f) seconds; that must be the real absence.
TEST(ServerRules, OfflineCyclesTextShowsTheExactSecondsOnTheClient) {
  // Every second up to the cap is tried, because rounding can go wrong at single values. For 47 s
  // the quotient is 9.79...; a text of "9.7" would show trunc(46.56) = 46, while "9.8" gives
  // trunc(47.04) = 47.
  for (std::int64_t s = 0; s <= rules::kOfflineCapSeconds; ++s) {
    const std::string t = rules::offline_cycles_text(s);
    const float f = std::strtof(t.c_str(), nullptr);
    const auto shown_f = static_cast<std::int64_t>(f * 4.8f);
    // The same product in double: the text has to give the right second whichever precision the
    // multiplication uses.
    const auto shown_d = static_cast<std::int64_t>(static_cast<double>(f) * 4.8);
    ASSERT_EQ(shown_f, s) << t;
    ASSERT_EQ(shown_d, s) << t;
  }
  EXPECT_EQ(rules::offline_cycles_text(0), "0");
  EXPECT_EQ(rules::offline_cycles_text(48), "10.1");
}

TEST(ServerRules, OfflineWholeCycles) {
  EXPECT_EQ(rules::offline_whole_cycles(0), 0);
  // A cycle lasts 4.8 s, so 4 s hold no whole one, 48 s hold 10, and 9000 cycles take 43200 s.
  EXPECT_EQ(rules::offline_whole_cycles(4), 0);
  EXPECT_EQ(rules::offline_whole_cycles(48), 10);
  EXPECT_EQ(rules::offline_whole_cycles(rules::kOfflineCapSeconds), 9000);
}

TEST(ServerRules, AccountIdentifiers) {
  EXPECT_TRUE(rules::valid_tapid("12345678"));
  EXPECT_TRUE(rules::valid_tapid("oAbC-12_x.y+z=/"));
  EXPECT_FALSE(rules::valid_tapid(""));
  EXPECT_FALSE(rules::valid_tapid(std::string(65, '1')));
  EXPECT_FALSE(rules::valid_tapid("12 34"));
  EXPECT_FALSE(rules::valid_tapid("修仙"));
  EXPECT_FALSE(rules::valid_tapid("a\x01"));
}

TEST(ServerRules, NameChecks) {
  // The result tests false when the name is accepted. Otherwise it carries the notice for the
  // player, so EXPECT_TRUE below means refused.
  EXPECT_FALSE(rules::check_name("张三"));
  EXPECT_FALSE(rules::check_name("a"));
  // Length is counted in code points, not bytes: these 12 characters take 36 bytes in UTF-8 and
  // still pass.
  EXPECT_FALSE(rules::check_name("十二个字的名字十二个字的"));  // 12 code points
  EXPECT_TRUE(rules::check_name(""));
  EXPECT_TRUE(rules::check_name("十三个字的名字十三个字的名"));  // 13
  EXPECT_TRUE(rules::check_name("abcdefghijklm"));
  EXPECT_TRUE(rules::check_name("a\tb"));
  EXPECT_TRUE(rules::check_name("a\x7f"));
  EXPECT_TRUE(rules::check_name("a\xC2\x85"));      // U+0085, a C1 control
  EXPECT_TRUE(rules::check_name("a\xE2\x80\x8B"));  // zero-width space
  EXPECT_TRUE(rules::check_name("a\xE2\x80\xAE"));  // right-to-left override
  EXPECT_TRUE(rules::check_name("<color=red>"));
  EXPECT_TRUE(rules::check_name("a[b"));
  EXPECT_TRUE(rules::check_name("   "));
  EXPECT_TRUE(rules::check_name(" 张三"));
  // A lone 0xFF byte cannot occur in valid UTF-8.
  EXPECT_TRUE(rules::check_name("\xFF"));
  EXPECT_TRUE(rules::check_name("修士12"));  // reserved for generated names
  // The prefix is reserved only when nothing but digits follows it; alone, or followed by a
  // letter, it is an ordinary name.
  EXPECT_FALSE(rules::check_name("修士"));
  EXPECT_FALSE(rules::check_name("修士a1"));
  // Nothing invisible: bidirectional controls, zero-width marks, other format characters.
  for (const char* c :
       {"\u202A", "\u202E", "\u2066", "\u2069", "\u200B", "\u200D", "\u200F", "\u2060", "\uFEFF",
        "\u00AD", "\u061C", "\u2028", "\U000E0001", "\U0001D173"})
    EXPECT_EQ(rules::check_name(std::string("张") + c + "三"), "名字不能包含不可见字符") << c;
  // U+200A lies directly before the refused U+200B, so this guards the lower edge of that range.
  EXPECT_FALSE(rules::check_name("张\u200A三")) << "a hair space is seen";
}

TEST(ServerRules, GeneratedNamesFitTheNameRules) {
  EXPECT_EQ(rules::generated_name(7), "修士7");
  EXPECT_TRUE(rules::is_generated_name("修士7"));
  // Ten digits after the two-character prefix make 12 code points, the longest name accepted
  // above.
  EXPECT_LE(code_point_count(rules::generated_name(9999999999LL)), rules::kNameMaxCodePoints);
}

TEST(ServerRules, QuestLineIsAFewDozenReachableSteps) {
  const auto& line = rules::quest_line();
  EXPECT_GE(line.size(), 24u);
  EXPECT_LE(line.size(), 60u);
  for (const auto& q : line) {
    EXPECT_GT(q.target, 0);
    EXPECT_FALSE(q.title.empty());
    EXPECT_FALSE(q.description.empty());
    EXPECT_GE(q.reward_stones, 0);
    // A level target above the maximum could not be met, and since steps are claimed in order it
    // would block everything after it.
    if (q.kind == rules::QuestKind::level) {
      EXPECT_LE(q.target, rules::kMaxLevel);
    }
    // Texts go into fields: no separators.
    EXPECT_EQ(q.title.find_first_of("|;"), std::string_view::npos);
    EXPECT_EQ(q.description.find_first_of("|;"), std::string_view::npos);
  }
}

TEST(ServerRules, TheQuestLineNeverRunsOutAndItsTargetsOnlyGrow) {
  const auto& line = rules::quest_line();
  const auto n = static_cast<std::int32_t>(line.size());
  EXPECT_FALSE(rules::quest_at(-1));
  EXPECT_EQ(rules::quest_at(0)->title, line[0].title);
  std::int64_t level = 0, cycles = 0, stones = 0;
  bool reached_top = false;
  // Going 200 steps past the written list also covers the steps that quest_at makes up itself.
  for (std::int32_t i = 0; i < n + 200; ++i) {
    const auto q = rules::quest_at(i);
    ASSERT_TRUE(q) << i;
    EXPECT_GT(q->target, 0) << i;
    EXPECT_FALSE(q->title.empty());
    EXPECT_EQ(q->description.find_first_of("|;"), std::string::npos);
    if (q->kind == rules::QuestKind::level) {
      // Targets must rise strictly within each kind. After a step for kMaxLevel no further level
      // step can satisfy both checks, so the line has to go on with other kinds.
      EXPECT_GT(q->target, level) << i;
      EXPECT_LE(q->target, rules::kMaxLevel) << i;
      level = q->target;
      reached_top = reached_top || level == rules::kMaxLevel;
    } else if (q->kind == rules::QuestKind::cycles) {
      EXPECT_GT(q->target, cycles) << i;
      cycles = q->target;
    }
    // Rewards are compared only for the steps after the written list; starting from 0, the first
    // of them must already pay something.
    if (i >= n) {
      EXPECT_GT(q->reward_stones, stones) << i;
      stones = q->reward_stones;
    }
  }
  EXPECT_TRUE(reached_top);
  EXPECT_EQ(rules::quest_at(n)->target, 55);
  // So far along, the level steps are long used up and a cycles step remains.
  EXPECT_EQ(rules::quest_at(1'000'000'000)->kind, rules::QuestKind::cycles);
}

TEST(ServerRules, NewPlayerStartsAtLevelOneWithTheStarterKit) {
  const PlayerData p = rules::new_player(3, "12345678", 1000);
  EXPECT_EQ(p.level, 1);
  EXPECT_EQ(p.jy, 0);
  EXPECT_EQ(p.name, "修士3");
  // Stops the test here if the kit is empty, because the next lines index its first stack.
  ASSERT_FALSE(p.items.empty());
  EXPECT_EQ(p.items[0].wid, 0);  // spirit stones first
  EXPECT_GT(p.items[0].count, 0);
  EXPECT_EQ(p.last_seen_ms, 1000);
  // Ids are unique across stacks and skins.
  std::vector<int> ids;
  for (auto& s : p.items) ids.push_back(s.id);
  for (auto& s : p.skins) ids.push_back(s.id);
  // adjacent_find compares neighbours only, so equal ids must first be sorted next to each other.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

}  // namespace
}  // namespace xxs

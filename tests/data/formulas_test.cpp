/*
 * Checks the game's number formulas and text helpers against fixed tables and against separate
 * calculations. The experience sum need_jy is compared with a 64-bit sum over the playable levels,
 * then with a 32-bit loop that wraps, so both its normal values and its overflow are pinned down.
 * The remaining tests cover the treasure cost, shortened amounts, realm names, numerals and clock
 * texts, with their edges.
 */
#include "data/formulas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "data/globle.h"

namespace {

// Each level i adds i * (i + 1) * h, with h = 10 below level 10 and 9 from there to 29. Level 3
// gives 20 + 60 + 120 = 200, and level 10 adds 10 * 11 * 9 = 990 to 3300. Level 0 costs the same
// as level 1.
TEST(NeedJy, TableOfLevels) {
  struct Case {
    int32_t level;
    int64_t want;
  };
  for (const Case& c : {Case{0, 20}, Case{1, 20}, Case{2, 80}, Case{3, 200}, Case{5, 700},
                        Case{9, 3300}, Case{10, 4290}, Case{11, 5478}}) {
    EXPECT_EQ(data::need_jy(c.level), c.want) << "level " << c.level;
  }
}

TEST(NeedJy, FollowsTheStepwiseFactorOverTheWholeRange) {
  // Independent form of the sum: h(i) by the bands 10,9,9,8,8,... of width 20 after the first 10.
  int64_t sum = 0;
  for (int32_t level = 1; level <= 180; ++level) {
    const int64_t i = level;
    const int64_t h = i < 10 ? 10 : 9 - (i - 10) / 20;
    sum += i * (i + 1) * h;
    ASSERT_EQ(data::need_jy(level), sum) << "level " << level;
  }
  // The terms are all positive up to 180, so if the last sum fits in 32 bits, no playable level
  // wraps.
  EXPECT_LT(data::need_jy(180), int64_t{std::numeric_limits<int32_t>::max()});
}

// The sums as the game writes them: 32-bit terms added with wrap-around.
int64_t looped_need_jy(int32_t level) {
  // Level 0 is counted as level 1, and a negative level leaves the loop with nothing to do. The
  // sum is taken in 64 bits so that adding 1 to the largest level cannot overflow.
  const int64_t n = level == 0 ? 2 : int64_t{level} + 1;
  uint32_t sum = 0;
  for (int64_t i = 0; i < n; ++i) {
    const auto ii = static_cast<int32_t>(i);
    // Both divisions truncate: i = 30 gives (20 - 3) / 2 = 8, and i = 220 gives -1.
    const int32_t h = (20 - ii / 10) / 2;
    // Unsigned arithmetic wraps modulo 2^32, a negative h included; the same overflow in signed
    // integers would be undefined.
    sum += static_cast<uint32_t>(ii) * static_cast<uint32_t>(ii + 1) * static_cast<uint32_t>(h);
  }
  return static_cast<int32_t>(sum);
}

TEST(NeedJy, LevelsFarOutOfRangeWrapLikeTheLoopAndReturnAtOnce) {
  // Past level 219 the factor turns negative and past a few thousand the sum wraps.
  for (int32_t level = 0; level <= 5000; ++level)
    ASSERT_EQ(data::need_jy(level), looped_need_jy(level)) << "level " << level;
  // From 65536 on, i * (i + 1) alone passes 2^32: 65536 * 65537 = 4295032832.
  for (int32_t level : {65535, 65536, 999999, 1234567})
    EXPECT_EQ(data::need_jy(level), looped_need_jy(level)) << "level " << level;
  // A server may send any level; the largest must not cost two billion steps.
  (void)data::need_jy(std::numeric_limits<int32_t>::max());
  (void)data::qixueneed_fabao(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(data::need_jy(std::numeric_limits<int32_t>::min()), 0);
}

TEST(NeedJy, FailedTribulationLossIsHalfTruncated) {
  EXPECT_EQ(data::need_jy(1) / 2, 10);
  EXPECT_EQ(data::need_jy(10) / 2, 2145);
}

TEST(NeedJy, NegativeLevelsSumNothing) {
  EXPECT_EQ(data::need_jy(-1), 0);
  EXPECT_EQ(data::need_jy(-50), 0);
}

TEST(QixueneedFabao, TableOfLevels) {
  struct Case {
    int32_t level;
    int32_t want;
  };
  for (const Case& c : {Case{-5, 0}, Case{-1, 0}, Case{0, 4}, Case{1, 4}, Case{2, 16}, Case{3, 40},
                        Case{4, 80}, Case{5, 140}, Case{10, 880}}) {
    EXPECT_EQ(data::qixueneed_fabao(c.level), c.want) << "level " << c.level;
  }
  for (int32_t level = 1; level <= 200; ++level) {
    // Closed form of the sum of 2 * i * (i + 1): level 3 gives 4 + 12 + 24 = 40, and 2 * 3 * 4 * 5
    // / 3 = 40. One of three consecutive numbers divides by 3, so the division is exact.
    ASSERT_EQ(data::qixueneed_fabao(level), 2 * level * (level + 1) * (level + 2) / 3) << level;
  }
}

TEST(ReturnStr, Amounts) {
  struct Case {
    int32_t amount;
    const char* want;
  };
  for (const Case& c : {Case{0, "0"}, Case{-20, "-20"}, Case{9999, "9999"}, Case{10000, "1万"},
                        Case{12345, "1.23万"}, Case{12399, "1.23万"},  // cut, not rounded
                        Case{100000, "10万"}, Case{123456, "12.34万"}, Case{99999999, "9999.99万"},
                        Case{100000000, "1亿"}, Case{123456789, "1.23亿"},
                        Case{std::numeric_limits<int32_t>::max(), "21.47亿"}}) {
    EXPECT_EQ(data::return_str(c.amount), c.want) << c.amount;
  }
}

TEST(RealmName, NamesLevelsOneToOneEighty) {
  EXPECT_EQ(data::realm_name(1), "凡人一阶");
  EXPECT_EQ(data::realm_name(10), "凡人巅峰");
  EXPECT_EQ(data::realm_name(11), "出世一阶");
  // Level 65 is index 64: realm 64 / 10 = 6, stage 64 % 10 = 4.
  EXPECT_EQ(data::realm_name(65), "化神五阶");
  EXPECT_EQ(data::realm_name(180), "仙主巅峰");
  for (int32_t level = 1; level <= 180; ++level) {
    ASSERT_EQ(data::realm_name(level),
              globle::jingjie[(level - 1) / 10] + globle::jieduan[(level - 1) % 10]);
  }
}

TEST(RealmName, OutOfRangeIsEmpty) {
  // Unchecked, level 0 would index stage -1 and level 181 would index realm 18, one past that of
  // level 180.
  for (int32_t level :
       {0, -1, 181, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    EXPECT_EQ(data::realm_name(level), "") << level;
  }
}

TEST(Sztotxt, NumeralsZeroToTen) {
  ASSERT_EQ(data::sztotxt.size(), 11u);
  EXPECT_EQ(data::sztotxt[0], "零");
  EXPECT_EQ(data::sztotxt[4], "四");
  EXPECT_EQ(data::sztotxt[10], "十");
}

TEST(RetTimeStr, ClockTexts) {
  struct Case {
    int32_t seconds;
    const char* want;
  };
  // Parts are not padded with zeros, and whole days are dropped: 90000 - 86400 = 3600, shown as
  // "1:0:0".
  for (const Case& c : {Case{0, "0"}, Case{59, "59"}, Case{60, "1:0"}, Case{125, "2:5"},
                        Case{3599, "59:59"}, Case{3600, "1:0:0"}, Case{3661, "1:1:1"},
                        Case{86399, "23:59:59"}, Case{86400, "0"}, Case{90000, "1:0:0"}}) {
    EXPECT_EQ(globle::ret_time_str(c.seconds), c.want) << c.seconds;
  }
}

}  // namespace

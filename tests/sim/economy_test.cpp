// A week of the casual player on the server's rules: the target table's first-week rows hold,
// nothing goes negative and no day passes without something won, bought or claimed.
#include "sim/economy.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "util/log.h"

namespace {

using namespace xxs::sim;

class CasualWeek : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xxs::set_log_level(xxs::LogLevel::warn);
    run_ = new xxs::sim::Run(simulate(kind_named("casual"), 7));
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  static xxs::sim::Run* run_;
};
xxs::sim::Run* CasualWeek::run_ = nullptr;

TEST_F(CasualWeek, EveryFeatureOfTheFirstWeekIsUsedByItsDay) {
  EXPECT_EQ(missed_targets(*run_), std::vector<std::string>{});
  std::size_t checked = 0;
  for (const Feature& f : features()) checked += f.casual_day >= 1 && f.casual_day <= 7;
  EXPECT_EQ(checked, 22u) << "every row of the first week is a target";
  // A run that never signed in misses that row, and a day with nothing done is stuck.
  xxs::sim::Run broken = *run_;
  broken.first_day.erase("sign-in");
  broken.days[2].progress_actions = 0;
  EXPECT_EQ(missed_targets(broken),
            (std::vector<std::string>{"sign-in (never, target 1)", "stuck on day 3"}));
}

TEST_F(CasualWeek, NoCurrencyGoesNegativeAndNoDayIsStuck) {
  ASSERT_EQ(run_->days.size(), 7u);
  std::int32_t level = 0;
  for (const Day& d : run_->days) {
    ASSERT_EQ(d.held.size(), currencies().size());
    for (std::size_t i = 0; i < d.held.size(); ++i)
      EXPECT_GE(d.held[i], 0) << currencies()[i].name << " on day " << d.day;
    EXPECT_GT(d.progress_actions, 0) << "nothing to afford or win on day " << d.day;
    EXPECT_GE(d.level, level) << "day " << d.day;
    level = d.level;
  }
  EXPECT_GT(level, 1);
}

TEST_F(CasualWeek, TheSameSeedPlaysTheSameWeekAndTheCsvHasARowPerDay) {
  const xxs::sim::Run again = simulate(kind_named("casual"), 7);
  std::ostringstream a, b;
  write_csv(*run_, a);
  write_csv(again, b);
  EXPECT_EQ(a.str(), b.str());
  std::ostringstream header;
  write_csv_header(header);
  EXPECT_EQ(header.str().rfind("kind,day,level,realm,stones,", 0), 0u);
  std::size_t rows = 0;
  for (const char c : a.str()) rows += c == '\n';
  EXPECT_EQ(rows, 7u);
  EXPECT_EQ(a.str().rfind("casual,1,", 0), 0u);
  EXPECT_THROW(kind_named("whale"), std::invalid_argument);
}

}  // namespace

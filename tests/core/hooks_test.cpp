#include "core/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/zhuye.h"

namespace {

// Hooks run by their order whatever order they were added in, ties as added, and only at
// their own point.
TEST(Hooks, RunByOrderThenAsAddedAndOnlyAtTheirPoint) {
  hooks::Table t;
  std::vector<std::string> ran;
  auto note = [&ran](std::string name) { return [&ran, name](zhuye&) { ran.push_back(name); }; };
  t.add(hooks::Point::fixed_step, 20, note("late"));
  t.add(hooks::Point::fixed_step, 10, note("first of 10"));
  t.add(hooks::Point::escape, 0, note("escape"));
  t.add(hooks::Point::fixed_step, 10, note("second of 10"));
  t.add(hooks::Point::fixed_step, -5, note("early"));
  zhuye z;
  t.run(hooks::Point::fixed_step, z);
  EXPECT_EQ(ran, (std::vector<std::string>{"early", "first of 10", "second of 10", "late"}));
  ran.clear();
  t.run(hooks::Point::start_controls, z);
  EXPECT_TRUE(ran.empty());
  t.run(hooks::Point::escape, z);
  EXPECT_EQ(ran, (std::vector<std::string>{"escape"}));
}

}  // namespace

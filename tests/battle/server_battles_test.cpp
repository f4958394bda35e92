// Battles fought by the server's engine, played through the client's handlers and board.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/battle.h"
#include "game/rules.h"
#include "support/battle_run.h"

namespace {

xxs::battle::Fighter fighter(const std::string& name, std::int64_t power,
                             std::vector<xxs::battle::Skill> bar) {
  xxs::battle::Fighter f;
  f.name = name;
  f.pic = "juese01";
  f.attr.hp = 6 * power;
  f.attr.atk = f.attr.mat = power;
  f.attr.def = f.attr.mdf = power / 2;
  f.attr.shuangbei = 10;
  f.attr.sibei = 5;
  f.attr.xixue = 10;
  f.bar = std::move(bar);
  return f;
}

TEST(ServerBattles, EverySeedPlaysToItsResultOnTheBoard) {
  // The player's own skills on the bar; teams of one to seven a side with moves behind.
  const std::vector<xxs::battle::Skill> bar = {
      {0, 5, 2}, {2, 3, 1}, {4, 2, 1}, {11, 5, 1}, {3, 5, 1}};
  xxs::PlayerData p = xxs::rules::new_player(1, "t", 0);
  p.level = 30;
  int failed = 0;
#if defined(__SANITIZE_THREAD__)
  constexpr std::uint64_t kSeeds = 30;  // the same code paths, at TSan's pace
#elif defined(__SANITIZE_ADDRESS__)
  constexpr std::uint64_t kSeeds = 60;  // every team size and kind still comes round
#else
  constexpr std::uint64_t kSeeds = 200;
#endif
  for (std::uint64_t seed = 0; seed < kSeeds; ++seed) {
    xxs::battle::Setup s;
    if (seed % 3 == 0) {
      s = xxs::battle::test_setup(p);
    } else {
      s.kind = seed % 3 == 1 ? "mijing" : "jjcbat";
      const int n = 1 + static_cast<int>(seed % 7);
      for (int side = 0; side < 2; ++side)
        for (int i = 0; i < n; ++i)
          s.sides[static_cast<std::size_t>(side)].push_back(
              fighter("将" + std::to_string(i), 80 + 5 * i + 3 * side, bar));
    }
    const xxs::battle::Result r = xxs::battle::fight(s, seed);
    const support::BattleRun run = support::play_battle(xxs::battle::battle_messages(s, seed));
    EXPECT_TRUE(run.ok()) << "seed " << seed << ": ended " << run.ended << ", "
                          << run.exceptions.size() << " exceptions";
    EXPECT_TRUE(run.warnings.empty()) << "seed " << seed << ": " << run.warnings.front();
    EXPECT_EQ(run.result, r.victory ? "胜利" : "失败") << "seed " << seed;
    if (!run.ok() && ++failed > 3) break;
  }
}

}  // namespace

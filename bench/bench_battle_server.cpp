// The server's battle engine on one core: battles fought per second, and the pace the
// fights come out at (messages per battle, the battle's length on the client's board and the
// longest pause between two of its messages).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/battle.h"
#include "game/rules.h"

namespace {

using namespace xxs;

battle::Fighter fighter(std::int64_t power, std::vector<battle::Skill> bar) {
  battle::Fighter f;
  f.name = "修士";
  f.pic = "juese01";
  f.attr.hp = 6 * power;
  f.attr.atk = f.attr.mat = power;
  f.attr.def = f.attr.mdf = power / 2;
  f.attr.shuangbei = 10;
  f.attr.sibei = 5;
  f.attr.xixue = 10;
  f.speed = 100;
  f.bar = std::move(bar);
  return f;
}

// 0: a duel without skills; 1: the test battle of a level-50 player with five skills against
// three heart demons; 2 and 3: five and twelve a side, each with five skills.
battle::Setup setup_of(int kind) {
  battle::Setup s;
  s.kind = "mijing";
  const std::vector<battle::Skill> bar = {{0, 5, 2}, {2, 3, 1}, {4, 2, 1}, {11, 5, 1}, {3, 5, 1}};
  if (kind == 0) {
    s.sides[0].push_back(fighter(100, {}));
    s.sides[1].push_back(fighter(100, {}));
  } else if (kind == 1) {
    PlayerData p = rules::new_player(1, "t", 0);
    p.level = 50;
    p.skills = {{0, 5, 2, 1}, {1, 5, 1, 1}, {2, 3, 1, 1}, {4, 2, 1, 1}, {5, 3, 1, 1}};
    s = battle::test_setup(p);
  } else {
    const int n = kind == 2 ? 5 : 12;
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < n; ++i)
        s.sides[static_cast<std::size_t>(side)].push_back(fighter(80 + 5 * i, bar));
  }
  return s;
}

void BM_Battle(benchmark::State& state) {
  const battle::Setup s = setup_of(static_cast<int>(state.range(0)));
  std::uint64_t seed = 0;
  double messages = 0, length_ms = 0, gap_max_ms = 0, actions = 0;
  for (auto _ : state) {
    const battle::Result r = battle::fight(s, ++seed);
    messages += static_cast<double>(r.messages.size());
    actions += r.actions;
    length_ms += static_cast<double>(r.messages.back().at_ms);
    for (std::size_t i = 1; i < r.messages.size(); ++i)
      gap_max_ms =
          std::max(gap_max_ms, static_cast<double>(r.messages[i].at_ms - r.messages[i - 1].at_ms));
    benchmark::DoNotOptimize(r.messages.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["msgs"] = messages / n;
  state.counters["actions"] = actions / n;
  state.counters["board_s"] = length_ms / n / 1000.0;
  state.counters["gap_max_ms"] = gap_max_ms;
}
BENCHMARK(BM_Battle)->ArgName("setup")->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();

// Rankings over 100,000 stored players: answering a ranking request, keeping the ranking in
// step as a player's cultivation changes (what every credited cycle costs), and an arena match.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/rules.h"
#include "util/log.h"

namespace {

constexpr int kPlayers = 100'000;

struct World {
  xxs::ManualClock clock;
  std::unique_ptr<xxs::Game> game;
  xxs::ConnId conn = 1;
  std::string password, id;

  World() {
    xxs::set_log_level(xxs::LogLevel::off);
    std::vector<xxs::PlayerData> players;
    players.reserve(kPlayers);
    for (std::int64_t i = 1; i <= kPlayers; ++i) {
      xxs::PlayerData p = xxs::rules::new_player(i, "t" + std::to_string(i), clock.now_ms());
      p.level = static_cast<std::int32_t>(1 + (i * 7919) % 180);
      p.jy = (i * 104729) % 100000;
      p.social.points = (i * 31) % 5000;
      p.social.mailed_realm = 17;  // no mails to write during the benchmark
      players.push_back(std::move(p));
    }
    xxs::GameOptions o;
    o.fast = true;
    game = std::make_unique<xxs::Game>(clock, std::move(o), std::move(players));
    game->on_connect(conn);
    std::vector<xxs::Outbound> out;
    game->on_message(conn, "login|t1|1.2", out);
    const std::string& login = out.at(0).text;
    const auto a = login.find('|') + 1;
    const auto b = login.find('|', a);
    password = login.substr(a, b - a);
    id = "1";
  }
};

World& world() {
  static World w;
  return w;
}

void BM_RankingRequest(benchmark::State& state) {
  World& w = world();
  const std::string msg =
      "paihang|" + std::to_string(state.range(0)) + "|" + w.password + "|" + w.id;
  std::vector<xxs::Outbound> out;
  for (auto _ : state) {
    out.clear();
    w.clock.advance(10);  // within the flood guard
    w.game->on_message(w.conn, msg, out);
    benchmark::DoNotOptimize(out);
  }
  if (out.empty() || out[0].text.rfind("paihang", 0) != 0) state.SkipWithError("no ranking");
}
BENCHMARK(BM_RankingRequest)->Arg(0)->Arg(1);

// One credited cultivation cycle of the logged-in player, its ranking moved with it.
void BM_CycleKeepsTheRankingInStep(benchmark::State& state) {
  World& w = world();
  const std::string msg = "xiulian||" + w.password + "|" + w.id;
  std::vector<xxs::Outbound> out;
  for (auto _ : state) {
    out.clear();
    w.clock.advance(5000);
    w.game->on_message(w.conn, msg, out);
    benchmark::DoNotOptimize(out);
  }
  if (out.empty()) state.SkipWithError("no cycle reply");
}
BENCHMARK(BM_CycleKeepsTheRankingInStep);

// One arena match: finding an opponent near the player on the points ranking, the battle, and
// both players' points moved in the ranking. A day passes before each, so the daily limit and
// the previous battle's messages are out of the way.
void BM_ArenaMatch(benchmark::State& state) {
  World& w = world();
  const std::string msg = "pipei_battle||" + w.password + "|" + w.id;
  std::vector<xxs::Outbound> out;
  for (auto _ : state) {
    state.PauseTiming();
    w.clock.advance(24LL * 3600 * 1000);
    out.clear();
    w.game->tick(out);
    out.clear();
    state.ResumeTiming();
    w.game->on_message(w.conn, msg, out);
    benchmark::DoNotOptimize(out);
  }
  if (out.empty() || out[0].text != "ss_a2|jjcbat") state.SkipWithError("no arena battle");
}
BENCHMARK(BM_ArenaMatch);

}  // namespace

BENCHMARK_MAIN();

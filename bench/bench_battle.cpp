// The battle board's fixed step on the shipped main scene with 25 combatants and the board
// kept full: a new action every step (the most it takes), so about ninety are in play at
// once, and a heal event every tenth step. Target: well under a millisecond a step.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "battle/battle_board.h"
#include "app/game.h"
#include "core/game_config.h"
#include "data/globle.h"
#include "engine/runtime.h"
#include "engine/scene_loader.h"

namespace {

class BattleBench {
 public:
  BattleBench() {
    register_game();
    globle::reset_for_tests();
    battle::ss_act.clear();
    // Port 1 refuses at once: the controller stays offline and sends nothing.
    game_config().server_address = "127.0.0.1";
    game_config().server_port = 1;
    rt.log().set_stderr_enabled(false);
    eng::SceneLoader loader(XIUXIAN_SOURCE_DIR "/assets/scenes");
    rt.set_scene(loader.load("zhuye"));
    rt.step();
    if (globle::jineng_gouzao_sz.empty()) globle::chushihua_jineng();
    board = battle::current();
    for (int k = 0; k < 25; ++k) {
      ss_bat_juese c;
      c.weizhi = k < 12 ? k : k + 3;
      c.name = "修士" + std::to_string(k);
      c.hp_bfb = 1;
      c.pic = "juese01";
      globle::ss_bat_juese.push_back(c);
    }
    globle::ss_bat_star = 1;
    rt.step();
  }

  // One action of side A on side B or back, varied so that every distance occurs.
  void feed(int64_t i) {
    ss_bat_log a;
    const int32_t k = static_cast<int32_t>(i % 25);
    a.subject = k;
    a.targer = k < 12 ? 12 + static_cast<int32_t>(i * 7 % 13) : static_cast<int32_t>(i * 5 % 12);
    a.sh = 100 + k;
    a.subject_bfb = 0.8f;
    a.target_bfb = 0.5f;
    a.cri = static_cast<int32_t>(i % 4) - 2;
    a.rehp = i % 3 == 0 ? 20 : 0;
    a.subject_nq = 40;
    a.target_nq = 60;
    a.jid = -1;
    globle::battle_ss_log.push_back(a);
    if (i % 10 == 0) {
      rehp_c e;
      e.wsz = "0[1[2[3[4[5";
      e.rehp = 50;
      e.zt = "start";
      e.style = static_cast<int32_t>(i / 10 % 2);
      bool placed = false;
      for (rehp_c& slot : globle::ss_log_rehp)
        if (slot.zt == "end") {
          slot = e;
          placed = true;
          break;
        }
      if (!placed) globle::ss_log_rehp.push_back(e);
    }
  }

  size_t in_play() const {
    size_t n = 0;
    for (const ss_act_log& a : battle::ss_act) n += a.zt != "end";
    return n;
  }

  eng::Runtime rt;
  battle* board = nullptr;
};

void BM_BoardStep25(benchmark::State& state) {
  BattleBench b;
  int64_t i = 0;
  for (; i < 300; ++i) {  // fill the board first
    b.feed(i);
    b.board->fixed_step();
  }
  for (auto _ : state) {
    b.feed(i++);
    b.board->fixed_step();
  }
  state.counters["in_play"] = static_cast<double>(b.in_play());
}
BENCHMARK(BM_BoardStep25)->Unit(benchmark::kMicrosecond);

// The whole fixed step of the main scene during such a battle: the board, the controller
// and every effect component on the 25 panels.
void BM_MainSceneStepInBattle(benchmark::State& state) {
  BattleBench b;
  int64_t i = 0;
  for (; i < 300; ++i) {
    b.feed(i);
    b.rt.step();
  }
  for (auto _ : state) {
    b.feed(i++);
    b.rt.fixed_step();
  }
  state.counters["in_play"] = static_cast<double>(b.in_play());
}
BENCHMARK(BM_MainSceneStepInBattle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

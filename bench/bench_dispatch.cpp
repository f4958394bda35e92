// Inbound dispatch: the cost of splitting a message and finding its handler, with handlers
// that do nothing, for a mix of keywords that match and keywords that do not.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/zhuye.h"

namespace {

void BM_FenxiGet(benchmark::State& state) {
  for (auto k : dispatch::kInboundKeywords) dispatch::add(k, [](zhuye&, const data::Fields&) {});
  zhuye z;
  const std::vector<std::string> mix = {
      "xiulian|123456|20|5",
      "chat|道友|今天天气不错|12",
      "getwupin|1[0[500[0|2[1[30[0|3[4[12[0",
      "ss_b|1]2]300]0.5]0.4]0]0]0.3]0.2]0]0",
      "xinxi|购买成功!",
      "liulian|3]5]7",
      "not_a_keyword|1|2",
      "12345",
      "Xiulian|1|2|3",
      "ss_rep|1]2",
  };
  // The fixed step moves each text out of the queue; copies made ahead keep that copy out of
  // the timing.
  std::vector<std::string> batch;
  size_t i = 0;
  for (auto _ : state) {
    if (i == batch.size()) {
      state.PauseTiming();
      batch.clear();
      for (int r = 0; r < 1000; ++r) batch.insert(batch.end(), mix.begin(), mix.end());
      i = 0;
      state.ResumeTiming();
    }
    z.fenxi_get(std::move(batch[i++]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FenxiGet);

}  // namespace

BENCHMARK_MAIN();

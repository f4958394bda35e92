// Framing throughput on a full 100 KiB read of typical server messages, next to a bare memchr
// scan for ';' over the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "net/framer.h"

namespace {

// Mixes of typical server messages filling one full read. The first is the everyday traffic
// (cultivation, battle and inventory replies, chat with short Chinese lines); the second is
// chat-heavy, about a fifth of its bytes in multibyte characters.
std::string typical_read(bool chat_heavy) {
  const char* everyday[] = {
      "xiulian|12345|67|10;", "chat|道友|你好|12;",         "ss_b|1]2]305]0.75]0.5]0]0]40]20]-1]0;",
      "wupin_add|4|1200;",    "ss_rep|0.5]1[2]120]30]1]0;", "getwupin|0[12000[0|1[53[0|4[1200[0;"};
  const char* heavy[] = {"xiulian|12345|67|10;",
                         "chat|道友|今日修为大涨,可喜可贺|12;",
                         "ss_b|1]2]305]0.75]0.5]0]0]40]20]-1]0;",
                         "wupin_add|4|1200;",
                         "ss_rep|0.5]1[2]120]30]1]0;",
                         "getwupin|0[12000[0|1[53[0|4[1200[0;"};
  const char* const* mix = chat_heavy ? heavy : everyday;
  std::string read;
  const std::size_t size = 100 * 1024;
  for (std::size_t i = 0; read.size() < size; ++i) read += mix[i % 6];
  read.resize(size);  // ends inside a message, as a real full read does
  return read;
}

void BM_MemchrScan(benchmark::State& state) {
  const std::string read = typical_read(state.range(0) != 0);
  for (auto _ : state) {
    std::size_t count = 0;
    const char* p = read.data();
    const char* end = p + read.size();
    while (const auto* semi = static_cast<const char*>(std::memchr(p, ';', end - p))) {
      ++count;
      p = semi + 1;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * read.size()));
}
BENCHMARK(BM_MemchrScan)->ArgName("chat_heavy")->Arg(0)->Arg(1);

// The framer's own work: split, UTF-8 check and hand-over of each message as a view.
void BM_FramerViews(benchmark::State& state) {
  const std::string read = typical_read(state.range(0) != 0);
  net::Framer framer;
  for (auto _ : state) {
    std::size_t count = 0;
    framer.feed(read, [&](std::string_view m) { count += m.size(); });
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * read.size()));
}
BENCHMARK(BM_FramerViews)->ArgName("chat_heavy")->Arg(0)->Arg(1);

// As the receive thread uses it: every message copied into its own std::string.
void BM_FramerStrings(benchmark::State& state) {
  const std::string read = typical_read(state.range(0) != 0);
  net::Framer framer;
  std::vector<std::string> out;
  for (auto _ : state) {
    out.clear();
    framer.feed(read, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * read.size()));
}
BENCHMARK(BM_FramerStrings)->ArgName("chat_heavy")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

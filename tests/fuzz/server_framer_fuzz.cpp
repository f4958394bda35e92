// The server's framer: without a cap, the same messages whatever the read boundaries; with a
// small cap, what it gives before it refuses is a prefix of those, it never holds more than the
// cap between reads, and when it never refuses it gives them all.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "net/framer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reads = fuzz::reads_of(data, size);
  std::string all;
  for (auto r : reads) all.append(r);

  xxs::Framer whole;
  std::vector<std::string> at_once;
  if (!whole.feed(all, [&](std::string_view m) { at_once.emplace_back(m); })) std::abort();

  xxs::Framer cut;
  std::vector<std::string> by_reads;
  for (auto r : reads)
    if (!cut.feed(r, [&](std::string_view m) { by_reads.emplace_back(m); })) std::abort();
  if (by_reads != at_once || cut.pending() != whole.pending()) std::abort();

  const std::size_t cap = size > 0 ? data[0] % 17 : 0;
  xxs::Framer capped(cap);
  std::vector<std::string> before;
  bool refused = false;
  for (auto r : reads) {
    if (!capped.feed(r, [&](std::string_view m) { before.emplace_back(m); })) {
      refused = true;
      break;
    }
    if (capped.pending() > cap) std::abort();
  }
  if (before.size() > at_once.size()) std::abort();
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != at_once[i]) std::abort();
  if (!refused && before.size() != at_once.size()) std::abort();
  for (const auto& m : at_once)
    if (m.empty() || m.find(';') != std::string::npos) std::abort();
  return 0;
}

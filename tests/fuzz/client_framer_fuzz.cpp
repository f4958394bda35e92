// The client's framer: whatever the read boundaries, the same messages in the same order, each
// non-empty, without ';', and well-formed UTF-8.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "net/framer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reads = fuzz::reads_of(data, size);
  net::Framer cut;
  std::vector<std::string> by_reads;
  for (auto r : reads) cut.feed(r, by_reads);
  net::Framer whole;
  std::vector<std::string> at_once;
  std::string all;
  for (auto r : reads) all.append(r);
  whole.feed(all, at_once);
  if (by_reads != at_once) std::abort();
  if (cut.pending() != whole.pending()) std::abort();
  for (const auto& m : by_reads) {
    if (m.empty() || m.find(';') != std::string::npos || !net::is_valid_utf8(m)) std::abort();
  }
  return 0;
}

// make_players: writes a database of N new players through the server's own storage, for the
// start-up and memory figures of bench/server_figures.sh. Accounts are "load0" ... "load<N-1>",
// the identifiers load_server logs in with.
//
//   make_players FILE N
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/rules.h"
#include "store/store.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_players FILE N\n");
    return 2;
  }
  const long n = std::atol(argv[2]);
  if (n < 1 || n > 10'000'000) {
    std::fprintf(stderr, "make_players: N must be 1 to 10000000\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  xxs::Store store(argv[1]);
  const std::int64_t now = 1'700'000'000'000;
  constexpr long kBatch = 20000;
  for (long first = 0; first < n; first += kBatch) {
    std::vector<xxs::PlayerSave> batch;
    for (long i = first; i < std::min(n, first + kBatch); ++i)
      batch.push_back({xxs::rules::new_player(i + 1, "load" + std::to_string(i), now),
                       xxs::kDirtyAll});
    store.save(batch);
  }
  std::printf("make_players: %ld players in %.1f s\n", n,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  return 0;
}

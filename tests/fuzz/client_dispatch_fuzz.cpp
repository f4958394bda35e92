// The client's inbound handling: a fresh headless main scene, logged in, takes the input as a
// sequence of messages (split on ';' as the wire is), one per fixed step, with every handler
// the game registers. A handler may refuse a message (the error panel shows it); it must not
// crash, read out of bounds or hang.
#include <string>

#include "fuzz_input.h"
#include "support/game_scene.h"

namespace {
// A few more steps than messages, so that replies that act later (timers, chains) run too.
constexpr int kTrailingSteps = 3;
constexpr std::size_t kMaxMessages = 256;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A fresh scene for each input, so that a finding replays from its input alone.
  support::GameScene g;
  g.start();
  g.handle("login|fuzz-credential|修士1|1|1|0|0");
  std::size_t n = 0;
  for (auto m : fuzz::messages_of(data, size)) {
    if (++n > kMaxMessages) break;
    g.handle(std::string(m));
  }
  g.step(kTrailingSteps);
  return 0;
}

// The server's request handling: Game::on_message with a manual clock and four connections
// from two addresses. The input is a sequence of lines; the first byte of a line says what
// happens:
//   low two bits: the connection (0 to 3); next two bits: 0 a message (the rest of the line,
//   split on ';' as the network side does), 1 the clock moves on (the rest as milliseconds,
//   up to a day), 2 the connection goes and a new one comes in its place, 3 a save.
// Credentials are "pw" so that inputs can carry them. Every outbound text must be sendable: no
// ';' inside it, valid UTF-8, addressed to a live connection or to everyone.
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "game/clock.h"
#include "game/game.h"
#include "util/log.h"
#include "util/text.h"

namespace {

struct Setup {
  Setup() { xxs::set_log_level(xxs::LogLevel::off); }
};

void check(const std::vector<xxs::Outbound>& out, const std::array<xxs::ConnId, 4>& live) {
  for (const auto& o : out) {
    if (o.text.find(';') != std::string::npos || !xxs::valid_utf8(o.text)) std::abort();
    if (o.to == xxs::kBroadcast) continue;
    bool known = false;
    for (auto c : live) known = known || c == o.to;
    if (!known) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  xxs::ManualClock clock;
  xxs::GameOptions options;
  options.make_credential = [] { return std::string("pw"); };
  xxs::Game game(clock, std::move(options));
  std::array<xxs::ConnId, 4> live{};
  xxs::ConnId next = 1;
  auto address = [](std::size_t k) { return k < 2 ? "203.0.113.1" : "198.51.100.2"; };
  for (std::size_t k = 0; k < live.size(); ++k) {
    live[k] = next++;
    game.on_connect(live[k], address(k));
  }
  std::vector<xxs::Outbound> out;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 0;
  while (!rest.empty() && ++lines <= 512) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (line.empty()) continue;
    const auto op = static_cast<unsigned char>(line[0]);
    const std::size_t k = op & 3;
    line.remove_prefix(1);
    switch ((op >> 2) & 3) {
      case 0:
        for (auto m :
             fuzz::messages_of(reinterpret_cast<const std::uint8_t*>(line.data()), line.size())) {
          if (!xxs::valid_utf8(m)) continue;  // the network side drops these
          out.clear();
          game.on_message(live[k], m, out);
          check(out, live);
        }
        break;
      case 1: {
        const auto ms = xxs::parse_i64(line);
        if (ms && *ms >= 0 && *ms <= 86'400'000) clock.advance(*ms);
        break;
      }
      case 2:
        game.on_disconnect(live[k]);
        live[k] = next++;
        game.on_connect(live[k], address(k));
        break;
      default:
        game.take_dirty();
        break;
    }
  }
  game.on_shutdown();
  game.take_dirty();
  return 0;
}

// A runner that plays a battle through the real handlers and the board's fixed step to its end,
// on the shipped main scene against a fake server peer (support/main_scene.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/globle.h"
#include "engine/lookup.h"
#include "engine/runtime.h"
#include "core/panels.h"
#include "support/main_scene.h"

namespace support {

struct BattleRun {
  bool ended = false;                   // the result was shown (the exit control came up)
  bool error_panel = false;             // the error panel was shown at some point
  int steps = 0;                        // fixed steps run
  std::string result;                   // the result word, "胜利" or "失败"
  std::vector<std::string> warnings;    // e.g. an action naming a combatant not in the roster
  std::vector<std::string> exceptions;  // what the error panel showed
  // Ended, and without an error panel. Dropped messages show in `warnings` only.
  bool ok() const { return ended && !error_panel && exceptions.empty(); }
};

// One message and when it reaches the client, in milliseconds from the battle's first message.
struct TimedText {
  int64_t at_ms = 0;
  std::string text;  // without the ending ';'
};

// Feeds the messages through the real inbound handlers as they fall due (a fixed step is
// 20 ms; the controller takes one queued message per step), and steps until the board shows
// the result or `max_steps` have passed. `skills` are the player's skills (their `jid` and
// `shiyong` fill the skill bar).
inline BattleRun play_battle_timed(const std::vector<TimedText>& messages, int max_steps = 30000,
                                   const std::vector<jineng>& skills = {}) {
  MainScene m;
  globle::list_jineng = skills;
  size_t next = 0;
  BattleRun r;
  while (r.steps < max_steps) {
    const int64_t now_ms = int64_t{r.steps} * 1000 / eng::Runtime::kStepsPerSecond;
    for (; next < messages.size() && messages[next].at_ms <= now_ms; ++next)
      m.inbound(messages[next].text);
    m.step();
    ++r.steps;
    r.error_panel = r.error_panel || m.error_panel_shown();
    if (next == messages.size() && m.controller->link.message.size() == 0 &&
        m.shown(m.exit_control())) {
      r.ended = true;
      break;
    }
  }
  if (eng::Text* word = eng::child_text(&m.exit_control(), 0)) r.result = word->text;
  r.warnings = m.warnings;
  r.exceptions = m.exceptions;
  return r;
}

// The same for message texts that all arrive at once, in the order the server sent them.
inline BattleRun play_battle(const std::vector<std::string>& messages, int max_steps = 30000,
                             const std::vector<jineng>& skills = {}) {
  std::vector<TimedText> timed;
  for (const std::string& text : messages) timed.push_back({0, text});
  return play_battle_timed(timed, max_steps, skills);
}

// The same for the bytes as they came over the wire: messages each ended by ';'.
inline BattleRun play_battle_wire(std::string_view bytes, int max_steps = 30000,
                                  const std::vector<jineng>& skills = {}) {
  std::vector<std::string> messages;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find(';', start);
    if (end == std::string_view::npos) break;  // an unfinished message is never handled
    messages.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return play_battle(messages, max_steps, skills);
}

}  // namespace support

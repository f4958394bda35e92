// The main scene as shipped (assets/scenes/zhuye.yaml, with its battle board) against a fake
// server peer, and a runner that plays a battle through the real handlers and the board's
// fixed step to its end.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "battle/battle_board.h"
#include "app/game.h"
#include "core/game_config.h"
#include "core/zhuye.h"
#include "data/globle.h"
#include "engine/lookup.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "engine/scene_loader.h"
#include "support/fake_peer.h"
#include "support/temp_dir.h"
#include "core/panels.h"

namespace support {

class MainScene {
 public:
  MainScene() {
    register_game();
    globle::reset_for_tests();
    battle::ss_act.clear();
    globle::tapid = "12345678";
    game_config().server_address = "127.0.0.1";
    game_config().server_port = peer.port();
    game_config().contact = "";
    prefs = std::make_unique<eng::Prefs>(dir.path());
    rt.prefs = prefs.get();
    rt.log().set_stderr_enabled(false);
    rt.log().add_receiver([this](const std::string& text, const std::string&, eng::LogType t) {
      if (t == eng::LogType::Warning) warnings.push_back(text);
      if (t == eng::LogType::Exception) exceptions.push_back(text);
    });
    eng::SceneLoader loader(XIUXIAN_SOURCE_DIR "/assets/scenes");
    std::unique_ptr<eng::Scene> s = loader.load("zhuye");
    scene = s.get();
    rt.set_scene(std::move(s));
    rt.step();  // wake and start: the controller starts connecting, the board makes its panels
    controller = zhuye::current();
    board = battle::current();
    // The connection completes on a later step; requests sent before it would be dropped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (controller && !controller->link.connected() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      rt.step();
    }
  }
  ~MainScene() { battle::ss_act.clear(); }
  MainScene(const MainScene&) = delete;
  MainScene& operator=(const MainScene&) = delete;

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) rt.step();
  }
  // Queues a text as the receive thread would; the controller takes one per step.
  void inbound(const std::string& text) { controller->link.message.push_back(text); }
  void handle(const std::string& text) {
    inbound(text);
    step();
  }

  eng::Object& slot(std::string_view kind, size_t n) const { return scene->slots.at(kind, n); }
  float alpha(const eng::Object& o) const {
    auto* g = o.get<eng::CanvasGroup>();
    return g ? g->alpha : -1;
  }
  bool shown(const eng::Object& o) const { return alpha(o) == 1; }
  bool error_panel_shown() const { return shown(scene->slots.at("endbutton")); }
  eng::Object& exit_control() const { return slot("button", 27); }
  eng::Object& combatant(size_t k) const { return *board->list_Image_ss.at(k); }

  // Declared before the runtime so that they outlive its log.
  std::vector<std::string> warnings;
  std::vector<std::string> exceptions;
  FakePeer peer;
  TempDir dir;
  std::unique_ptr<eng::Prefs> prefs;
  eng::Runtime rt;
  eng::Scene* scene = nullptr;
  zhuye* controller = nullptr;
  battle* board = nullptr;
};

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

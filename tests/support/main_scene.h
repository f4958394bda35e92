// The main scene as shipped (assets/scenes/zhuye.yaml, with its battle board) and every game
// behaviour, against a fake server peer. Construction wakes the controller and waits for its
// connection; start() also logs in. Steps go one at a time through the real runtime, and the
// console reaches the scene as the automation does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/game.h"
#include "battle/battle_board.h"
#include "core/game_config.h"
#include "core/zhuye.h"
#include "data/globle.h"
#include "engine/console.h"
#include "engine/group.h"
#include "engine/pick.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "engine/scene_loader.h"
#include "entry/console_hooks.h"
#include "support/fake_peer.h"
#include "support/step_until.h"
#include "support/temp_dir.h"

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
    install_console_hooks(console);
    rt.step();  // wake and start: the controller starts connecting, the board makes its panels
    controller = zhuye::current();
    board = battle::current();
    // The connection completes on a later step; requests sent before it would be dropped.
    if (controller) step_until([this] { return controller->link.connected(); });
  }
  ~MainScene() { battle::ss_act.clear(); }
  MainScene(const MainScene&) = delete;
  MainScene& operator=(const MainScene&) = delete;

  // Logs in: the peer has the login request, the controller gets the reply.
  void start() {
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(peer.wait_connection());
    ASSERT_TRUE(controller->link.connected());
    ASSERT_TRUE(peer.wait_for_message(1));
    controller->link.message.push_back("login|tok-w1r3|道友|11|42|500|1");
    rt.step();
    rt.step();
  }

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) rt.step();
  }
  // Steps until `done` holds (support/step_until.h).
  template <class Pred>
  bool step_until(Pred done) {
    return support::step_until(rt, done);
  }
  // Queues a text as the receive thread would; the controller takes one per step.
  void inbound(const std::string& text) { controller->link.message.push_back(text); }
  void handle(const std::string& text) {
    inbound(text);
    step();
  }

  // One console command; its JSON answer.
  nlohmann::json cmd(const std::string& line) {
    return nlohmann::json::parse(console.handle(line));
  }
  // Whether the widget a console selector names is on screen and can be hit.
  bool shown(const std::string& sel) {
    nlohmann::json g = cmd("get " + sel);
    return g.contains("effective_alpha") && g["effective_alpha"].get<float>() > 0 &&
           g.value("hit_testing", true);
  }
  int music_plays() { return cmd("sound")["sources"]["music"]["plays"].get<int>(); }

  // An object's rect as drawn, in canvas units (hidden panels are laid out all the same).
  eng::CanvasRect drawn_rect(const eng::Object* o) {
    std::vector<eng::DrawItem> order;
    eng::drawing_order(*scene, order);
    for (const auto& it : order)
      if (it.object == o) {
        const eng::LocalRect r = eng::local_rect(*o, it.size);
        const eng::Vec2 a = it.world.apply({r.x0, r.y0}), b = it.world.apply({r.x1, r.y1});
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      }
    ADD_FAILURE() << "not drawn: " << o->path();
    return {};
  }
  static bool meet(const eng::CanvasRect& a, const eng::CanvasRect& b) {
    return a.x0 < b.x1 && a.x1 > b.x0 && a.y0 < b.y1 && a.y1 > b.y0;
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
  eng::Console console{rt};
  eng::Scene* scene = nullptr;
  zhuye* controller = nullptr;
  battle* board = nullptr;
};

}  // namespace support

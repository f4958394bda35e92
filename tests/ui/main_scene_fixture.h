// The shipped main scene with every game behaviour, driven through the console against a fake
// server: what a player's taps reach, as the scene designer wired it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/game.h"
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
#include "support/temp_dir.h"

namespace support {

class MainScene {
 public:
  MainScene() {
    register_game();
    globle::reset_for_tests();
    globle::tapid = "12345678";
    game_config().server_address = "127.0.0.1";
    game_config().server_port = peer.port();
    game_config().contact = "";
    prefs = std::make_unique<eng::Prefs>(dir.path());
    rt.prefs = prefs.get();
    rt.log().set_stderr_enabled(false);
    eng::SceneLoader loader(std::string(XIUXIAN_SOURCE_DIR) + "/assets/scenes");
    auto s = loader.load("zhuye");
    scene = s.get();
    rt.set_scene(std::move(s));
    install_console_hooks(console);
  }

  // Wakes and starts the controller, waits for the connection and logs in.
  void start() {
    rt.step();
    controller = zhuye::current();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(peer.wait_connection());
    ASSERT_TRUE(step_until([this] { return controller->link.connected(); }));
    ASSERT_TRUE(peer.wait_for_message(1));
    controller->link.message.push_back("login|tok-w1r3|道友|11|42|500|1");
    rt.step();
    rt.step();
  }

  template <class Pred>
  bool step_until(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      rt.step();
    }
    return true;
  }

  // One console command; its JSON answer.
  nlohmann::json cmd(const std::string& line) {
    return nlohmann::json::parse(console.handle(line));
  }

  // The object a console selector names (its "get" answer must be found).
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

  FakePeer peer;
  TempDir dir;
  std::unique_ptr<eng::Prefs> prefs;
  eng::Runtime rt;
  eng::Console console{rt};
  eng::Scene* scene = nullptr;
  zhuye* controller = nullptr;
};

}  // namespace support

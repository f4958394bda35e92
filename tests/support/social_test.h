// Shared fixture of the social feature tests: a started main scene after its login reply.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/panels.h"
#include "engine/lookup.h"
#include "support/game_scene.h"

namespace support {

class SocialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.start();
    ASSERT_TRUE(g.peer.wait_connection());
    ASSERT_TRUE(g.peer.wait_for_message(1));  // the login request
    g.handle("login|tok|道友|1|42|0|0");
    warnings_handle = g.rt.log().add_receiver(
        [this](const std::string& text, const std::string&, eng::LogType type) {
          if (type == eng::LogType::Warning) warnings.push_back(text);
        });
  }
  void TearDown() override { g.rt.log().remove_receiver(warnings_handle); }

  zhuye& z() { return *g.controller; }
  void tap(eng::Object& o) { o.get<eng::Button>()->click(); }
  static float alpha(eng::Object* o) { return o->get<eng::CanvasGroup>()->alpha; }
  static std::string child(eng::Object* o, size_t k) { return eng::child_text(o, k)->text; }
  bool error_shown() { return alpha(&g.endbutton()) == 1; }
  void clear_error() { g.endbutton().get<eng::CanvasGroup>()->alpha = 0; }
  // Waits for the request that starts with `prefix` and returns it whole.
  std::string sent(const std::string& prefix) {
    auto m = g.peer.wait_for_message(
        [&](std::string_view s) { return s.substr(0, prefix.size()) == prefix; });
    return m ? *m : "";
  }
  // Waits for exactly this request.
  bool got(const std::string& message) {
    return g.peer.wait_for_message([&](std::string_view s) { return s == message; }).has_value();
  }
  // Whether a request starting with `prefix` went out (after a few steps for the socket).
  bool was_sent(const std::string& prefix) {
    g.step(3);
    g.peer.wait_for_message(0);
    for (const std::string& m : g.peer.received())
      if (m.substr(0, prefix.size()) == prefix) return true;
    return false;
  }
  std::string last_notice() { return newest_line(z().container(2)); }

  GameScene g;
  std::vector<std::string> warnings;
  int warnings_handle = 0;
};

}  // namespace support

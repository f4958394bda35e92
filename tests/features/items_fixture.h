// A main scene logged in as player 42 with credential "tok", with the log's warnings kept and
// ways to read what the client sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lookup.h"
#include "support/game_scene.h"

namespace items_test {

class ItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.start();
    ASSERT_TRUE(g.peer.wait_connection());
    g.rt.log().add_receiver([this](const std::string& text, const std::string&, eng::LogType t) {
      if (t == eng::LogType::Warning) warnings.push_back(text);
      if (t == eng::LogType::Exception) exceptions.push_back(text);
    });
    g.handle("login|tok|道友|5|42|0|0");
    ASSERT_TRUE(g.peer.wait_for_message(1));
  }
  zhuye& z() { return *g.controller; }

  // Every request sent after the login request, in order.
  std::vector<std::string> requests() {
    auto r = g.peer.received();
    if (!r.empty()) r.erase(r.begin());
    return r;
  }
  // Waits for `n` requests after the login request and returns them.
  std::vector<std::string> wait_requests(size_t n) {
    EXPECT_TRUE(g.peer.wait_for_message(n + 1));
    return requests();
  }
  // The last request, after waiting for `n` in all.
  std::string last_request(size_t n) {
    auto r = wait_requests(n);
    return r.size() >= n ? r[n - 1] : "";
  }
  std::string child_text(eng::Object* o, size_t k) {
    eng::Text* t = eng::child_text(o, k);
    return t ? t->text : "<none>";
  }
  float alpha(eng::Object& o) { return o.get<eng::CanvasGroup>()->alpha; }
  float button_alpha(size_t n) { return alpha(z().button(n)); }
  float button2_alpha(size_t n) { return alpha(z().button2(n)); }
  bool error_panel_shown() { return alpha(g.endbutton()) == 1; }

  support::GameScene g;
  std::vector<std::string> warnings;
  std::vector<std::string> exceptions;
};

}  // namespace items_test

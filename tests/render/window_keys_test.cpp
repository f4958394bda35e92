// What the window does with Escape and a phone's back key, with no field taking text: they
// reach the game. Runs on SDL's dummy video driver (no display).
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/behaviour.h"
#include "engine/runtime.h"
#include "engine/sdl/sdl_backend.h"

namespace {

struct KeyCounter : eng::BehaviourOf<KeyCounter> {
  std::string_view kind() const override { return "key_counter"; }
  int escapes = 0;
  void key_pressed(eng::Key k) override {
    if (k == eng::Key::escape) ++escapes;
  }
};

void press(SDL_Keycode key) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.keysym.sym = key;
  ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

TEST(WindowKeys, EscapeAndTheBackKeyReachTheGame) {
  eng::Runtime rt;
  rt.log().set_stderr_enabled(false);
  std::unique_ptr<eng::Backend> window;
  try {
    window = make_window_backend(540, 960);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no window here: " << e.what();
  }
  auto s = std::make_unique<eng::Scene>("test");
  eng::Object& root = s->root();
  auto* counter = root.add<KeyCounter>();
  rt.set_scene(std::move(s));
  rt.step();  // starts the behaviour

  press(SDLK_ESCAPE);
  window->pump_events(rt);
  EXPECT_EQ(counter->escapes, 1);
  press(SDLK_AC_BACK);
  window->pump_events(rt);
  EXPECT_EQ(counter->escapes, 2);
}

}  // namespace

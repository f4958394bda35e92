// What the window does with Escape and a phone's back key, with no field taking text: they
// reach the game; and with the mouse wheel over a list. Runs on SDL's dummy video driver (no
// display).
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/behaviour.h"
#include "engine/runtime.h"
#include "engine/scroll_view.h"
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

// A window on the dummy driver, or a skipped test where none can open.
class WindowKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.log().set_stderr_enabled(false);
    try {
      window = make_window_backend(540, 960);
    } catch (const std::exception& e) {
      GTEST_SKIP() << "no window here: " << e.what();
    }
  }
  eng::Runtime rt;
  std::unique_ptr<eng::Backend> window;
};

TEST_F(WindowKeys, EscapeAndTheBackKeyReachTheGame) {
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

TEST_F(WindowKeys, TheWheelScrollsTheListUnderThePointer) {
  auto s = std::make_unique<eng::Scene>("test");
  s->root().rect.size_delta = {1080, 1920};
  // The left half of the canvas, with rows twice its height.
  eng::Object* list = s->root().create_child("list");
  list->position = {-270, 0, 0};
  list->rect.size_delta = {540, 1920};
  list->add<eng::ScrollView>()->step = 100;
  list->create_child("rows")->rect.size_delta = {540, 3840};
  list->child(0)->position = {0, -960, 0};
  rt.set_scene(std::move(s));
  window->present(*rt.scene());  // pointer positions map through the frame as drawn
  auto wheel = [&](int x, float notches) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.y = static_cast<Sint32>(notches);
    ev.wheel.preciseY = notches;
    ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ev.wheel.mouseX = x;
    ev.wheel.mouseY = 480;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
    window->pump_events(rt);
  };
  wheel(100, -2);  // window pixels: over the list
  EXPECT_FLOAT_EQ(eng::scroll_offset(*list), 200);
  wheel(100, 0.5f);
  EXPECT_FLOAT_EQ(eng::scroll_offset(*list), 150);
  wheel(400, -2);  // over the right half: no list there
  EXPECT_FLOAT_EQ(eng::scroll_offset(*list), 150);
}

}  // namespace

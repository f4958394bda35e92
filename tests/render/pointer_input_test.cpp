// What the window's pointer and keys do: taps, scroll-bar drags and typing into a field.
#include "engine/pointer_input.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/runtime.h"

namespace {

class PointerInputTest : public ::testing::Test {
 protected:
  PointerInputTest() {
    rt.log().set_stderr_enabled(false);
    auto s = std::make_unique<eng::Scene>("test");
    scene = s.get();
    rt.set_scene(std::move(s));
    eng::Object& root = scene->root();
    ok = root.create_child("ok");
    ok->position = {0, 300, 0};
    ok->rect.size_delta = {200, 100};
    ok->add<eng::Image>();
    ok->add<eng::Button>()->add_listener([this] { ++taps; });
    bar = root.create_child("bar");
    bar->rect.size_delta = {500, 40};  // x from -250 to 250
    bar->add<eng::Image>();
    auto* sb = bar->add<eng::ScrollBar>();
    sb->handle_size = 0.2f;  // the handle's centre travels from -200 to 200
    sb->add_listener([this](float v) { values.push_back(v); });
    field = root.create_child("field");
    field->position = {0, -300, 0};
    field->rect.size_delta = {400, 80};
    field->add<eng::Image>();
    field->add<eng::InputField>()->character_limit = 4;
  }
  void click(eng::Vec2 p) {
    in.press(rt, p);
    in.release(rt, p);
  }
  eng::Runtime rt;
  eng::Scene* scene = nullptr;
  eng::Object *ok = nullptr, *bar = nullptr, *field = nullptr;
  eng::PointerInput in;
  int taps = 0;
  std::vector<float> values;
};

TEST_F(PointerInputTest, ATapIsAPressAndReleaseOnTheSameButton) {
  click({0, 300});
  EXPECT_EQ(taps, 1);
  in.press(rt, {0, 300});
  in.release(rt, {0, 0});  // slid off onto the bar
  in.press(rt, {0, 0});
  in.release(rt, {0, 300});  // slid onto the button
  EXPECT_EQ(taps, 1);
  in.press(rt, {0, 300});
  ok->destroy();
  eng::sweep_destroyed(scene->root());
  in.release(rt, {0, 300});  // gone with its panel: nothing to tap, nothing touched
  EXPECT_EQ(taps, 1);
}

TEST_F(PointerInputTest, DraggingMovesTheHandleWithinTheTrackAndNotifiesOnChange) {
  auto* sb = bar->get<eng::ScrollBar>();
  in.press(rt, {-240, 0});
  EXPECT_FLOAT_EQ(sb->value(), 0);
  EXPECT_TRUE(values.empty());  // already at 0: no change, no call
  in.move(rt, {0, 10});
  EXPECT_FLOAT_EQ(sb->value(), 0.5f);
  in.move(rt, {900, 900});  // off the bar, still dragging
  EXPECT_FLOAT_EQ(sb->value(), 1);
  in.release(rt, {100, 0});
  EXPECT_FLOAT_EQ(sb->value(), 0.75f);
  EXPECT_EQ(values, (std::vector<float>{0.5f, 1, 0.75f}));
  in.move(rt, {-200, 0});  // released: moving does nothing
  EXPECT_FLOAT_EQ(sb->value(), 0.75f);

  bar->add<eng::CanvasGroup>()->interactable = false;
  in.press(rt, {-200, 0});
  EXPECT_FLOAT_EQ(sb->value(), 0.75f);
}

TEST_F(PointerInputTest, TypingGoesToTheFocusedFieldWithinItsLimitInCharacters) {
  auto* f = field->get<eng::InputField>();
  in.type(rt, "不进");  // nothing focused yet
  EXPECT_EQ(f->text, "");
  click({0, -300});
  in.type(rt, "道友");
  in.type(rt, "你好呀");
  EXPECT_EQ(f->text, "道友你好");
  in.backspace(rt);
  EXPECT_EQ(f->text, "道友你");
  in.type(rt, "a😀b");
  EXPECT_EQ(f->text, "道友你a");
  click({0, 300});  // a tap elsewhere takes the focus away
  in.type(rt, "x");
  EXPECT_EQ(f->text, "道友你a");
  click({0, -300});
  field->destroy();
  eng::sweep_destroyed(scene->root());
  in.type(rt, "x");  // the field is gone; nothing is written anywhere
  in.backspace(rt);
  EXPECT_EQ(in.focused(rt), nullptr);
}

}  // namespace

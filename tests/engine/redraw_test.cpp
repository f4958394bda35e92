#include "engine/redraw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/components.h"
#include "engine/scene.h"

namespace {

using namespace eng;

// A canvas with a backdrop, a bar, a wrapped text, a truncated label and a scroll bar in a
// group: what a main screen is made of.
struct SceneWatchTest : ::testing::Test {
  Scene scene{"s"};
  SceneWatch watch;
  Image* bar = nullptr;
  Text* log = nullptr;
  Text* label = nullptr;
  ScrollBar* volume = nullptr;
  CanvasGroup* panel = nullptr;
  Object* bar_object = nullptr;

  SceneWatchTest() {
    scene.root().rect.size_delta = {1080, 1920};
    scene.root().create_child("backdrop")->add<Image>()->color = {0.1f, 0.1f, 0.1f, 1};
    bar_object = scene.root().create_child("bar");
    bar_object->position = {0, 800, 0};
    bar_object->rect.size_delta = {880, 26};
    bar = bar_object->add<Image>();
    bar->fill_method = FillMethod::Horizontal;
    log = scene.root().create_child("log")->add<Text>();
    log->text = "修仙漫漫无归途";
    Object* l = scene.root().create_child("label");
    label = l->add<Text>();
    label->overflow = Overflow::Truncate;
    label->text = "凡人一阶";
    Object* p = scene.root().create_child("panel");
    panel = p->add<CanvasGroup>();
    volume = p->create_child("volume")->add<ScrollBar>();
  }
};

TEST_F(SceneWatchTest, AStaticSceneDrawsOnceAndThenNothing) {
  EXPECT_TRUE(watch.look(scene).full);
  for (int i = 0; i < 500; ++i) ASSERT_FALSE(watch.look(scene).any) << "frame " << i;
  // Writing the same values again is no change.
  log->text = std::string("修仙漫漫无归途");
  bar->set_fill(bar->fill());
  EXPECT_FALSE(watch.look(scene).any);
  watch.invalidate();
  EXPECT_TRUE(watch.look(scene).full);
}

// Each kind of change is seen once and asks for the part it covers, objects that come or go
// included; only a change of the order they are drawn in asks for everything.
TEST_F(SceneWatchTest, EachChangeDrawsOneFrameOfTheRightExtent) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool full;
  };
  const Case cases[] = {
      {"bar fill", [&] { bar->set_fill(0.4f); }, false},
      {"bar colour",
       [&] {
         bar->color = {1, 0, 0, 1};
       },
       false},
      {"bar sprite", [&] { bar->sprite = "lingshi"; }, false},
      {"bar moves", [&] { bar_object->position.y = 700; }, false},
      {"bar turns", [&] { bar_object->rotation.z = 10; }, false},
      {"group alpha", [&] { panel->alpha = 0.5f; }, false},
      {"scroll value", [&] { volume->set_value_silently(0.7f); }, false},
      {"truncated label", [&] { label->text = "凡人二阶"; }, false},
      {"label colour",
       [&] {
         label->color = {1, 1, 0, 1};
       },
       false},
      {"wrapped text", [&] { log->text += "\n新的一行"; }, false},
      {"activity", [&] { bar_object->active = false; }, false},
      {"back again", [&] { bar_object->active = true; }, false},
      {"a new widget", [&] { scene.root().create_child("new")->add<Image>(); }, false},
      {"a panel fades out", [&] { panel->alpha = 0; }, false},
      {"and in again", [&] { panel->alpha = 1; }, false},
      {"drawn in another order",
       [&] { scene.root().add_child(scene.root().find("log")->detach()); },
       true},
  };
  watch.look(scene);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const Damage d = watch.look(scene);
    EXPECT_TRUE(d.any);
    EXPECT_EQ(d.full, c.full);
    if (!c.full) {
      EXPECT_FALSE(d.rect.empty());
    }
    EXPECT_FALSE(watch.look(scene).any) << "seen twice";
  }
}

TEST_F(SceneWatchTest, AMovedWidgetDamagesWhereItWasAndWhereItIs) {
  watch.look(scene);
  bar_object->position.y = 0;
  const Damage d = watch.look(scene);
  ASSERT_FALSE(d.full);
  EXPECT_FLOAT_EQ(d.rect.x0, -440);
  EXPECT_FLOAT_EQ(d.rect.x1, 440);
  EXPECT_FLOAT_EQ(d.rect.y0, -13);
  EXPECT_FLOAT_EQ(d.rect.y1, 813);
}

// Wrapped text may run below its rect: the part redrawn reaches as far as the text could.
TEST_F(SceneWatchTest, ATextsPartReachesAsFarAsItsLinesCould) {
  Object* o = scene.root().create_child("lines");
  o->rect.size_delta = {200, 40};
  Text* t = o->add<Text>();
  t->font_size = 20;
  watch.look(scene);
  t->text = "一\n二\n三\n四";  // four lines of at most 30 units each, hanging from the top
  const Damage d = watch.look(scene);
  ASSERT_FALSE(d.full);
  EXPECT_LE(d.rect.y0, 20 - 4 * 20 * 1.5f + 1e-3f);
  EXPECT_GE(d.rect.y1, 20);
  EXPECT_LE(d.rect.x0, -100);
  EXPECT_GE(d.rect.x1, 100);
}

}  // namespace

namespace {

// A plain opaque bar filling from its fixed end redraws only the strip its edge crossed; any
// other bar (a sprite, see-through, filling from the far end, turned) redraws whole.
TEST_F(SceneWatchTest, ACreepingBarDamagesOnlyTheStripItsEdgeCrossed) {
  struct Case {
    const char* what;
    std::function<void()> make;
    float x0, x1;  // the part redrawn across
  };
  const Case cases[] = {
      {"plain bar", [] {}, 0, 220},
      {"with a sprite", [&] { bar->sprite = "lingshi"; }, -440, 440},
      {"see-through", [&] { bar->color.a = 0.5f; }, -440, 440},
      {"from the right", [&] { bar->fill_origin = 1; }, -440, 440},
      {"turned", [&] { bar_object->rotation.z = 90; }, -13, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bar->sprite.clear();
    bar->color = {1, 1, 1, 1};
    bar->fill_origin = 0;
    bar_object->rotation.z = 0;
    c.make();
    bar->set_fill(0.5f);
    watch.look(scene);
    bar->set_fill(0.75f);
    const Damage d = watch.look(scene);
    ASSERT_TRUE(d.any);
    ASSERT_FALSE(d.full);
    EXPECT_NEAR(d.rect.x0, c.x0, 1e-3f);
    EXPECT_NEAR(d.rect.x1, c.x1, 1e-3f);
  }
}

}  // namespace

namespace {

// Mark-up the painter hides takes no room in a text's bound; anything else it draws as written.
TEST(TextBounds, HiddenMarkupTakesNoRoomAndTheRestCounts) {
  Scene scene("s");
  Object* o = scene.root().create_child("line");
  o->rect.size_delta = {200, 40};
  Text* t = o->add<Text>();
  t->font_size = 20;
  auto height = [&](const std::string& text, bool rich = true) {
    t->text = text;
    t->rich = rich;
    std::vector<DrawItem> items;
    drawing_order(scene, items);
    const LocalRect e = drawn_extent(items.back());
    return e.y1 - e.y0;
  };
  const float plain = height("修为+1200");
  EXPECT_FLOAT_EQ(height("修为+<color=#7CFC00>1200</color>"), plain);
  EXPECT_FLOAT_EQ(height("<B>修为</b>+<COLOR=#7CFC0080>1200</Color>"), plain);
  // Drawn as written: a colour by name (the painter may not know it), a bad colour, a tag in
  // a text that is not marked up, and a size.
  for (const char* drawn : {"修为+<color=red>1200</color>", "修为+<color=#7CFC0>1200</color>",
                            "修为+<size=30>1200</size>"})
    EXPECT_GT(height(drawn), plain) << drawn;
  EXPECT_GT(height("修为+<color=#7CFC00>1200</color>", false), plain);
}

}  // namespace

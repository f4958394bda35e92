// A partial paint leaves the frame exactly as a whole paint of the same scene would: nothing of
// the old frame shows through where something changed, moved or went.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "engine/components.h"
#include "engine/redraw.h"
#include "engine/scene.h"
#include "engine/scroll_view.h"
#include "engine/sdl/painter.h"

namespace {

using namespace eng;

// Members are built in declaration order, and each needs the one before it: the renderer draws
// into the surface, and the painter draws through the renderer. The destructor takes them down in
// reverse.
struct Target {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  std::unique_ptr<sdl::Painter> painter = std::make_unique<sdl::Painter>(renderer, nullptr);
  ~Target() {
    painter.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  // The pitch counts bytes and may include padding, so a row's stride in pixels is pitch / 4, not
  // the width. Nothing checks the range: x must stay below 540 and y below 960.
  uint32_t px(int x, int y) const {
    return static_cast<const uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x];
  }
};

// Pixels whose channels differ by more than a rounding step.
int differing(const Target& a, const Target& b) {
  int n = 0;
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 540; ++x) {
      const uint32_t p = a.px(x, y), q = b.px(x, y);
      // One byte at a time: blue, green, red, then alpha. The first channel that is off by more
      // than 2 counts the pixel and ends the loop, so no pixel counts twice.
      for (int s = 0; s < 32; s += 8)
        if (std::abs(static_cast<int>(p >> s & 255) - static_cast<int>(q >> s & 255)) > 2) {
          ++n;
          break;
        }
    }
  return n;
}

// Later widgets are later siblings under the root, so the order of these calls sets what covers
// what. Positions and sizes are in canvas units, two to a pixel here.
Object* widget(Scene& s, const char* name, Vec2 pos, Vec2 size) {
  Object* o = s.root().create_child(name);
  o->position = {pos.x, pos.y, 0};
  o->rect.size_delta = size;
  return o;
}

TEST(PartialPaint, MatchesAWholePaintAfterEachKindOfChange) {
  Scene scene("s");
  scene.root().rect.size_delta = {1080, 1920};
  // Opaque and as large as the scene, so there is a known colour to bring back wherever something
  // moves away or goes.
  widget(scene, "backdrop", {0, 0}, {1080, 1920})->add<Image>()->color = {0.2f, 0.25f, 0.2f, 1};
  Image* bar = widget(scene, "bar", {0, 800}, {880, 26})->add<Image>();
  bar->color = {0.4f, 0.8f, 0.4f, 1};
  bar->fill_method = FillMethod::Horizontal;
  bar->set_fill(0.3f);
  Image* column = widget(scene, "column", {480, 300}, {30, 600})->add<Image>();
  column->color = {0.8f, 0.5f, 0.3f, 1};
  column->fill_method = FillMethod::Vertical;
  column->fill_origin = 1;
  column->set_fill(0.5f);
  Object* figure = widget(scene, "figure", {0, 100}, {300, 300});
  figure->add<Image>()->color = {0.9f, 0.7f, 0.2f, 1};
  Object* line_object = widget(scene, "line", {0, -300}, {640, 68});
  Text* line = line_object->add<Text>();
  line->text = "修为+<color=#7CFC00>10</color>";  // its bound leaves the mark-up out
  line->font_size = 40;
  line->color = {1, 1, 1, 1};
  // The rect is 60 high: one line at size 34 fits, but the three lines of a later step need at
  // least 102 and spill out of it.
  Text* log = widget(scene, "log", {0, -600}, {800, 60})->add<Text>();
  log->text = "修仙漫漫无归途";
  log->font_size = 34;
  log->color = {0.9f, 0.9f, 0.8f, 1};
  // A list of rows taller than its view, each with a label.
  Object* list = widget(scene, "list", {-300, -100}, {300, 400});
  list->add<ScrollView>();
  for (int i = 0; i < 6; ++i) {
    Object* row = list->create_child("row");
    // Row centres run from 150 down to -400. The first row's top meets the view's top at 200, and
    // the last ends at -450, 250 below the view's bottom.
    row->position = {0, 150.0f - 110.0f * static_cast<float>(i), 0};
    row->rect.size_delta = {300, 100};
    row->add<Image>()->color = {0.3f, 0.2f + 0.1f * static_cast<float>(i), 0.6f, 1};
    Text* label = row->add<Text>();
    label->text = "第" + std::to_string(i) + "行";
    label->font_size = 40;
    label->color = {1, 1, 1, 1};
  }

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps build on each other, so their order matters. The bar is 440 pixels wide: going from
  // 0.05 to 0.0512 moves its edge from 22 to about 22.5 pixels, and 0.0539 to 0.0581 moves it from
  // about 23.7 to 25.6.
  const Step steps[] = {
      {"bar fills", [&] { bar->set_fill(0.8f); }},
      {"bar empties", [&] { bar->set_fill(0.05f); }},
      // A bar that creeps redraws only the strip its edge crossed, by less than a pixel too.
      {"bar creeps", [&] { bar->set_fill(0.0512f); }},
      {"bar creeps on", [&] { bar->set_fill(0.0539f); }},
      {"bar creeps past a pixel", [&] { bar->set_fill(0.0581f); }},
      {"bar drains a little", [&] { bar->set_fill(0.0447f); }},
      {"column fills from the top", [&] { column->set_fill(0.6371f); }},
      {"column creeps", [&] { column->set_fill(0.6402f); }},
      {"column drains", [&] { column->set_fill(0.2119f); }},
      {"figure turns", [&] { figure->rotation.z = 20; }},
      {"bar and figure at once",
       [&] {
         // Two changes far apart before a single look, so the damage has to cover both places.
         bar->set_fill(0.5f);
         figure->rotation.z = 35;
       }},
      {"line rises", [&] { line_object->position.y = -200; }},
      {"line fades", [&] { line->color.a = 0.4f; }},
      {"log grows past its rect", [&] { log->text += "\n道友请留步\n第三行"; }},
      {"log shrinks back", [&] { log->text = "短"; }},
      {"list scrolls down", [&] { scroll_to(*list, 170); }},
      {"list scrolls to its end", [&] { scroll_to(*list, 1000); }},
      {"list scrolls back up", [&] { scroll_to(*list, 30); }},
      {"figure goes", [&] { figure->active = false; }},
      {"a badge comes over the bar",
       [&] {
         // At alpha 0.7 what lies beneath shows through, so blending the badge over its own old
         // pixels would give a different colour.
         Object* badge = widget(scene, "badge", {100, 800}, {60, 60});
         badge->add<Image>()->color = {0.9f, 0.2f, 0.2f, 0.7f};
       }},
      {"figure comes back under it", [&] { figure->active = true; }},
      {"the badge goes",
       [&] {
         // Looked up by name because the pointer was local to the step that made the badge, which
         // must therefore run first.
         scene.root().find("badge")->destroy();
         sweep_destroyed(scene.root());
       }},
  };
  // This one frame is carried through all the steps, so a stale pixel left by one step can still
  // be caught in a later one.
  Target kept;
  SceneWatch watch;
  ASSERT_TRUE(watch.look(scene).full);
  kept.painter->paint(scene);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    // Each look reports what changed since the previous one. A full result would fail the test,
    // because the partial path would then go unexercised.
    const Damage d = watch.look(scene);
    ASSERT_TRUE(d.any);
    ASSERT_FALSE(d.full);
    kept.painter->paint_parts(scene, d.parts, &watch.order());
    // A new surface for each step, so the reference frame inherits no pixels from earlier paints.
    Target fresh;
    fresh.painter->paint(scene);
    EXPECT_EQ(differing(kept, fresh), 0);
  }
}

}  // namespace

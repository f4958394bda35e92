// One software-rendered frame of the main scene at the default window size (540 x 960).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/lookup.h"
#include "engine/pick.h"
#include "engine/scene_loader.h"
#include "engine/sdl/sdl_backend.h"
#include "engine/sprites.h"
#include "core/panels.h"
#include "ui/navigation.h"

namespace {

struct Skeleton {
  Skeleton() : sprites(XIUXIAN_SOURCE_DIR "/assets/sprites") {
    eng::SceneLoader loader(XIUXIAN_SOURCE_DIR "/assets/scenes", {.skip_unknown_behaviours = true});
    scene = loader.load("zhuye");
    eng::Object& root = scene->root();
    // A few widgets of every kind on top of whatever the scene holds today.
    const char* icons[] = {"lingshi", "xuantie", "tongxincao", "gouyu", "nvwashi", "juqi"};
    for (int i = 0; i < 6; ++i) {
      eng::Object* o = root.create_child("icon" + std::to_string(i));
      o->position = {-400.0f + 160 * i, -600, 0};
      o->rect.size_delta = {120, 120};
      o->add<eng::Image>()->sprite = icons[i];
      eng::Object* t = o->create_child("count");
      t->position = {0, -80, 0};
      t->rect.size_delta = {160, 40};
      auto* text = t->add<eng::Text>();
      text->text = "<color=#FFD700>x" + std::to_string(100 * (i + 1)) + "</color>";
      text->halign = eng::HAlign::Center;
      text->font_size = 28;
    }
    eng::Object* bar = root.create_child("bar");
    bar->position = {0, -760, 0};
    bar->rect.size_delta = {900, 30};
    auto* img = bar->add<eng::Image>();
    img->fill_method = eng::FillMethod::Horizontal;
    img->set_fill(0.6f);
    eng::Object* ring = root.create_child("ring");
    ring->position = {400, 300, 0};
    ring->rect.size_delta = {120, 120};
    auto* r = ring->add<eng::Image>();
    r->color = {0, 0, 0, 0.6f};
    r->fill_method = eng::FillMethod::Radial;
    r->set_fill(0.35f);
    // Feedback lines on screen, as after a burst of messages.
    eng::Object* tmpl = scene->slots.get("text", 2);
    // Each has risen out of the next one's way before it starts, as lines do a few steps apart.
    float rise = 300.0f;
    for (const char* m : {"购买成功!", "渡劫失败", "<color=#FF4040>灵石不足</color>"}) {
      if (eng::Object* l = show_line(xinxi, *tmpl, scene->slots.at("container", 2), m))
        l->position.y += rise;
      rise -= 150.0f;
    }
    for (int i = 0; i < 2; ++i)
      if (eng::Object* l =
              show_line(gains, *tmpl, scene->slots.at("container", 0),
                        "修为+<color=#7CFC00>" + std::to_string(1200 + i) + "</color>"))
        l->position.y += 150.0f * (1 - i);
    backend = make_offscreen_backend(540, 960, &sprites);
  }
  // The error panel over everything, with a trace.
  void show_error() {
    eng::Object& end = scene->slots.at("endbutton");
    Veil_dis(&end, 1);
    eng::child_text(&end, 0)->text =
        "<color=#FF6060>std::out_of_range</color>: no widget in slot text 70\n"
        "  at zhuye::fixed_step\n  at fenxi_get \"xiulian\" (3 fields)";
  }
  eng::SpriteCatalog sprites;
  std::unique_ptr<eng::Scene> scene;
  std::vector<eng::Object*> xinxi, gains;
  std::unique_ptr<eng::Backend> backend;
};

void BM_SkeletonFrame(benchmark::State& state) {
  Skeleton s;
  s.backend->present(*s.scene);  // fills the caches, as the first frame on screen does
  for (auto _ : state) s.backend->present(*s.scene);
}
BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMillisecond);

// With the translucent full-screen error panel shown over everything.
void BM_SkeletonFrameErrorPanel(benchmark::State& state) {
  Skeleton s;
  s.show_error();
  s.backend->present(*s.scene);
  for (auto _ : state) s.backend->present(*s.scene);
}
BENCHMARK(BM_SkeletonFrameErrorPanel)->Unit(benchmark::kMillisecond);

// The same with one text changing every frame (a counter ticking), so its texture is redrawn.
void BM_SkeletonFrameChangingText(benchmark::State& state) {
  Skeleton s;
  eng::Text* t = eng::child_text(s.xinxi[0], 1);
  int n = 0;
  for (auto _ : state) {
    t->text = "修为+" + std::to_string(++n);
    s.backend->present(*s.scene);
  }
}
BENCHMARK(BM_SkeletonFrameChangingText)->Unit(benchmark::kMillisecond);

// What keeping the feedback lines clear of an open panel looks at, each fifth step while a
// line shows: the scene's drawing order and its topmost open panel. Beside the frames above.
void BM_FeedbackPlacementScan(benchmark::State& state) {
  Skeleton s;
  Veil_dis(&s.scene->slots.at("button", 8), 1);  // the confirmation dialog open
  std::vector<eng::DrawItem> order;
  for (auto _ : state) {
    order.clear();
    eng::drawing_order(*s.scene, order);
    benchmark::DoNotOptimize(nav::topmost_open_panel(order));
  }
  state.counters["items"] = static_cast<double>(order.size());
}
BENCHMARK(BM_FeedbackPlacementScan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

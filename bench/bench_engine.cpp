// One fixed step of an idle main screen: 2,000 objects (texts, images, buttons, panels with
// groups) and about twenty behaviours that have nothing to do. Target: under 20 us a step.
#include <benchmark/benchmark.h>

#include "engine/runtime.h"

namespace {

using namespace eng;

// An effect at rest, as most are: it checks its state and returns.
struct Idle : BehaviourOf<Idle> {
  std::string_view kind() const override { return "idle"; }
  Text* label = nullptr;
  int counter = 0;
  void fixed_step() override {
    if (label && label->color.a < 0.5f) ++counter;
  }
};

std::unique_ptr<Scene> idle_scene(size_t objects, size_t behaviours) {
  auto s = std::make_unique<Scene>("zhuye");
  size_t made = 0, idle = 0;
  // Panels of rows: panel (image, button, group) -> rows (image, button) -> label and icon.
  for (size_t p = 0; made < objects; ++p) {
    Object* panel = s->root().create_child("panel" + std::to_string(p));
    panel->add<Image>();
    panel->add<Button>();
    panel->add<CanvasGroup>()->alpha = p % 3 == 0 ? 1.0f : 0.0f;
    ++made;
    for (size_t r = 0; r < 16 && made < objects; ++r) {
      Object* row = panel->create_child("row" + std::to_string(r));
      row->add<Image>();
      row->add<Button>();
      ++made;
      for (const char* leaf : {"label", "icon", "count"}) {
        if (made >= objects) break;
        Object* o = row->create_child(leaf);
        if (leaf[0] == 'i')
          o->add<Image>();
        else
          o->add<Text>()->text = "灵石 <color=#FFD700>1200</color>";
        ++made;
      }
      if (idle < behaviours && r % 8 == 0) {
        row->add<Idle>()->label = row->find("label") ? row->find("label")->get<Text>() : nullptr;
        ++idle;
      }
    }
  }
  return s;
}

void BM_FixedStepIdleScene(benchmark::State& state) {
  Runtime rt;
  rt.log().set_stderr_enabled(false);
  rt.set_scene(idle_scene(2000, 20));
  rt.step();  // wake and start everything first
  for (auto _ : state) rt.fixed_step();
  state.counters["objects"] = 2000;
}
BENCHMARK(BM_FixedStepIdleScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// An idle main screen of 500, 2,000 and 8,000 objects (texts, images, buttons, panels with
// groups) and twenty behaviours that have nothing to do: one fixed step, and one frame with
// what follows it on screen (layouts, audio, change detection). Work follows what changes, so
// a step and a frame should cost about the same at every size. Target: under 20 us a step.
#include <benchmark/benchmark.h>

#include "engine/audio.h"
#include "engine/redraw.h"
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
  const auto objects = static_cast<size_t>(state.range(0));
  Runtime rt;
  rt.log().set_stderr_enabled(false);
  rt.set_scene(idle_scene(objects, 20));
  rt.step();  // wake and start everything first
  for (auto _ : state) rt.fixed_step();
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_FixedStepIdleScene)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// A frame as the window's loop runs it: behaviours, layouts, the audio following the scene,
// then the question whether anything needs drawing (nothing does).
void BM_FrameIdleScene(benchmark::State& state) {
  const auto objects = static_cast<size_t>(state.range(0));
  Runtime rt;
  rt.log().set_stderr_enabled(false);
  AudioPlayer audio("/nonexistent");
  rt.after_frame = [&](Scene* s) { audio.update(s); };
  rt.set_scene(idle_scene(objects, 20));
  SceneWatch watch;
  rt.step();
  watch.look(*rt.scene());
  for (auto _ : state) {
    rt.frame(0.02f);
    benchmark::DoNotOptimize(watch.look(*rt.scene()).any);
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_FrameIdleScene)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

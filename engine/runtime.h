#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/behaviour.h"
#include "engine/components.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/trace.h"

namespace eng {

class Prefs;

// Runs scenes: fixed steps at 50 a second, frames, a main-thread task queue, scene changes,
// and the exception boundary around every tap, step and frame.
class Runtime {
 public:
  static constexpr int kStepsPerSecond = 50;
  static constexpr float kFixedDelta = 1.0f / kStepsPerSecond;

  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime of this process (the last one constructed and still alive).
  static Runtime* current();

  Log& log() { return log_; }
  Prefs* prefs = nullptr;  // owned by the application

  using SceneFactory = std::function<std::unique_ptr<Scene>(std::string_view name)>;
  void set_scene_factory(SceneFactory f) { scene_factory_ = std::move(f); }
  // Takes effect after the current step or frame, like a designer engine's scene load.
  void load_scene(std::string name);
  // Replaces the scene at once (start-up, tests).
  void load_scene_now(std::string_view name);
  void set_scene(std::unique_ptr<Scene> s);
  Scene* scene() { return scene_.get(); }
  // Called after every scene change, with the new scene.
  std::function<void(Scene&)> on_scene_changed;
  // Runs at the end of every frame, with the scene as it then stands (the audio follows it).
  std::function<void(Scene*)> after_frame;

  void fixed_step();
  void frame(float dt_seconds);
  // One fixed step followed by one 20 ms frame (headless time).
  void step();
  uint64_t step_count() const { return step_count_; }
  uint64_t frame_count() const { return frame_count_; }

  // A tap on a button, as a pointer would deliver it, inside the exception boundary.
  void tap(Button& b);
  // A key press for the scene's behaviours (key_pressed), each inside the exception boundary.
  void key(Key k);

  // Runs f; an exception is logged as an exception entry with its trace and swallowed.
  // Returns false when f threw.
  bool guard(std::string_view where, const std::function<void()>& f);

  // Thread-safe: queue work for the main thread (SDK callbacks).
  void post(std::function<void()> task);
  void run_posted();

  std::thread::id main_thread_id() const { return main_thread_; }
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  // Uniform integer in [min, max_exclusive).
  int random_int(int min, int max_exclusive);

  bool screen_never_sleeps = false;
  bool run_in_background = false;

 private:
  void wake_and_start();
  // Calls `call` on every started, enabled and active behaviour of the scene as it stood when
  // the walk began (later arrivals wait for the next one), each inside the exception boundary;
  // with `wake`, those that joined are woken and started first.
  template <class F>
  void each_behaviour(std::string_view what, F&& call, bool wake = true);
  // guard() for the hot paths: `where` is only made when f throws.
  template <class Where, class F>
  bool guarded(const Where& where, F&& f);
  void end_of_tick();

  Log log_;
  std::thread::id main_thread_;
  std::unique_ptr<Scene> scene_;
  SceneFactory scene_factory_;
  std::string pending_scene_;
  bool scene_pending_ = false;
  std::mutex tasks_mutex_;
  std::vector<std::function<void()>> tasks_;
  std::mt19937 rng_;
  uint64_t swept_marks_ = ~uint64_t{0};  // Object::destroy_marks() at the last sweep
  uint64_t step_count_ = 0;
  uint64_t frame_count_ = 0;
  Runtime* previous_ = nullptr;
};

}  // namespace eng

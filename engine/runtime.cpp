/*
 * Runs one scene through ticks: fixed_step() and frame() first wake and start new behaviours, then
 * call the started ones, while tap() and key() pass input in between. All four run end_of_tick()
 * after their callbacks, which sweeps destroyed objects and then performs a scene change asked for
 * by load_scene(). Exceptions from behaviours, clicks and posted tasks are logged and the tick
 * goes on. A callback may replace the scene, so the walks compare the scene pointer before going
 * on with pointers into the old one.
 */
#include "engine/runtime.h"

#include "engine/layout.h"
#include "engine/scroll_view.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>
#include <typeinfo>

namespace eng {

namespace {
Runtime* g_current = nullptr;

// A function-local static is built on first use, so registrations made during static
// initialisation find the map ready.
std::map<std::string, BehaviourFactory, std::less<>>& registry() {
  static std::map<std::string, BehaviourFactory, std::less<>> r;
  return r;
}
}  // namespace

void BehaviourRegistry::add(std::string name, BehaviourFactory f) {
  registry().insert_or_assign(std::move(name), std::move(f));
}

// The pointer stays valid as names are added, since map nodes do not move; an unknown name gives
// nullptr.
const BehaviourFactory* BehaviourRegistry::find(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : &it->second;
}

std::vector<std::string> BehaviourRegistry::names() {
  std::vector<std::string> out;
  for (auto& [k, v] : registry()) out.push_back(k);
  return out;
}

Runtime::Runtime() : main_thread_(std::this_thread::get_id()), rng_(std::random_device{}()) {
  log_.set_main_thread(main_thread_);
  previous_ = g_current;
  g_current = this;
}

Runtime::~Runtime() {
  // The scene goes while current() can still return this runtime, for whatever its destructors
  // call.
  scene_.reset();
  if (g_current == this) g_current = previous_;
}

Runtime* Runtime::current() {
  return g_current;
}

// Only notes the name; a second request before the tick ends replaces the first.
void Runtime::load_scene(std::string name) {
  pending_scene_ = std::move(name);
  scene_pending_ = true;
}

void Runtime::load_scene_now(std::string_view name) {
  if (!scene_factory_) throw std::runtime_error("no scene source to load " + std::string(name));
  set_scene(scene_factory_(name));
}

void Runtime::set_scene(std::unique_ptr<Scene> s) {
  scene_ = std::move(s);
  // Forces a sweep of the new tree at the next end_of_tick().
  swept_marks_ = ~uint64_t{0};
  // In tree order once; from here on the index follows the tree's changes.
  if (scene_) scene_->index().rebuild(scene_->root());
  if (scene_ && on_scene_changed) on_scene_changed(*scene_);
}

namespace {
std::string describe(const Behaviour& b, std::string_view what) {
  std::string s(what);
  s += ' ';
  s += b.kind();
  s += " on ";
  s += b.object() ? b.object()->path() : "?";
  return s;
}
std::string type_name(const std::exception& e) {
  int status = 0;
  char* d = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && d ? d : typeid(e).name();
  std::free(d);
  return out;
}
}  // namespace

// `where` is a callable so that its text is built only on failure, cheap enough for every
// behaviour call. guard() instead takes a ready string.
template <class Where, class F>
bool Runtime::guarded(const Where& where, F&& f) {
  try {
    f();
    // Drops any trace left by exceptions that f caught itself, so it cannot leak into a later
    // report.
    take_unwound_trace();
    return true;
  } catch (const std::exception& e) {
    std::string trace = take_unwound_trace();
    note_unwinding(where());
    trace += take_unwound_trace();
    log_.exception(e.what(), type_name(e) + ": " + e.what() + "\n" + trace);
  } catch (...) {
    std::string trace = take_unwound_trace();
    note_unwinding(where());
    log_.exception("unknown exception", trace + take_unwound_trace());
  }
  return false;
}

void Runtime::wake_and_start() {
  if (!scene_) return;
  // Every new behaviour wakes before any of them starts, as on scene load.
  std::vector<Behaviour*>& pending = scene_->index().unstarted();
  if (pending.empty()) return;
  // A copy, because awake() and start() may add to the pending list. Inactive objects stay pending
  // until they are active.
  std::vector<Behaviour*> fresh;
  for (Behaviour* b : pending)
    if (!b->started && b->object()->active_in_hierarchy()) fresh.push_back(b);
  if (fresh.empty()) return;
  const Scene* s = scene_.get();
  for (Behaviour* b : fresh)
    if (!b->awoken) {
      // Set before the call, so an awake() that throws is not repeated.
      b->awoken = true;
      guarded([b] { return describe(*b, "awake"); }, [b] { b->awake(); });
      if (scene_.get() != s) return;
    }
  for (Behaviour* b : fresh)
    if (!b->started && b->enabled) {
      b->started = true;
      guarded([b] { return describe(*b, "start"); }, [b] { b->start(); });
      if (scene_.get() != s) return;
    }
  // Those that joined meanwhile stay for the next time.
  std::erase_if(scene_->index().unstarted(), [](const Behaviour* b) { return b->started; });
}

template <class F>
void Runtime::each_behaviour(std::string_view what, F&& call, bool wake) {
  if (!scene_) return;
  Scene* s = scene_.get();
  s->index().compact();
  if (wake) wake_and_start();
  if (scene_.get() != s) return;
  const auto& list = s->index().behaviours();
  // The count is fixed up front: behaviours added during the walk wait for the next one.
  const size_t n = list.size();
  for (size_t i = 0; i < n && scene_.get() == s; ++i) {
    Behaviour* b = list[i];  // a hole where one left during the walk
    if (!b || !b->started || !b->enabled || !b->object()->active_in_hierarchy()) continue;
    guarded([b, what] { return describe(*b, what); }, [&call, b] { call(*b); });
  }
}

void Runtime::fixed_step() {
  ++step_count_;
  each_behaviour("fixed step", [](Behaviour& b) { b.fixed_step(); });
  end_of_tick();
}

void Runtime::frame(float dt) {
  ++frame_count_;
  log_.deliver_pending();
  run_posted();
  each_behaviour("frame", [dt](Behaviour& b) { b.frame(dt); });
  // Lists laid out after the frame's changes, before anything draws.
  if (scene_) {
    SceneIndex& ix = scene_->index();
    for (size_t i = 0; i < ix.layouts().size(); ++i)
      if (LayoutGroup* l = ix.layouts()[i]; l && !l->object()->destroyed())
        apply_layout(*l->object());
    // A list rebuilt shorter leaves its view where rows still are.
    for (size_t i = 0; i < ix.views().size(); ++i)
      if (ScrollView* v = ix.views()[i]; v && !v->object()->destroyed())
        scroll_to(*v->object(), v->offset);
  }
  end_of_tick();
  // Runs after the tick's end, so it gets a scene loaded just now, or null without one.
  if (after_frame) after_frame(scene_.get());
}

void Runtime::step() {
  fixed_step();
  frame(0.02f);
}

void Runtime::end_of_tick() {
  // Most ticks destroy nothing; the walk over the whole tree is kept for those that do.
  if (scene_ && Object::destroy_marks() != swept_marks_) {
    // Stored before the sweep, so marks made during it cause another sweep next time.
    swept_marks_ = Object::destroy_marks();
    sweep_destroyed(scene_->root());
  }
  if (scene_pending_) {
    // Cleared before loading, so a request made while loading survives, and a failed load is not
    // retried.
    scene_pending_ = false;
    std::string name = std::move(pending_scene_);
    guard("load scene " + name, [&] { load_scene_now(name); });
  }
}

void Runtime::tap(Button& b) {
  std::string where = "tap " + (b.object() ? b.object()->path() : std::string("?"));
  guard(where, [&b] { b.click(); });
  end_of_tick();
}

void Runtime::key(Key k) {
  // Passes false: a key press does not wake or start new behaviours.
  each_behaviour("key", [k](Behaviour& b) { b.key_pressed(k); }, false);
  end_of_tick();
}

bool Runtime::guard(std::string_view where, const std::function<void()>& f) {
  try {
    // Inside the try block, so the scope has unwound before a handler takes the trace.
    TraceScope scope{std::string(where)};
    f();
    take_unwound_trace();
    return true;
  } catch (const std::exception& e) {
    std::string trace = take_unwound_trace();
    log_.exception(e.what(), type_name(e) + ": " + e.what() + "\n" + trace);
  } catch (...) {
    log_.exception("unknown exception", take_unwound_trace());
  }
  return false;
}

void Runtime::post(std::function<void()> task) {
  std::lock_guard lock(tasks_mutex_);
  tasks_.push_back(std::move(task));
}

void Runtime::run_posted() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(tasks_mutex_);
    // Tasks run without the lock, so a task may post another, which runs next frame.
    batch.swap(tasks_);
  }
  for (auto& t : batch) guard("posted task", t);
}

int Runtime::random_int(int min, int max_exclusive) {
  if (max_exclusive <= min) return min;
  // The distribution includes both ends, hence the minus one: (3, 6) gives 3, 4 or 5.
  std::uniform_int_distribution<int> d(min, max_exclusive - 1);
  return d(rng_);
}

}  // namespace eng

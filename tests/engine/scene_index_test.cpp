// The scene's index of behaviours and layout groups as objects come and go during steps:
// what joins runs from the next walk, woken and started first; what leaves stops at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layout.h"
#include "engine/runtime.h"

namespace {

using namespace eng;

// Records what the runtime called, in order, into a shared journal.
struct Probe : BehaviourOf<Probe> {
  std::string_view kind() const override { return "probe"; }
  std::vector<std::string>* journal = nullptr;
  std::string name;
  std::function<void()> on_step;
  void awake() override { journal->push_back(name + ":awake"); }
  void start() override { journal->push_back(name + ":start"); }
  void fixed_step() override {
    journal->push_back(name + ":step");
    if (on_step) on_step();
  }
};

struct SceneIndexTest : ::testing::Test {
  Runtime rt;
  std::vector<std::string> journal;
  Object* root = nullptr;
  void SetUp() override {
    rt.log().set_stderr_enabled(false);
    rt.set_scene(std::make_unique<Scene>("test"));
    root = &rt.scene()->root();
  }
  Probe* probe(Object* o, std::string name) {
    Probe* p = o->add<Probe>();
    p->journal = &journal;
    p->name = std::move(name);
    return p;
  }
  std::vector<std::string> take() { return std::exchange(journal, {}); }
};

TEST_F(SceneIndexTest, ObjectsThatComeAndGoDuringAStepKeepTheListRight) {
  Object* a = root->create_child("a");
  Probe* pa = probe(a, "a");
  Object* b = root->create_child("b");
  probe(b, "b");
  Object* c = root->create_child("c");
  probe(c, "c");
  rt.fixed_step();
  EXPECT_EQ(take(), (std::vector<std::string>{"a:awake", "b:awake", "c:awake", "a:start",
                                              "b:start", "c:start", "a:step", "b:step",
                                              "c:step"}));

  // During a's step: a new subtree with two behaviours joins, b is destroyed, c is detached
  // (and dropped, as a caller may do), and a component joins a live object.
  std::unique_ptr<Object> kept_c;
  pa->on_step = [&] {
    Object* d = root->create_child("d");
    probe(d, "d");
    probe(d->create_child("e"), "e");
    b->destroy();
    kept_c = c->detach();
    probe(a->create_child("f"), "f1");
    pa->on_step = nullptr;
  };
  rt.fixed_step();
  // Neither b (destroyed, swept after the step) nor c (gone) runs after a in that step, and
  // what joined waits for the next one.
  EXPECT_EQ(take(), (std::vector<std::string>{"a:step"}));
  kept_c.reset();
  rt.fixed_step();
  EXPECT_EQ(take(), (std::vector<std::string>{"d:awake", "e:awake", "f1:awake", "d:start",
                                              "e:start", "f1:start", "a:step", "d:step",
                                              "e:step", "f1:step"}));

  // A subtree moved elsewhere in the tree runs once, not twice; a copy of a template runs.
  Object* d = root->find("d");
  root->find("a")->add_child(d->detach());
  Object tmpl("tmpl");
  probe(&tmpl, "t");
  instantiate(tmpl, root);
  rt.fixed_step();
  EXPECT_EQ(take(), (std::vector<std::string>{"t:awake", "t:start", "a:step", "f1:step",
                                              "d:step", "e:step", "t:step"}));
  EXPECT_EQ(rt.scene()->index().behaviours().live(), 5u);
}

TEST_F(SceneIndexTest, InactiveBehavioursWaitAndANewSceneStartsFresh) {
  Object* hidden = root->create_child("hidden");
  hidden->active = false;
  probe(hidden->create_child("x"), "x");
  rt.step();
  rt.step();
  EXPECT_TRUE(take().empty());
  hidden->active = true;
  rt.fixed_step();
  EXPECT_EQ(take(), (std::vector<std::string>{"x:awake", "x:start", "x:step"}));

  auto next = std::make_unique<Scene>("next");
  Object* y = next->root().create_child("y");
  probe(y, "y");
  rt.set_scene(std::move(next));
  rt.fixed_step();
  EXPECT_EQ(take(), (std::vector<std::string>{"y:awake", "y:start", "y:step"}));
}

TEST_F(SceneIndexTest, LayoutGroupsThatJoinAreAppliedAndThoseThatLeaveAreNot) {
  Object* list = root->create_child("list");
  list->rect.size_delta = {200, 400};
  for (int i = 0; i < 2; ++i) root->create_child("spare")->rect.size_delta = {200, 50};
  Object* row1 = list->create_child("row1");
  Object* row2 = list->create_child("row2");
  row1->rect.size_delta = row2->rect.size_delta = {200, 50};
  rt.step();
  EXPECT_EQ(row2->position.y, 0);  // no group yet: nothing arranged
  list->add<LayoutGroup>();
  rt.step();
  const float first = row1->position.y, second = row2->position.y;
  EXPECT_GT(first, second);
  std::unique_ptr<Object> gone = list->detach();
  row2->position.y = 123;
  rt.step();
  EXPECT_EQ(row2->position.y, 123);  // out of the scene: left alone
  root->add_child(std::move(gone));
  rt.step();
  EXPECT_EQ(row2->position.y, second);
}

}  // namespace

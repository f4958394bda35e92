/*
 * Keeps per-kind lists of a live tree's components in step with the objects that join and leave
 * it. Joining goes through component_added() to put(), which appends and stores the position in
 * the component; leaving goes to drop(), which uses that position to blank the entry without a
 * search. Blanks stay until compact() closes them, so indexes hold during a walk.
 */
#include "engine/scene_index.h"

#include <algorithm>

#include "engine/behaviour.h"
#include "engine/components.h"
#include "engine/layout.h"
#include "engine/scroll_view.h"

namespace eng {

template <class T>
void SceneIndex::put(IndexList<T>& list, T* c) {
  set_index_slot(*c, list.items_.size());
  list.items_.push_back(c);
}

template <class T>
void SceneIndex::drop(IndexList<T>& list, T* c) {
  const size_t slot = index_slot(*c);
  // A component that is not at its recorded slot is left alone, so holes_ counts each removal
  // once.
  if (slot >= list.items_.size() || list.items_[slot] != c) return;
  list.items_[slot] = nullptr;
  ++list.holes_;
  set_index_slot(*c, kNoSlot);
}

namespace {
template <class T>
void erase_one(std::vector<T*>& v, const void* p) {
  auto it = std::find(v.begin(), v.end(), p);
  if (it != v.end()) v.erase(it);
}
}  // namespace

void SceneIndex::component_added(Component& c) {
  // Each component is classified once, when it joins, not on every step.
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    put(behaviours_, b);
    if (!b->started) unstarted_.push_back(b);
    ++joins_;
  } else if (auto* l = dynamic_cast<LayoutGroup*>(&c)) {
    put(layouts_, l);
  } else if (auto* v = Object::as<ScrollView>(&c)) {
    put(views_, v);
  } else if (auto* a = dynamic_cast<AudioSource*>(&c)) {
    put(audio_, a);
  }
}

void SceneIndex::walk(Object& subtree, bool joining) {
  std::vector<Object*> stack{&subtree};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components()) {
      if (joining) {
        component_added(*c);
        continue;
      }
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        drop(behaviours_, b);
        if (!b->started) erase_one(unstarted_, b);
      } else if (auto* l = dynamic_cast<LayoutGroup*>(c.get())) {
        drop(layouts_, l);
      } else if (auto* v = Object::as<ScrollView>(c.get())) {
        drop(views_, v);
      } else if (auto* a = dynamic_cast<AudioSource*>(c.get())) {
        drop(audio_, a);
        if (audio_followed_) gone_audio_.push_back(a);
      }
    }
    auto& ch = o->children();
    // Pushed last to first, so the first child is popped first and the lists fill in tree order,
    // parents before children.
    for (size_t i = ch.size(); i-- > 0;) stack.push_back(ch[i].get());
  }
}

void SceneIndex::joined(Object& subtree) {
  walk(subtree, true);
}

void SceneIndex::leaving(Object& subtree) {
  walk(subtree, false);
}

void SceneIndex::rebuild(Object& root) {
  // The reset clears this flag too; without restoring it, audio leaving after a rebuild would go
  // unrecorded until the next take_gone_audio().
  const bool followed = audio_followed_;
  *this = SceneIndex{};
  audio_followed_ = followed;
  walk(root, true);
}

void SceneIndex::compact() {
  auto close = [](auto& list) {
    if (list.holes_ == 0) return;
    auto& v = list.items_;
    v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
    // Survivors have moved, so their slots are rewritten: [a, null, b] becomes [a, b] and b goes
    // from 2 to 1. With the old slot, drop() would skip b and leave its pointer behind.
    for (size_t i = 0; i < v.size(); ++i) set_index_slot(*v[i], i);
    list.holes_ = 0;
  };
  close(behaviours_);
  close(layouts_);
  close(views_);
  close(audio_);
}

std::vector<const AudioSource*> SceneIndex::take_gone_audio() {
  audio_followed_ = true;
  std::vector<const AudioSource*> out;
  // The swap empties the member, so each departure is reported once.
  out.swap(gone_audio_);
  return out;
}

}  // namespace eng

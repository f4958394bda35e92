// The components of a live scene that the runtime and the audio visit every frame, kept up to
// date as objects join and leave the tree, so that a step costs what changed rather than a
// walk over every object.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/object.h"

namespace eng {

class AudioSource;
class Behaviour;
class LayoutGroup;
class ScrollView;

// One kind of component in the order it came: removal leaves a hole (nullptr) so that a walk
// by index in progress stays valid; holes are closed by compact() between walks.
template <class T>
class IndexList {
 public:
  size_t size() const { return items_.size(); }
  T* operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  // Live entries (holes not counted).
  size_t live() const { return items_.size() - holes_; }

 private:
  friend class SceneIndex;
  std::vector<T*> items_;
  size_t holes_ = 0;
};

class SceneIndex final : public TreeIndex {
 public:
  // Forgets everything and indexes root's tree in tree order.
  void rebuild(Object& root);
  // Closes the holes left by removals; not while a list is walked by index.
  void compact();

  const IndexList<Behaviour>& behaviours() const { return behaviours_; }
  const IndexList<LayoutGroup>& layouts() const { return layouts_; }
  const IndexList<ScrollView>& views() const { return views_; }
  const IndexList<AudioSource>& audio() const { return audio_; }
  // Behaviours that joined and have not started yet (in the order they joined).
  std::vector<Behaviour*>& unstarted() { return unstarted_; }
  // Rises whenever a behaviour joins, so a caller can tell that unstarted() may have grown.
  size_t joins() const { return joins_; }
  // Audio sources that left since the last call, kept from the first call on (a scene nobody
  // plays keeps none). They may be gone: an address is a key only.
  std::vector<const AudioSource*> take_gone_audio();

  void joined(Object& subtree) override;
  void leaving(Object& subtree) override;
  void component_added(Component& c) override;

 private:
  template <class T>
  void put(IndexList<T>& list, T* c);
  template <class T>
  void drop(IndexList<T>& list, T* c);
  void walk(Object& subtree, bool joining);

  IndexList<Behaviour> behaviours_;
  IndexList<LayoutGroup> layouts_;
  IndexList<ScrollView> views_;
  IndexList<AudioSource> audio_;
  std::vector<Behaviour*> unstarted_;
  std::vector<const AudioSource*> gone_audio_;
  bool audio_followed_ = false;
  size_t joins_ = 0;
};

}  // namespace eng

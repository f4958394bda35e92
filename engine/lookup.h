#pragma once

#include <cstddef>

#include "engine/components.h"

namespace eng {

// Child counting: the k-th component of a type on an object and its descendants, depth-first,
// each object before its children, the object's own component first, counting from 0.
template <class T>
T* child_component(Object* root, size_t k) {
  if (!root) return nullptr;
  // Iterative pre-order walk; the stack holds children in reverse so the first comes out first.
  std::vector<Object*> stack{root};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components())
      if (auto* t = dynamic_cast<T*>(c.get()))
        if (k-- == 0) return t;
    auto& ch = o->children();
    for (size_t i = ch.size(); i-- > 0;) stack.push_back(ch[i].get());
  }
  return nullptr;
}

inline Text* child_text(Object* o, size_t k) {
  return child_component<Text>(o, k);
}
inline Image* child_image(Object* o, size_t k) {
  return child_component<Image>(o, k);
}
inline Animator* child_animator(Object* o, size_t k) {
  return child_component<Animator>(o, k);
}
inline Button* first_child_button(Object* o) {
  return child_component<Button>(o, 0);
}

// The first image on an object or, failing that, on its parents.
inline Image* image_in_parents(Object* o) {
  for (; o; o = o->parent())
    if (auto* i = o->get<Image>()) return i;
  return nullptr;
}

}  // namespace eng

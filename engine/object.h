#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/math.h"

namespace eng {

class Object;
class Component;

// Told when objects join or leave a tree, and when components are added to objects in it; the
// root of a live scene carries one so its lists follow changes instead of walking the tree.
class TreeIndex {
 public:
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  virtual ~TreeIndex() = default;
  virtual void joined(Object& subtree) = 0;   // after it was added
  virtual void leaving(Object& subtree) = 0;  // before it is taken out
  virtual void component_added(Component& c) = 0;

 protected:
  // Where the index keeps a component, so that removal does not search.
  static size_t index_slot(const Component& c);
  static void set_index_slot(Component& c, size_t slot);
};

// Maps objects of a copied template to their copies, so references that point inside the
// template follow the copy while references outside it stay as they were.
class CloneMap {
 public:
  void add(const Object* from, Object* to) { objects_[from] = to; }
  Object* map(Object* o) const;
  // The component at the same place (same type, same index among that type) on the copy.
  template <class C>
  C* map(C* c) const;

 private:
  Component* map_component(Component* c) const;
  std::unordered_map<const Object*, Object*> objects_;
};

class Component {
 public:
  virtual ~Component() = default;
  // The kind as scene data and the console name it ("text", "image", ...).
  virtual std::string_view kind() const = 0;
  virtual std::unique_ptr<Component> clone() const = 0;
  // Called on the copy after a whole subtree was copied.
  virtual void remap(const CloneMap&) {}

  Object* object() const { return owner_; }

 protected:
  Component() = default;
  Component(const Component&) : owner_(nullptr) {}
  Component& operator=(const Component&) { return *this; }

 private:
  friend class Object;
  friend class TreeIndex;
  Object* owner_ = nullptr;
  size_t index_slot_ = TreeIndex::kNoSlot;
};

inline size_t TreeIndex::index_slot(const Component& c) {
  return c.index_slot_;
}
inline void TreeIndex::set_index_slot(Component& c, size_t slot) {
  c.index_slot_ = slot;
}

// Helper for components that copy by value.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

// Layout rectangle in canvas units (the canvas is 1080 x 1920, y up). Local positions are
// relative to the parent's pivot. With anchor_min != anchor_max the size stretches with the
// parent: size = (anchor_max - anchor_min) * parent size + size_delta.
struct RectTransform {
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size_delta{100, 100};
};

class Object {
 public:
  explicit Object(std::string name = "object");
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::string name;
  bool active = true;
  Vec3 position;
  Vec3 rotation;  // Euler degrees; only z turns a 2D widget.
  Vec3 scale{1, 1, 1};
  RectTransform rect;

  Object* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
  size_t child_count() const { return children_.size(); }
  Object* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }

  Object* add_child(std::unique_ptr<Object> child);
  Object* create_child(std::string child_name);
  // Removes this object from its parent and hands it over.
  std::unique_ptr<Object> detach();
  // Marks for destruction at the end of the current step (the tree stays intact until then).
  void destroy();
  bool destroyed() const { return destroyed_; }
  // How many times destroy() was called in this process: a sweep can be skipped while it
  // has not moved.
  static uint64_t destroy_marks();

  template <class T, class... Args>
  T* add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    add_component(std::move(c));
    return raw;
  }
  Component* add_component(std::unique_ptr<Component> c);

  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto* t = as<T>(c.get())) return t;
    return nullptr;
  }
  // c as a T, or nullptr. A final class with a kKind is told by its kind, which the drawing
  // walks ask for every object every frame: a missed dynamic_cast compares type names.
  template <class T, class C>
  static T* as(C* c) {
    if constexpr (requires { T::kKind; } && std::is_final_v<T>)
      return c->kind() == T::kKind ? static_cast<T*>(c) : nullptr;
    else
      return dynamic_cast<T*>(c);
  }
  // The index-th component of type T on this object.
  template <class T>
  T* get(size_t index) const {
    for (auto& c : components_)
      if (auto* t = as<T>(c.get()))
        if (index-- == 0) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  bool active_in_hierarchy() const;
  // An object by its path of child names ("panel/row/label"), relative to this one.
  Object* find(std::string_view path) const;
  std::string path() const;

  // World transform into canvas coordinates (origin at the parent's pivot chain), scroll views
  // included.
  Affine world() const;
  Vec2 size() const;  // resolved rect size in local units

  // Bumped on every change of tree shape or components, so caches can tell when to rebuild.
  static uint64_t structure_version() { return structure_version_; }

  // The index told of changes to this tree: the one its root carries, or nullptr.
  TreeIndex* tree_index() const;
  void set_tree_index(TreeIndex* index) { index_ = index; }

 private:
  friend class CloneMap;
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool destroyed_ = false;
  TreeIndex* index_ = nullptr;  // on a root only
  static inline uint64_t structure_version_ = 0;
};

// Deep copy of a template (its components and behaviours) under a parent; references inside
// the template move to the copy.
Object* instantiate(const Object& tmpl, Object* parent);
std::unique_ptr<Object> clone_tree(const Object& tmpl);

// Deletes every object marked by destroy() under root. Returns how many were removed.
size_t sweep_destroyed(Object& root);

template <class C>
C* CloneMap::map(C* c) const {
  if (!c) return nullptr;
  return static_cast<C*>(map_component(c));
}

}  // namespace eng

/*
 * Builds, edits, searches and copies the object tree. A parent owns its children and a child
 * points back with a plain pointer, so add_child and detach change both sides together. Both also
 * raise the structure version and tell the index found at the root, if there is one. Destruction
 * takes two steps: destroy only marks, and sweep_destroyed later detaches and frees. Copying takes
 * two passes: first objects and components, then the references they hold.
 */
#include "engine/object.h"

#include <algorithm>
#include <typeinfo>

#include "engine/scroll_view.h"

namespace eng {

Object::Object(std::string n) : name(std::move(n)) {}
Object::~Object() = default;

Object* Object::add_child(std::unique_ptr<Object> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  ++structure_version_;
  Object* added = children_.back().get();
  if (TreeIndex* ix = tree_index()) ix->joined(*added);
  return added;
}

Object* Object::create_child(std::string child_name) {
  return add_child(std::make_unique<Object>(std::move(child_name)));
}

std::unique_ptr<Object> Object::detach() {
  if (!parent_) return nullptr;
  // Must come before parent_ is cleared: tree_index climbs to the root, and afterwards the climb
  // would end at this object and miss the index.
  if (TreeIndex* ix = tree_index()) ix->leaving(*this);
  auto& sib = parent_->children_;
  auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == this; });
  // Ownership moves out before the erase, which would otherwise delete this object.
  std::unique_ptr<Object> self = std::move(*it);
  sib.erase(it);
  parent_ = nullptr;
  ++structure_version_;
  return self;
}

namespace {
uint64_t g_destroy_marks = 0;
}  // namespace

uint64_t Object::destroy_marks() {
  return g_destroy_marks;
}

void Object::destroy() {
  ++g_destroy_marks;
  destroyed_ = true;
  ++structure_version_;
}

Component* Object::add_component(std::unique_ptr<Component> c) {
  c->owner_ = this;
  components_.push_back(std::move(c));
  ++structure_version_;
  Component* added = components_.back().get();
  if (TreeIndex* ix = tree_index()) ix->component_added(*added);
  return added;
}

TreeIndex* Object::tree_index() const {
  const Object* o = this;
  while (o->parent_) o = o->parent_;
  return o->index_;
}

bool Object::active_in_hierarchy() const {
  for (const Object* o = this; o; o = o->parent_)
    if (!o->active || o->destroyed_) return false;
  return true;
}

Object* Object::find(std::string_view path) const {
  const Object* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts and "." stay in place, so "a//b/" finds the same object as "a/b", and an empty
    // path gives this object.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      cur = cur->parent_;
      if (!cur) return nullptr;
      continue;
    }
    const Object* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Object*>(cur);
}

std::string Object::path() const {
  if (!parent_) return name;
  return parent_->path() + "/" + name;
}

Vec2 Object::size() const {
  Vec2 s = rect.size_delta;
  if (parent_ &&
      (rect.anchor_min.x != rect.anchor_max.x || rect.anchor_min.y != rect.anchor_max.y)) {
    Vec2 ps = parent_->size();
    // With anchors 0 to 1 under a parent 1080 wide and a size_delta of -40, the width is 1080 - 40
    // = 1040.
    s.x += (rect.anchor_max.x - rect.anchor_min.x) * ps.x;
    s.y += (rect.anchor_max.y - rect.anchor_min.y) * ps.y;
  }
  return s;
}

Affine Object::world() const {
  Affine local = Affine::trs(position, rotation.z, scale);
  if (!parent_) return local;
  // Rows of a scroll view sit where its offset has moved them, as they are drawn.
  if (parent_->get<ScrollView>())
    local = Affine::trs({0, scroll_offset(*parent_), 0}, 0, {1, 1, 1}) * local;
  // The scroll shift sits between the two transforms, so it is measured in the parent's units and
  // this object's own scale or rotation does not alter it.
  return parent_->world() * local;
}

Object* CloneMap::map(Object* o) const {
  if (!o) return nullptr;
  auto it = objects_.find(o);
  return it == objects_.end() ? o : it->second;
}

Component* CloneMap::map_component(Component* c) const {
  Object* from = c->object();
  auto it = objects_.find(from);
  if (it == objects_.end()) return c;
  // Same type, same index among the components of that type.
  const std::type_info& ti = typeid(*c);
  // For components Image, Text, Text and c the second Text, idx ends at 1; the second loop then
  // passes the copy's first Text and returns the next.
  size_t idx = 0;
  // typeid of a plain reference: on *unique_ptr Clang warns that the call is evaluated.
  for (auto& k : from->components_) {
    const Component& kc = *k;
    if (&kc == c) break;
    if (typeid(kc) == ti) ++idx;
  }
  for (auto& k : it->second->components_) {
    Component& kc = *k;
    if (typeid(kc) == ti && idx-- == 0) return &kc;
  }
  return c;
}

namespace {

std::unique_ptr<Object> copy_rec(const Object& src, CloneMap& map,
                                 std::vector<Component*>& copies) {
  auto dst = std::make_unique<Object>(src.name);
  dst->active = src.active;
  dst->position = src.position;
  dst->rotation = src.rotation;
  dst->scale = src.scale;
  dst->rect = src.rect;
  map.add(&src, dst.get());
  for (auto& c : src.components()) copies.push_back(dst->add_component(c->clone()));
  // Marked children are left out and get no map entry, so a reference to one keeps pointing at the
  // original.
  for (auto& ch : src.children())
    if (!ch->destroyed()) dst->add_child(copy_rec(*ch, map, copies));
  return dst;
}

}  // namespace

std::unique_ptr<Object> clone_tree(const Object& tmpl) {
  CloneMap map;
  std::vector<Component*> copies;
  auto root = copy_rec(tmpl, map, copies);
  // Waits for the complete map, since a component may refer to an object copied after it.
  for (Component* c : copies) c->remap(map);
  return root;
}

Object* instantiate(const Object& tmpl, Object* parent) {
  auto copy = clone_tree(tmpl);
  // The copy is built without a parent or index, so the index hears of it once, as a whole
  // subtree.
  return parent->add_child(std::move(copy));
}

size_t sweep_destroyed(Object& root) {
  size_t removed = 0;
  // Work on a list of doomed objects so erasing does not disturb the walk.
  std::vector<Object*> stack{&root};
  std::vector<Object*> doomed;
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    for (auto& c : o->children()) {
      // The walk does not go below a marked object: its descendants are freed with it, and listing
      // one too would leave a dangling pointer. They are not counted either.
      if (c->destroyed())
        doomed.push_back(c.get());
      else
        stack.push_back(c.get());
    }
  }
  for (Object* o : doomed) {
    o->detach();  // the returned owner dies here
    ++removed;
  }
  return removed;
}

}  // namespace eng

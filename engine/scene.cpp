/*
 * Looks up a scene's tagged widgets by kind and number, and sets up a scene around its canvas.
 * Slots holds plain pointers and owns none of the widgets; get() is the lookup that at() builds
 * on, turning its null into an exception.
 */
#include "engine/scene.h"

#include <stdexcept>

namespace eng {

Object* Slots::get(std::string_view kind, size_t index) const {
  auto it = arrays_.find(kind);
  if (it == arrays_.end() || index >= it->second.size()) return nullptr;
  return it->second[index];
}

Object& Slots::at(std::string_view kind, size_t index) const {
  Object* o = get(kind, index);
  if (!o)
    throw std::out_of_range("no widget in slot " + std::string(kind) + " " + std::to_string(index));
  return *o;
}

void Slots::set(std::string_view kind, size_t index, Object* o) {
  auto it = arrays_.find(kind);
  if (it == arrays_.end()) it = arrays_.emplace(std::string(kind), std::vector<Object*>{}).first;
  // Grows only, filling any gap with null: slot 3 of a new kind makes size() 4, while get() still
  // returns null for 0 to 2.
  if (it->second.size() <= index) it->second.resize(index + 1, nullptr);
  it->second[index] = o;
}

size_t Slots::size(std::string_view kind) const {
  auto it = arrays_.find(kind);
  return it == arrays_.end() ? 0 : it->second.size();
}

Scene::Scene(std::string scene_name)
    : name(std::move(scene_name)), root_(std::make_unique<Object>("canvas")) {
  // The canvas: a 1080 x 1920 portrait rect whose centre is the origin.
  root_->rect.size_delta = {1080, 1920};
  root_->set_tree_index(&index_);
}

const Object* Scene::find_template(std::string_view template_name) const {
  auto it = templates.find(template_name);
  return it == templates.end() ? nullptr : it->second.get();
}

}  // namespace eng

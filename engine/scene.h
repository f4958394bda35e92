#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/scene_index.h"

namespace eng {

// Widgets tagged by scene data into the controller's arrays: kind "text", "image", "button",
// "button2", "scrollbar", "input", "container" hold numbered slots; other kinds ("endbutton",
// "board", ...) hold a single widget at index 0.
class Slots {
 public:
  Object* get(std::string_view kind, size_t index = 0) const;
  // Throws std::out_of_range naming the slot when nothing is there.
  Object& at(std::string_view kind, size_t index = 0) const;
  void set(std::string_view kind, size_t index, Object* o);
  size_t size(std::string_view kind) const;
  const std::map<std::string, std::vector<Object*>, std::less<>>& all() const { return arrays_; }

 private:
  std::map<std::string, std::vector<Object*>, std::less<>> arrays_;
};

class Scene {
 public:
  explicit Scene(std::string scene_name);
  Scene(const Scene&) = delete;  // the root points at this scene's index
  Scene& operator=(const Scene&) = delete;
  std::string name;
  Object& root() { return *root_; }
  const Object& root() const { return *root_; }
  Slots slots;
  // Reusable templates declared by scene data; not part of the live tree.
  std::map<std::string, std::unique_ptr<Object>, std::less<>> templates;
  const Object* find_template(std::string_view template_name) const;
  // What of the live tree is visited every step and frame, following its changes.
  SceneIndex& index() { return index_; }

 private:
  SceneIndex index_;  // before the root: outlives it
  std::unique_ptr<Object> root_;
};

}  // namespace eng

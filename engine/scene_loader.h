#pragma once

// Scene data: scenes and reusable templates as YAML files under assets/scenes/.
//
// Why YAML (through yaml-cpp): the files are written and reviewed by hand, so they need
// comments, little punctuation and readable diffs; yaml-cpp keeps the line of every node, so
// each error names the file and line to fix; and it is a Debian package (libyaml-cpp-dev).
//
// A file (every key optional):
//
//   templates:                  # named templates: kept out of the live tree (Scene::templates)
//     row:                      #   an object entry, as below; its behaviours may only refer
//       components: [image:]    #   to objects inside the template
//   objects:                    # placed under the canvas (a scene) or the including parent
//     - name: endbutton
//       rect: {position: [0, 0], size: [200, 80], pivot: [0.5, 0.5],
//              anchors: [0, 0, 1, 1], stretch: true}
//       rotation: 0             # degrees about z (or [x, y, z]); scale: [x, y] or [x, y, z]
//       active: true
//       slot: endbutton         # or "text 3", "button 12", a list of them; aliases arry_button
//                               # (button), arry_button2 (button2), fuqinC (container)
//       components:             # in order; each a kind with its properties
//         - image: {sprite: bg, color: "#000000CC", fill: 1, fill_method: radial, raycast: true}
//         - button: {interactable: true}
//         - group: {alpha: 0, interactable: false, hit: false}
//       behaviours:             # created once the whole scene is built, so references resolve
//         - {type: text_dis, tt_dis: ".", target: "../label"}
//       children: [ ... ]
//     - include: panels/error_panel.yaml   # that file's objects and templates, placed here
//       under: some/parent                 # optional path from the current parent
//     - use: row                           # a copy of a template, with overrides of
//       name: row1                         # name, position, rect, active and slot
//       position: [0, 120]
//
// Component kinds and properties:
//   text: text, color, size, align (left|center|right), valign (top|middle|bottom),
//         overflow (wrap|truncate|overflow), line_spacing, rich
//   image: sprite, color, fill, fill_method (none|horizontal|vertical|radial), fill_origin, raycast
//   button: interactable          scrollbar: value, vertical, handle_size, interactable
//   input: text, placeholder, limit, interactable
//   group: alpha, interactable, hit
//   animator: controller, params {name: int}
//   audio: clip, volume, loop, play_on_awake
//   renderer: order, keywords [..], colors {name: color}
//   layer: override, order        layer_hit: (none)
//   layout: direction (vertical|horizontal|grid), spacing, padding, cell [w, h]
//   scroll_view: offset, step   # the children show only inside the rect and scroll up and
//                               # down in it (wheel notch = step units); for list containers
// Colours are [r, g, b] / [r, g, b, a] floats from 0 to 1, or "#RRGGBB" / "#RRGGBBAA".
// Behaviour references are paths relative to the carrying object ("..", "../panel/label");
// a leading "/" starts at the root of the tree (the canvas, or the template's root).
// Include paths are relative to the scenes directory and may not leave it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime.h"
#include "engine/scene.h"

namespace eng {

// A scene data error; what() is "file:line: message".
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SceneLoadOptions {
  // Tools and engine-only tests load scenes without the game's behaviours: unknown behaviour
  // types are then skipped and listed instead of being an error.
  bool skip_unknown_behaviours = false;
};

class SceneLoader {
 public:
  explicit SceneLoader(std::filesystem::path scenes_dir, SceneLoadOptions options = {});

  // Loads <scenes_dir>/<name>.yaml. Throws SceneError.
  std::unique_ptr<Scene> load(std::string_view scene_name);

  // Behaviour types met but not registered (only with skip_unknown_behaviours).
  const std::vector<std::string>& skipped_behaviours() const { return skipped_; }

 private:
  std::filesystem::path dir_;
  SceneLoadOptions options_;
  std::vector<std::string> skipped_;
};

// Loads scenes from <assets_dir>/scenes/<name>.yaml; names are lowercase words, digits and _.
Runtime::SceneFactory make_scene_source(std::filesystem::path assets_dir);

// "#RRGGBB" or "#RRGGBBAA"; nullopt for anything else.
std::optional<Color> parse_hex_color(std::string_view text);

// Checks a scene against the slot requirements file (assets/scenes/slots.yaml):
//   zhuye:                    # scene name
//     endbutton: button       # slot kind -> the component kind its widget must carry
//     text: {0: text, 3-9: text}   # numbered slots, single or as a range
// Returns one line per problem (missing slot, missing component); empty when all is well.
// Throws SceneError when the requirements file itself is malformed.
std::vector<std::string> check_required_slots(const Scene& scene,
                                              const std::filesystem::path& slots_file);

}  // namespace eng

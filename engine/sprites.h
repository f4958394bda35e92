#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "engine/math.h"

namespace eng {

// How a sprite's resource path is drawn.
struct SpriteRef {
  enum class Kind { None, File, Placeholder };
  Kind kind = Kind::None;
  std::filesystem::path file;  // Kind::File: the PNG to load
  Color tint;                  // Kind::Placeholder: the tile's colour
  std::string label;           // Kind::Placeholder: a short text drawn on the tile
};

// Sprites by resource path ("lingshi", "jn_pic/dx"): <sprites_dir>/<path>.png when it exists;
// otherwise, for a path listed in <sprites_dir>/manifest.yaml, a placeholder tile so the game
// is playable before the artwork exists; otherwise nothing (the image shows no sprite).
//
// manifest.yaml maps each path to a tint and a label of one or two characters:
//   lingshi: {tint: "#7FD1E8", label: "灵石"}
class SpriteCatalog {
 public:
  // Throws SceneError (file:line) when the manifest is malformed; a missing one is empty.
  explicit SpriteCatalog(std::filesystem::path sprites_dir);

  SpriteRef resolve(std::string_view path) const;
  bool in_manifest(std::string_view path) const { return manifest_.count(path) > 0; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  struct Entry {
    Color tint;
    std::string label;
  };
  std::filesystem::path dir_;
  std::map<std::string, Entry, std::less<>> manifest_;
};

}  // namespace eng

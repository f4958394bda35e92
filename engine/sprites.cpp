/*
 * Maps sprite paths to a PNG on disk or to a placeholder from a manifest. The manifest is read
 * once at construction, while each lookup checks the disk again, so a PNG added later takes over
 * from its placeholder. Both steps apply the same path check.
 */
#include "engine/sprites.h"

#include <yaml-cpp/yaml.h>

#include "engine/scene_loader.h"

namespace eng {

namespace {

// Resource paths are relative, without empty or parent parts, so a path from game data can
// only ever name a file inside the sprites directory.
bool safe_resource_path(std::string_view p) {
  if (p.empty() || p.size() > 256 || p.front() == '/') return false;
  size_t start = 0;
  // The <= lets a trailing slash produce one last empty part, so "a/" is rejected just like
  // "a//b".
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    std::string_view part =
        p.substr(start, slash == std::string_view::npos ? p.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (c == '\\' || c == '\0') return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace

SpriteCatalog::SpriteCatalog(std::filesystem::path sprites_dir) : dir_(std::move(sprites_dir)) {
  std::filesystem::path file = dir_ / "manifest.yaml";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  YAML::Node doc;
  std::string name = file.string();
  try {
    doc = YAML::LoadFile(name);
  } catch (const YAML::Exception& e) {
    throw SceneError(name + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  // Parser marks count lines from zero, hence the + 1.
  auto fail = [&](const YAML::Node& n, const std::string& msg) {
    throw SceneError(name + ":" + std::to_string(n.Mark().line + 1) + ": " + msg);
  };
  // An empty manifest file parses as null and counts as having no entries.
  if (doc.IsNull()) return;
  if (!doc.IsMap()) fail(doc, "expected a map of sprite paths");
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    std::string path = it->first.Scalar();
    if (!safe_resource_path(path)) fail(it->first, "bad sprite path '" + path + "'");
    YAML::Node v = it->second;
    if (!v.IsMap() || !v["tint"].IsScalar() || !v["label"].IsScalar())
      fail(v, "expected {tint: \"#RRGGBB\", label: text} for " + path);
    auto tint = parse_hex_color(v["tint"].Scalar());
    if (!tint) fail(v["tint"], "tint must be \"#RRGGBB\" or \"#RRGGBBAA\"");
    manifest_[path] = Entry{*tint, v["label"].Scalar()};
  }
}

SpriteRef SpriteCatalog::resolve(std::string_view path) const {
  SpriteRef r;
  if (!safe_resource_path(path)) return r;
  std::filesystem::path png = dir_ / (std::string(path) + ".png");
  std::error_code ec;
  // With an error code, a failed disk query reads as "no file" instead of throwing, and the lookup
  // goes on to the manifest.
  if (std::filesystem::is_regular_file(png, ec)) {
    r.kind = SpriteRef::Kind::File;
    r.file = std::move(png);
    return r;
  }
  // The map's transparent comparator lets a string_view be looked up without building a string.
  auto it = manifest_.find(path);
  if (it == manifest_.end()) return r;
  r.kind = SpriteRef::Kind::Placeholder;
  r.tint = it->second.tint;
  r.label = it->second.label;
  return r;
}

}  // namespace eng

/*
 * Checks how a sprite path turns into an image file, a tinted placeholder tile or nothing. Each
 * case builds its catalog from a directory holding manifest.yaml and PNG files: two write a
 * temporary one, the last reads the project's own assets.
 */
#include "engine/sprites.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/scene_loader.h"
#include "support/temp_dir.h"

namespace {

using Kind = eng::SpriteRef::Kind;

TEST(SpriteCatalogTest, FileBeatsPlaceholderAndUnknownOrUnsafePathsGetNothing) {
  support::TempDir tmp;
  std::filesystem::create_directories(tmp / "jn_pic");
  // jn_pic/dx is listed here and also gets a PNG below, so it shows which source wins; lingshi has
  // only its manifest entry.
  std::ofstream(tmp / "manifest.yaml") << "lingshi: {tint: \"#FF8000\", label: \"灵石\"}\n"
                                          "jn_pic/dx: {tint: \"#00FF00\", label: \"神罚\"}\n";
  std::ofstream(tmp / "jn_pic" / "dx.png") << "png";
  std::ofstream(tmp / "secret.png") << "png";
  eng::SpriteCatalog c(tmp.path());

  auto file = c.resolve("jn_pic/dx");
  EXPECT_EQ(file.kind, Kind::File);
  EXPECT_EQ(file.file, tmp / "jn_pic" / "dx.png");
  auto tile = c.resolve("lingshi");
  EXPECT_EQ(tile.kind, Kind::Placeholder);
  EXPECT_EQ(tile.label, "灵石");
  EXPECT_FLOAT_EQ(tile.tint.g, 128 / 255.0f);
  // secret.png does exist in the root, so "jn_pic/../secret" gets nothing because of the form of
  // the path, not because the file is absent.
  for (const char* p : {"", "nothing", "../secret", "jn_pic/../secret", "/etc/passwd", "a//b"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(c.resolve(p).kind, Kind::None);
  }
}

TEST(SpriteCatalogTest, MalformedManifestNamesTheLine) {
  support::TempDir tmp;
  std::ofstream(tmp / "manifest.yaml")
      << "ok: {tint: \"#FFFFFF\", label: a}\nbad: {tint: red, label: b}\n";
  try {
    eng::SpriteCatalog c(tmp.path());
    ADD_FAILURE() << "accepted";
  } catch (const eng::SceneError& e) {
    EXPECT_NE(std::string(e.what()).find("manifest.yaml:2"), std::string::npos) << e.what();
  }
}

TEST(SpriteCatalogTest, ShippedManifestCoversTheNamedSprites) {
  eng::SpriteCatalog c(std::filesystem::path(XIUXIAN_SOURCE_DIR) / "assets" / "sprites");
  for (const char* p : {"lingshi", "tongxincao", "xuanbingshi", "jn_pic/dx", "jn_pic/lingyu",
                        "chuyao", "yueyan", "juese01", "juese09", "zd_shoudon", "zd_shoudon_2"}) {
    SCOPED_TRACE(p);
    // Either a file or a placeholder will do.
    EXPECT_NE(c.resolve(p).kind, Kind::None);
  }
}

}  // namespace

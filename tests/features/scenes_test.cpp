#include <gtest/gtest.h>

#include <filesystem>

#include "app/game.h"
#include "engine/scene_loader.h"

namespace fs = std::filesystem;

// With every game behaviour registered, each shipped scene loads without skipping anything
// and carries every slot the code names.
TEST(ShippedScenes, LoadWithTheGameBehavioursAndHaveEveryRequiredSlot) {
  register_game();
  const fs::path dir = fs::path(XIUXIAN_SOURCE_DIR) / "assets" / "scenes";
  for (const char* name : {"begin", "zhuye"}) {
    SCOPED_TRACE(name);
    eng::SceneLoader loader(dir);
    std::unique_ptr<eng::Scene> s;
    ASSERT_NO_THROW(s = loader.load(name));
    for (auto& problem : eng::check_required_slots(*s, dir / "slots.yaml"))
      ADD_FAILURE() << problem;
  }
}

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/game.h"
#include "data/globle.h"
#include "engine/audio.h"
#include "engine/components.h"
#include "engine/scene_loader.h"
#include "engine/sprites.h"

namespace fs = std::filesystem;

namespace {

void scene_clips(const eng::Object& o, std::set<std::string>& out) {
  for (auto& c : o.components())
    if (auto* a = eng::Object::as<const eng::AudioSource>(c.get())) out.insert(a->clip);
  for (auto& child : o.children()) scene_clips(*child, out);
}

void scene_sprites(const eng::Object& o, std::set<std::string>& out) {
  for (auto& c : o.components())
    if (auto* img = eng::Object::as<const eng::Image>(c.get()); img && !img->sprite.empty())
      out.insert(img->sprite);
  for (auto& child : o.children()) scene_sprites(*child, out);
}

// Every sprite the game can show, gathered from where the game takes them: the catalogues,
// the turntable table, the looks, the herbs of the fields, the controls and the scenes.
std::set<std::string> used_sprites() {
  globle::reset_for_tests();
  globle::wupin_gouzao_sz.clear();
  globle::jineng_gouzao_sz.clear();
  globle::shangdian_gouzao_sz.clear();
  globle::danyao_gouzao_sz.clear();
  globle::xianlv_gouzao_sz.clear();
  globle::chushihua_wupin();
  globle::chushihua_jineng();
  globle::chushihua_hdshangdian();
  globle::chushihua_danyao();
  globle::chushihua_xianlv();
  std::set<std::string> names;
  for (auto& w : globle::wupin_gouzao_sz) names.insert(w.pic);
  for (auto& j : globle::jineng_gouzao_sz) names.insert("jn_pic/" + j.pic);
  for (auto& h : globle::shangdian_gouzao_sz) names.insert(h.pic);
  for (auto& d : globle::danyao_gouzao_sz) names.insert(d.pic);
  for (auto& x : globle::xianlv_gouzao_sz) names.insert(x.pic);
  for (auto& p : globle::pic_zp) names.insert(p);
  for (int k = 1; k <= 9; ++k) names.insert("juese0" + std::to_string(k));
  for (const char* n : {"hua/tongxincao", "hua/longlingguo", "hua/wannianseng", "hua/bianhua",
                        "zd_shoudon", "zd_shoudon_2", "lock", "unlock", "hei+", "shuangxiu"})
    names.insert(n);
  register_game();
  const fs::path dir = fs::path(XIUXIAN_SOURCE_DIR) / "assets" / "scenes";
  for (const char* scene : {"begin", "zhuye"}) {
    eng::SceneLoader loader(dir);
    auto s = loader.load(scene);
    scene_sprites(s->root(), names);
  }
  return names;
}

}  // namespace

// No sprite of the game is left to a placeholder tile or an empty box: each has artwork.
// scripts/make_art.py draws them; the art.names test checks the names it finds in the code.
TEST(SpriteArt, EverySpriteTheGameShowsHasAPicture) {
  eng::SpriteCatalog sprites(fs::path(XIUXIAN_SOURCE_DIR) / "assets" / "sprites");
  const auto names = used_sprites();
  EXPECT_GT(names.size(), 60u);
  for (const std::string& n : names)
    EXPECT_EQ(sprites.resolve(n).kind, eng::SpriteRef::Kind::File)
        << "sprite '" << n << "' has no PNG: run scripts/make_art.py";
}

// Every audio source of the shipped scenes has its clip (scripts/make_sounds.py makes them).
TEST(SoundClips, EveryClipTheScenesPlayLoads) {
  register_game();
  const fs::path assets = fs::path(XIUXIAN_SOURCE_DIR) / "assets";
  std::set<std::string> clips;
  for (const char* scene : {"begin", "zhuye"}) {
    eng::SceneLoader loader(assets / "scenes");
    scene_clips(loader.load(scene)->root(), clips);
  }
  EXPECT_GE(clips.size(), 9u);
  for (const std::string& c : clips) {
    std::string error;
    auto clip = eng::load_wav(assets / "sounds" / (c + ".wav"), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->rate, 22050) << c;
    // Short: the longest, a theme, is a few seconds.
    EXPECT_LT(clip->samples.size(), 8u * 22050) << c;
  }
}

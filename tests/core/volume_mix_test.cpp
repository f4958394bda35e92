#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "support/game_scene.h"

namespace {

using support::GameScene;

constexpr const char* kEffects[] = {"music", "huo", "shengji", "shandian", "chengg", "atk", "rehp"};

// The main scene's sources with the clips the shipped scene gives them, all playing.
struct Mix {
  GameScene g;
  eng::AudioPlayer player{std::filesystem::path(XIUXIAN_SOURCE_DIR) / "assets" / "sounds"};
  std::map<std::string, eng::AudioSource*> src;

  Mix() {
    g.start();
    const std::map<std::string, std::string> clips = {
        {"music", "dianji"},    {"huo", "huo"},           {"chengg", "chenggong"},
        {"shengji", "shengji"}, {"shandian", "shandian"}, {"zhuti2", "zhuti"},
        {"atk", "atk"},         {"rehp", "rehp"}};
    for (auto& [name, clip] : clips) {
      eng::AudioSource* a = g.scene->slots.get(name)->get<eng::AudioSource>();
      a->clip = clip;
      a->loop = true;  // so that every voice is still sounding when it is measured
      a->play();
      src[name] = a;
    }
    player.update(g.scene);
  }
  void bar(size_t n, float v) {
    g.scene->slots.get("scrollbar", n)->get<eng::ScrollBar>()->set_value(v);
    player.update(g.scene);
  }
  float voice(const std::string& name) { return player.mixer().volume(src[name]).value_or(-1); }
};

}  // namespace

// The three volume bars of the settings panel turn what is heard: bar 3 the theme, bar 4 the
// seven effects, bar 2 only the entry screen's music, so nothing of the main scene's mix.
TEST(VolumeMix, EachBarTurnsItsOwnVoicesInTheMix) {
  struct Case {
    size_t bar;
    std::vector<std::string> turned;
  };
  const std::vector<Case> cases = {
      {2, {}},
      {3, {"zhuti2"}},
      {4, {std::begin(kEffects), std::end(kEffects)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("bar " + std::to_string(c.bar));
    Mix m;
    std::map<std::string, float> before;
    for (auto& [name, s] : m.src) {
      ASSERT_TRUE(m.player.mixer().playing(s)) << name << ": its clip must load";
      before[name] = m.voice(name);
    }
    m.bar(c.bar, 0.3f);
    for (auto& [name, s] : m.src) {
      const bool turned = std::find(c.turned.begin(), c.turned.end(), name) != c.turned.end();
      EXPECT_FLOAT_EQ(m.voice(name), turned ? 0.3f : before[name]) << name;
    }
  }
}

// What comes out follows the volume: the theme alone at 0.25 is a quarter as loud as at 1,
// and at 0 it is silent.
TEST(VolumeMix, TheThemeBarScalesWhatIsHeard) {
  Mix m;
  for (const char* e : kEffects) m.src[e]->stop();
  m.bar(3, 1);
  auto loudness = [&m] {
    std::vector<float> out(4096);
    m.player.mixer().render(out.data(), out.size());
    double s = 0;
    for (float x : out) s += double{x} * x;
    return std::sqrt(s / static_cast<double>(out.size()));
  };
  m.src["zhuti2"]->play();  // from the start each time, so the same stretch is measured
  m.player.update(m.g.scene);
  const double full = loudness();
  ASSERT_GT(full, 0.01);
  m.bar(3, 0.25f);
  m.src["zhuti2"]->play();
  m.player.update(m.g.scene);
  EXPECT_NEAR(loudness() / full, 0.25, 0.01);
  m.bar(3, 0);
  EXPECT_EQ(loudness(), 0);
}

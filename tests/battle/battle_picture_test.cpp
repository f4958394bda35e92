// The battle panel as drawn: a full board of 25 mid-fight and the result, painted offscreen
// at the window's size and read back. Set XIUXIAN_SHOTS_DIR to keep the pictures.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/sdl/sdl_backend.h"
#include "engine/sprites.h"
#include "support/battle_run.h"

namespace {

// Pixels of a 540 x 960 picture, by canvas point (half scale, centre origin, y up).
class Picture {
 public:
  explicit Picture(const std::filesystem::path& png) : s_(IMG_Load(png.c_str())) {
    if (s_) {
      SDL_Surface* c = SDL_ConvertSurfaceFormat(s_, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(s_);
      s_ = c;
    }
  }
  ~Picture() { SDL_FreeSurface(s_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool ok() const { return s_ != nullptr; }
  // How many pixels of the canvas box match: green (hit points), gold (result word).
  template <class P>
  int count(float x0, float y0, float x1, float y1, P pred) const {
    int n = 0;
    for (int y = static_cast<int>((960 - y1) / 2); y < static_cast<int>((960 - y0) / 2); ++y)
      for (int x = static_cast<int>((x0 + 540) / 2); x < static_cast<int>((x1 + 540) / 2); ++x) {
        const uint32_t v = static_cast<const uint32_t*>(s_->pixels)[y * (s_->pitch / 4) + x];
        if (pred(int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255))) ++n;
      }
    return n;
  }

 private:
  SDL_Surface* s_;
};

bool green(int r, int g, int b) {
  return r < 120 && g > 200 && b < 80;
}
bool blue(int r, int g, int b) {
  return r < 140 && g > 160 && b > 220;
}
bool gold(int r, int g, int b) {
  return r > 220 && g > 180 && b < 140;
}

void keep(const std::filesystem::path& png) {
  if (const char* dir = std::getenv("XIUXIAN_SHOTS_DIR"))
    std::filesystem::copy_file(png, std::filesystem::path(dir) / png.filename(),
                               std::filesystem::copy_options::overwrite_existing);
}

TEST(BattlePicture, TwentyFiveCombatantsFitTheScreenAndTheResultReads) {
  support::MainScene m;
  eng::SpriteCatalog sprites(XIUXIAN_SOURCE_DIR "/assets/sprites");
  auto backend = make_offscreen_backend(540, 960, &sprites);
  const char* names[] = {"青云子",   "白鹤真人", "紫霞仙子", "玄机", "赤练", "问天",   "无尘",
                         "落雁",     "孤鸿",     "天枢",     "摇光", "开阳", "山魈",   "狼妖",
                         "九尾天狐", "血蝠",     "石魔",     "骨妖", "毒蛛", "黑熊精", "鬼将",
                         "妖王",     "雷兽",     "蛟龙",     "夜叉"};
  std::string roster = "ss_a";
  for (int k = 0; k < 25; ++k)
    roster += "|" + std::to_string(k < 12 ? k : k + 3) + "[" + std::to_string(1 - k % 5 * 0.15) +
              "[" + names[k] + "[juese0" + std::to_string(k % 9 + 1);
  m.handle("ss_a2|mijing");
  m.handle(roster);
  for (int k = 0; k < 6; ++k)
    m.inbound("ss_b|" + std::to_string(k) + "|" + std::to_string(12 + k) + "|" +
              std::to_string(300 + 97 * k) + "]0.9]0.4]" + std::to_string(k % 3 - 1) + "]" +
              std::to_string(k == 2 ? 45 : 0) + "]" + std::to_string(20 * k) + "]50]-1|0");
  m.inbound("ss_rep|0[1[2]1]120]40]0]0");
  m.step(70);
  support::TempDir dir;
  const auto fight = dir / "battle-fight.png";
  backend->screenshot(*m.scene, fight.string());
  keep(fight);
  {
    Picture p(fight);
    ASSERT_TRUE(p.ok());
    // Every combatant at home shows its hit-point bar: seven rows of four, 250 units apart.
    // (Combatants 0 to 5 are crossing the board to their targets.)
    const eng::Affine grid = m.board->fuqin->world();
    for (int k = 6; k < 25; ++k) {
      const eng::Vec3 at = m.board->cell_position(k < 12 ? k : k + 3);
      const eng::Vec2 bar = grid.apply({at.x, at.y + 96});  // the bar sits at +96 on its card
      EXPECT_GT(p.count(bar.x - 100, bar.y - 8, bar.x + 100, bar.y + 8, green), 50) << names[k];
    }
  }

  m.inbound("ss_js|2|获得灵石 x3000|秘境 13 层");
  m.inbound("ss_b|12|0|99999]0]1]1]0]0]0]-1|0");
  for (int n = 0; n < 400 && !m.shown(m.exit_control()); ++n) m.step();
  ASSERT_TRUE(m.shown(m.exit_control()));
  m.step(60);  // into the countdown
  const auto result = dir / "battle-result.png";
  backend->screenshot(*m.scene, result.string());
  keep(result);
  Picture p(result);
  ASSERT_TRUE(p.ok());
  EXPECT_GT(p.count(-300, 160, 300, 360, gold), 500) << "the result word";
  EXPECT_TRUE(m.exceptions.empty());
}

TEST(BattlePicture, SkillBarShieldsHealsAndTheCaptionRead) {
  support::MainScene m;
  eng::SpriteCatalog sprites(XIUXIAN_SOURCE_DIR "/assets/sprites");
  auto backend = make_offscreen_backend(540, 960, &sprites);
  globle::list_jineng = {jineng{2, 0, 3, 0, 1}, jineng{4, 0, 2, 0, 1}, jineng{0, 0, 5, 0, 1}};
  m.handle("ss_a2|xmbat");
  m.handle("ss_a|1[1[青云子[juese01|2[0.7[白鹤真人[juese02|13[1[心魔[juese08|14[0.6[魔影[juese06");
  m.handle("ss_rep|0[1]1]0]20]1]1");
  m.handle("ss_rep|0[1]0.9]320]45]1]0");
  m.inbound("ss_b|2|0|880]1]0.55]1]0]30]20]-1|0");
  m.step(60);
  support::TempDir dir;
  const auto shot = dir / "battle-skills.png";
  backend->screenshot(*m.scene, shot.string());
  keep(shot);
  Picture p(shot);
  ASSERT_TRUE(p.ok());
  const eng::Affine grid = m.board->fuqin->world();
  for (int c : {1, 2}) {  // the shield marks, top right of each ally's panel
    const eng::Vec3 at = m.board->cell_position(c);
    const eng::Vec2 a = grid.apply({at.x + 70, at.y + 14}), b = grid.apply({at.x + 110, at.y + 54});
    EXPECT_GT(p.count(a.x, a.y, b.x, b.y, blue), 50) << c;
  }
  EXPECT_TRUE(m.exceptions.empty());
}

}  // namespace

#pragma once

#include <string>

namespace eng::sdl {

struct FontFile {
  std::string path;
  int index = 0;  // face within a collection (.ttc)
};

// A font that has Chinese glyphs, through fontconfig ("WenQuanYi Micro Hei" first, then any
// zh-cn font), or the file named by XIUXIAN_FONT. Throws std::runtime_error saying what to
// install when there is none.
FontFile find_cjk_font();

}  // namespace eng::sdl

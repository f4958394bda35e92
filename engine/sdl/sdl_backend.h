#pragma once

#include <memory>
#include <string>

#include "engine/backend.h"

namespace eng {
class SpriteCatalog;
}

// A window showing the 1080 x 1920 canvas letterboxed (portrait, resizable). Taps go to the
// top-most hit-testable widget's button; F12 saves a screenshot under screenshot_dir. Throws
// std::runtime_error when there is no display or no Chinese font. The catalog, when given,
// must outlive the backend.
std::unique_ptr<eng::Backend> make_window_backend(int width = 540, int height = 960,
                                                  std::string screenshot_dir = ".",
                                                  const eng::SpriteCatalog* sprites = nullptr);

// Draws with SDL's software renderer into a surface: no display needed (SDL_VIDEODRIVER=dummy
// or none at all). Its screenshots are the frame it draws.
std::unique_ptr<eng::Backend> make_offscreen_backend(int width = 540, int height = 960,
                                                     const eng::SpriteCatalog* sprites = nullptr);

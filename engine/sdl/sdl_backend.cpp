#include "engine/sdl/sdl_backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "engine/letterbox.h"
#include "engine/pick.h"
#include "engine/pointer_input.h"
#include "engine/runtime.h"
#include "engine/sdl/painter.h"

namespace {

[[noreturn]] void sdl_fail(const std::string& what) {
  throw std::runtime_error(what + ": " + SDL_GetError());
}

class OffscreenBackend : public eng::Backend {
 public:
  OffscreenBackend(int w, int h, const eng::SpriteCatalog* sprites) {
    if (w <= 0 || h <= 0) throw std::invalid_argument("offscreen size must be positive");
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) sdl_fail("cannot make an offscreen surface");
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
      SDL_FreeSurface(surface_);
      sdl_fail("cannot make a software renderer");
    }
    try {
      painter_ = std::make_unique<eng::sdl::Painter>(renderer_, sprites);
    } catch (...) {
      SDL_DestroyRenderer(renderer_);
      SDL_FreeSurface(surface_);
      throw;
    }
  }
  ~OffscreenBackend() override {
    painter_.reset();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }

  bool pump_events(eng::Runtime&) override { return true; }
  void present(const eng::Scene& scene) override { painter_->paint(scene); }
  void screenshot(const eng::Scene& scene, const std::string& png_path) override {
    painter_->paint(scene);
    if (IMG_SavePNG(surface_, png_path.c_str()) != 0)
      throw std::runtime_error("cannot write " + png_path + ": " + IMG_GetError());
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<eng::sdl::Painter> painter_;
};

// How the window is drawn (XIUXIAN_RENDER): "framebuffer" (the default) paints in software
// straight into the window's own surface and shows only the changed part; "software" uses
// SDL's software renderer, which shows the whole window each frame; "accelerated" asks for
// a GPU renderer (under a display without one, OpenGL in software: the dearest of the three).
enum class RenderPath { Framebuffer, Software, Accelerated };

RenderPath render_path() {
  const char* v = std::getenv("XIUXIAN_RENDER");
  const std::string_view name = v ? v : "";
  if (name == "software") return RenderPath::Software;
  if (name == "accelerated") return RenderPath::Accelerated;
  if (!name.empty() && name != "framebuffer")
    throw std::runtime_error("XIUXIAN_RENDER must be framebuffer, software or accelerated");
  return RenderPath::Framebuffer;
}

class WindowBackend : public eng::Backend {
 public:
  WindowBackend(int w, int h, std::string dir, const eng::SpriteCatalog* sprites)
      : dir_(std::move(dir)), sprites_(sprites), path_(render_path()) {
    // The window surface must be SDL's own shared-memory image, not a texture in disguise.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) sdl_fail("no display for a window");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // High-density screens give the window all their pixels: text is laid out at the
    // output's pixel size, so it stays sharp rather than being scaled up.
    window_ = SDL_CreateWindow("修仙", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      sdl_fail("cannot open a window");
    }
    try {
      make_renderer();
      painter_ = std::make_unique<eng::sdl::Painter>(renderer_, sprites);
    } catch (...) {
      if (renderer_) SDL_DestroyRenderer(renderer_);
      SDL_DestroyWindow(window_);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw;
    }
  }
  ~WindowBackend() override {
    painter_.reset();
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void wait_events(std::chrono::microseconds timeout) override {
    // Rounded up: waking early would only run a frame that has nothing to do yet.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    if (ms <= 0) return;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
  }

  bool take_lost_frame() override {
    const bool lost = lost_frame_;
    lost_frame_ = false;
    return lost;
  }

  bool pump_events(eng::Runtime& rt) override {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      switch (ev.type) {
        case SDL_QUIT:
          open_ = false;
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (ev.button.button == SDL_BUTTON_LEFT) {
            input_.press(rt, canvas_point(ev.button.x, ev.button.y));
            // The system's input method opens only while a field takes text.
            if (input_.focused(rt))
              SDL_StartTextInput();
            else
              SDL_StopTextInput();
          }
          break;
        case SDL_MOUSEMOTION:
          if (ev.motion.state & SDL_BUTTON_LMASK)
            input_.move(rt, canvas_point(ev.motion.x, ev.motion.y));
          break;
        case SDL_MOUSEBUTTONUP:
          if (ev.button.button == SDL_BUTTON_LEFT)
            input_.release(rt, canvas_point(ev.button.x, ev.button.y));
          break;
        case SDL_MOUSEWHEEL: {
          // Fractional notches from touchpads; positive away from the user, towards the top.
          float notches = ev.wheel.preciseY;
          if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
          input_.wheel(rt, canvas_point(ev.wheel.mouseX, ev.wheel.mouseY), notches);
          break;
        }
        case SDL_TEXTINPUT:
          input_.type(rt, ev.text.text);
          break;
        case SDL_WINDOWEVENT:
          if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            if (path_ == RenderPath::Framebuffer) surface_stale_ = true;
            lost_frame_ = true;
          }
          if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
              ev.window.event == SDL_WINDOWEVENT_SHOWN ||
              ev.window.event == SDL_WINDOWEVENT_RESTORED)
            lost_frame_ = true;
          break;
        case SDL_KEYDOWN:
          if (ev.key.keysym.sym == SDLK_F12 && !ev.key.repeat && rt.scene()) save_screenshot(rt);
          if (ev.key.keysym.sym == SDLK_BACKSPACE) input_.backspace(rt);
          if (ev.key.keysym.sym == SDLK_RETURN) {
            input_.unfocus();
            SDL_StopTextInput();
          }
          // Escape (or a phone's back key) ends typing first; with no field taking text it
          // goes to the game.
          if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK) {
            if (input_.focused(rt)) {
              input_.unfocus();
              SDL_StopTextInput();
            } else if (rt.scene()) {
              rt.key(eng::Key::escape);
            }
          }
          break;
        default:
          break;
      }
    }
    return open_;
  }

  void present(const eng::Scene& scene) override {
    refresh_surface();
    painter_->paint(scene);
    if (path_ == RenderPath::Framebuffer)
      SDL_UpdateWindowSurface(window_);
    else
      SDL_RenderPresent(renderer_);
  }

  void present_part(const eng::Scene& scene, const std::vector<eng::CanvasRect>& parts,
                    const std::vector<eng::DrawItem>& order) override {
    // Only the window's own surface keeps the last frame; a renderer's back buffer does not.
    if (path_ != RenderPath::Framebuffer || surface_stale_) return present(scene);
    const std::vector<SDL_Rect>& areas = painter_->paint_parts(scene, parts, &order);
    if (!areas.empty())
      SDL_UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size()));
  }

  bool visible() const override {
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
  }

  // Drawn again in software at the window's size: reading back a presented frame is not
  // reliable on every renderer.
  void screenshot(const eng::Scene& scene, const std::string& png_path) override {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    OffscreenBackend(w, h, sprites_).screenshot(scene, png_path);
  }

 private:
  eng::Vec2 canvas_point(int x, int y) const {
    // Window coordinates may differ from output pixels on high-density screens.
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const eng::Vec2 p = eng::Letterbox::window_to_output(static_cast<float>(x),
                                                         static_cast<float>(y), ww, wh, ow, oh);
    return painter_->to_canvas(p.x, p.y);
  }

  void save_screenshot(eng::Runtime& rt) {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::filesystem::path file =
        std::filesystem::path(dir_) / ("screenshot-" + std::string(stamp) + ".png");
    try {
      std::filesystem::create_directories(dir_);
      screenshot(*rt.scene(), file.string());
      rt.log().debug("screenshot saved: " + file.string());
    } catch (const std::exception& e) {
      rt.log().error(std::string("screenshot failed: ") + e.what());
    }
  }

  void make_renderer() {
    if (path_ == RenderPath::Framebuffer) {
      SDL_Surface* surface = SDL_GetWindowSurface(window_);
      if (!surface) sdl_fail("cannot draw into the window");
      renderer_ = SDL_CreateSoftwareRenderer(surface);
      if (!renderer_) sdl_fail("cannot make a software renderer for the window");
      return;
    }
    if (path_ == RenderPath::Accelerated)
      renderer_ =
          SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) sdl_fail("cannot make a renderer");
  }

  // A resized window has a new surface; the renderer drawing into the old one goes with it.
  void refresh_surface() {
    if (!surface_stale_) return;
    surface_stale_ = false;
    SDL_Renderer* old = renderer_;
    renderer_ = nullptr;
    make_renderer();
    painter_->set_renderer(renderer_);
    SDL_DestroyRenderer(old);
  }

  std::string dir_;
  const eng::SpriteCatalog* sprites_;
  RenderPath path_;
  bool surface_stale_ = false;
  bool lost_frame_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<eng::sdl::Painter> painter_;
  eng::PointerInput input_;
  bool open_ = true;
};

}  // namespace

std::unique_ptr<eng::Backend> make_window_backend(int width, int height, std::string screenshot_dir,
                                                  const eng::SpriteCatalog* sprites) {
  return std::make_unique<WindowBackend>(width, height, std::move(screenshot_dir), sprites);
}

std::unique_ptr<eng::Backend> make_offscreen_backend(int width, int height,
                                                     const eng::SpriteCatalog* sprites) {
  return std::make_unique<OffscreenBackend>(width, height, sprites);
}

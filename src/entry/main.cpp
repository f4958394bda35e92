// The game's entry point: the application shell with the game's hooks, starting at the main
// scene.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/app.h"

#ifdef XIUXIAN_HAVE_SDL
#include "engine/sdl/sdl_backend.h"
#endif

namespace {

// The one place that picks what draws: a window, an offscreen renderer (headless runs can
// still take screenshots) or nothing when the SDL layer is not built.
std::unique_ptr<eng::Backend> make_backend(const eng::App& app) {
  const eng::AppOptions& o = app.options();
#ifdef XIUXIAN_HAVE_SDL
  if (o.headless) return make_offscreen_backend(o.window_width, o.window_height, &app.sprites());
  return make_window_backend(o.window_width, o.window_height, o.data_dir.string(), &app.sprites());
#else
  (void)o;
  return eng::make_null_backend();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  eng::ParsedArgs parsed = eng::parse_args(args);
  if (parsed.help) {
    std::fputs(eng::usage("xiuxian").c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "xiuxian: %s\n%s", parsed.error.c_str(), eng::usage("xiuxian").c_str());
    return 2;
  }
  try {
    eng::App app(parsed.options);
    // Game hooks (behaviours, console selectors, state dump) are registered here.
    app.set_backend(make_backend(app));
    return app.run("zhuye");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xiuxian: %s\n", e.what());
    return 1;
  }
}

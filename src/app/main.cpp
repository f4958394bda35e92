// The game's entry point: the application shell with the game's hooks, starting at the entry
// scene.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/game.h"
#include "core/game_config.h"
#include "engine/app.h"
#include "entry/console_hooks.h"
#include "entry/providers.h"

#ifdef XIUXIAN_HAVE_SDL
#include "engine/sdl/sdl_audio.h"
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

void copy_config(const eng::AppConfig& c) {
  GameConfig& g = game_config();
  g.server_address = c.server_address;
  g.server_port = c.server_port;
  g.server_tls = c.server_tls;
  g.server_tls_ca = c.server_tls_ca;
  g.contact = c.contact;
  g.login_client_id = c.login_client_id;
  g.ad_app_id = c.ad_app_id;
  g.ad_slot_id = c.ad_slot_id;
  g.denglu = c.denglu;
  g.shiming = c.shiming;
  g.login_provider = c.login_provider;
  g.ad_provider = c.ad_provider;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  eng::ParsedArgs parsed = eng::parse_args(args);
  if (parsed.help) {
    std::fputs(eng::usage("xiuxian").c_str(), stdout);
    return 0;
  }
  if (parsed.version && parsed.error.empty()) {
    std::puts("xiuxian " XIUXIAN_VERSION);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "xiuxian: %s\n%s", parsed.error.c_str(), eng::usage("xiuxian").c_str());
    return 2;
  }
  try {
    eng::App app(parsed.options);
    copy_config(app.config());
    entry::install_providers(game_config().login_provider, game_config().ad_provider);
    register_game();
    install_console_hooks(app.console());
    app.set_backend(make_backend(app));
#ifdef XIUXIAN_HAVE_SDL
    // Only a window is heard; a headless run keeps its sources' state without a device.
    if (!app.options().headless) {
      std::string why;
      if (auto out = make_sdl_audio_output(app.audio().mixer(), &why))
        app.audio().attach(std::move(out));
      else
        app.runtime().log().info("audio off (no sound device): " + why);
    }
#endif
    return app.run("begin");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xiuxian: %s\n", e.what());
    return 1;
  }
}

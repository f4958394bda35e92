#pragma once

// The application shell: command line, settings file, data directory, and the loop that runs
// the runtime either headless (time advances only by console commands) or in real time.
//
//   xiuxian [--headless] [--console] [--server HOST[:PORT]] [--data-dir DIR] [--config FILE]
//           [--assets DIR] [--log-level LEVEL] [--version] [--help]

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "engine/backend.h"
#include "engine/console.h"
#include "engine/prefs.h"
#include "engine/redraw.h"
#include "engine/runtime.h"
#include "engine/sprites.h"

namespace eng {

// Settings from the config file (YAML, flat keys of the same names); missing keys keep these.
struct AppConfig {
  std::string server_address = "127.0.0.1";
  int server_port = 7799;
  bool server_tls = false;  // speak TLS to the server
  // PEM: the authorities to trust, or the server's own certificate; empty: the system's.
  std::string server_tls_ca;
  std::string contact;  // how to reach the author, shown on the error panel
  std::string login_client_id;
  std::string ad_app_id;
  std::string ad_slot_id;
  bool denglu = false;   // entry scene: use the account login
  bool shiming = false;  // entry scene: run the real-name check after it
  // What stands in for the login (and compliance) service and the ad service: "none" or
  // "scripted" (driven from the console).
  std::string login_provider = "none";
  std::string ad_provider = "none";
  LogLevel log_level = LogLevel::Info;  // what reaches stderr
};

struct AppOptions {
  bool headless = false;
  bool console = false;
  std::optional<std::string> server_host;  // --server overrides the config file
  std::optional<int> server_port;
  std::optional<LogLevel> log_level;  // --log-level overrides the config file
  std::filesystem::path data_dir;
  std::filesystem::path config_file;
  bool config_given = false;  // an explicit --config must exist
  std::filesystem::path assets_dir;
  int window_width = 540;
  int window_height = 960;
  std::optional<std::int64_t> clock;  // --clock: the calendar time held at these Unix seconds
};

struct ParsedArgs {
  AppOptions options;
  bool help = false;
  bool version = false;
  std::string error;  // non-empty: the command line is wrong
};

// Parses the arguments after the program name; defaults are filled from the environment.
ParsedArgs parse_args(const std::vector<std::string>& args);
std::string usage(std::string_view program);

// <XDG_CONFIG_HOME or ~/.config>/xiuxian/config.yaml and <XDG_DATA_HOME or ~/.local/share>/xiuxian.
std::filesystem::path default_config_file();
std::filesystem::path default_data_dir();
// <exe dir>/../share/xiuxian when installed there, else the source tree's assets, else
// <exe dir>/../assets.
std::filesystem::path default_assets_dir();

// Reads the config file. A missing file gives the defaults unless must_exist; a bad value
// throws std::runtime_error "file:line: message"; unknown keys are reported through warn.
AppConfig load_config(const std::filesystem::path& file, bool must_exist,
                      const std::function<void(const std::string&)>& warn);

class App {
 public:
  // Throws std::runtime_error when the config file is bad or the sprite manifest malformed.
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppOptions& options() const { return options_; }
  const AppConfig& config() const { return config_; }
  Runtime& runtime() { return runtime_; }
  Prefs& prefs() { return *prefs_; }
  Console& console() { return *console_; }
  const SpriteCatalog& sprites() const { return *sprites_; }
  // Plays the scene's audio sources (assets/sounds); silent until an output is attached.
  AudioPlayer& audio() { return *audio_; }

  void set_backend(std::unique_ptr<Backend> b);
  Backend* backend() { return backend_.get(); }

  // Loads the first scene and runs until quit, end of input (headless), the window closes, or
  // SIGINT or SIGTERM arrives; then saves the settings. Returns the process exit code.
  int run(std::string_view first_scene);

 private:
  void answer(const LineSplitter::Line& line);
  int run_headless();
  int run_realtime();
  // True once SIGINT or SIGTERM has arrived (read from the signal descriptor).
  bool stop_signalled();

  AppOptions options_;
  Runtime runtime_;
  AppConfig config_;
  std::unique_ptr<Prefs> prefs_;
  std::unique_ptr<SpriteCatalog> sprites_;
  std::unique_ptr<AudioPlayer> audio_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Console> console_;
  // SIGINT and SIGTERM are blocked in every thread and read here by the main thread, so that
  // they end the loop wherever they land (SDL's own handlers never see them).
  int signal_fd_ = -1;
  bool stop_signalled_ = false;
  // Frames are drawn only when the scene looks different; these count them.
  SceneWatch watch_;
  uint64_t frames_judged_ = 0, frames_drawn_ = 0, frames_drawn_whole_ = 0;
};

}  // namespace eng

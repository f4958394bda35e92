#include "engine/app.h"

#include <pwd.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "engine/scene_loader.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

std::optional<int> parse_port(std::string_view t) {
  int v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v < 1 || v > 65535)
    return std::nullopt;
  return v;
}

bool plausible_host(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  for (char c : h)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
      return false;
  return true;
}

fs::path home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// An XDG base directory: the variable when it holds an absolute path, else the fallback.
fs::path xdg_dir(const char* var, const char* fallback_under_home) {
  if (const char* v = std::getenv(var); v && *v == '/') return v;
  return home_dir() / fallback_under_home;
}

void write_stdout(const std::string& line) {
  std::string out = line + "\n";
  std::string_view rest = out;
  while (!rest.empty()) {
    ssize_t n = ::write(1, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody reads any more; the next read ends the loop
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

fs::path default_config_file() {
  return xdg_dir("XDG_CONFIG_HOME", ".config") / "xiuxian" / "config.yaml";
}

fs::path default_data_dir() {
  return xdg_dir("XDG_DATA_HOME", ".local/share") / "xiuxian";
}

fs::path default_assets_dir() {
  std::error_code ec;
  fs::path source = fs::path(XIUXIAN_SOURCE_DIR) / "assets";
  if (fs::is_directory(source, ec)) return source;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path().parent_path() / "assets";
  return "assets";
}

std::string usage(std::string_view program) {
  std::string p(program);
  return "usage: " + p +
         " [--headless] [--console] [--server HOST[:PORT]] [--data-dir DIR]\n"
         "       [--config FILE] [--assets DIR] [--help]\n"
         "\n"
         "  --headless          no window; time advances only by console commands on stdin\n"
         "  --console           read console commands on stdin while the window runs\n"
         "  --server HOST[:PORT]  the game server (default from the config, 127.0.0.1:7799)\n"
         "  --data-dir DIR      where settings are saved (default " +
         default_data_dir().string() +
         ")\n"
         "  --config FILE       settings file (default " +
         default_config_file().string() +
         ")\n"
         "  --assets DIR        scenes, sprites and sounds (default " +
         default_assets_dir().string() +
         ")\n"
         "  --help              this text\n";
}

ParsedArgs parse_args(const std::vector<std::string>& args) {
  ParsedArgs r;
  AppOptions& o = r.options;
  bool data_given = false, assets_given = false;
  for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
    std::string a = args[i];
    std::optional<std::string> inline_value;
    if (a.starts_with("--"))
      if (size_t eq = a.find('='); eq != std::string::npos) {
        inline_value = a.substr(eq + 1);
        a = a.substr(0, eq);
      }
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < args.size()) return args[++i];
      r.error = a + " needs a value";
      return std::nullopt;
    };
    auto flag = [&](bool& b) {
      if (inline_value)
        r.error = a + " takes no value";
      else
        b = true;
    };
    if (a == "--headless") {
      flag(o.headless);
    } else if (a == "--console") {
      flag(o.console);
    } else if (a == "--help" || a == "-h") {
      flag(r.help);
    } else if (a == "--server") {
      auto v = value();
      if (!v) break;
      std::string host = *v;
      if (size_t colon = v->rfind(':'); colon != std::string::npos) {
        host = v->substr(0, colon);
        auto port = parse_port(std::string_view(*v).substr(colon + 1));
        if (!port) {
          r.error = "--server: bad port in '" + *v + "' (1 to 65535)";
          break;
        }
        o.server_port = port;
      }
      if (!plausible_host(host)) {
        r.error = "--server: bad host in '" + *v + "'";
        break;
      }
      o.server_host = host;
    } else if (a == "--data-dir" || a == "--config" || a == "--assets") {
      auto v = value();
      if (!v) break;
      if (v->empty()) {
        r.error = a + " needs a non-empty value";
        break;
      }
      if (a == "--data-dir") {
        o.data_dir = *v;
        data_given = true;
      } else if (a == "--config") {
        o.config_file = *v;
        o.config_given = true;
      } else {
        o.assets_dir = *v;
        assets_given = true;
      }
    } else {
      r.error = "unknown argument '" + args[i] + "'";
    }
  }
  if (!data_given) o.data_dir = default_data_dir();
  if (!o.config_given) o.config_file = default_config_file();
  if (!assets_given) o.assets_dir = default_assets_dir();
  return r;
}

AppConfig load_config(const fs::path& file, bool must_exist,
                      const std::function<void(const std::string&)>& warn) {
  AppConfig c;
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (must_exist) throw std::runtime_error(file.string() + ": no such config file");
    return c;
  }
  std::string name = file.string();
  YAML::Node doc;
  try {
    doc = YAML::LoadFile(name);
  } catch (const YAML::Exception& e) {
    throw std::runtime_error(name + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  if (doc.IsNull()) return c;
  auto fail = [&](const YAML::Node& n, const std::string& msg) {
    throw std::runtime_error(name + ":" + std::to_string(n.Mark().line + 1) + ": " + msg);
  };
  if (!doc.IsMap()) fail(doc, "expected a map of settings");
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    std::string key = it->first.Scalar();
    YAML::Node v = it->second;
    auto text = [&](std::string& out) {
      if (!v.IsScalar()) fail(v, key + " must be a text");
      out = v.Scalar();
    };
    auto boolean = [&](bool& out) {
      if (v.IsScalar() && (v.Scalar() == "true" || v.Scalar() == "false"))
        out = v.Scalar() == "true";
      else
        fail(v, key + " must be true or false");
    };
    if (key == "server_address") {
      text(c.server_address);
      if (!plausible_host(c.server_address)) fail(v, "bad server_address");
    } else if (key == "server_port") {
      auto port = v.IsScalar() ? parse_port(v.Scalar()) : std::nullopt;
      if (!port) fail(v, "server_port must be a number from 1 to 65535");
      c.server_port = *port;
    } else if (key == "contact") {
      text(c.contact);
    } else if (key == "login_client_id") {
      text(c.login_client_id);
    } else if (key == "ad_app_id") {
      text(c.ad_app_id);
    } else if (key == "ad_slot_id") {
      text(c.ad_slot_id);
    } else if (key == "denglu") {
      boolean(c.denglu);
    } else if (key == "shiming") {
      boolean(c.shiming);
    } else if (key == "login_provider" || key == "ad_provider") {
      std::string& out = key == "login_provider" ? c.login_provider : c.ad_provider;
      text(out);
      if (out != "none" && out != "scripted") fail(v, key + " must be none or scripted");
    } else {
      warn(name + ":" + std::to_string(it->first.Mark().line + 1) + ": unknown setting '" + key +
           "' ignored");
    }
  }
  return c;
}

App::App(AppOptions options) : options_(std::move(options)) {
  auto warn = [this](const std::string& w) { runtime_.log().warning(w); };
  config_ = load_config(options_.config_file, options_.config_given, warn);
  if (options_.server_host) config_.server_address = *options_.server_host;
  if (options_.server_port) config_.server_port = *options_.server_port;
  prefs_ = std::make_unique<Prefs>(options_.data_dir, warn);
  runtime_.prefs = prefs_.get();
  sprites_ = std::make_unique<SpriteCatalog>(options_.assets_dir / "sprites");
  console_ = std::make_unique<Console>(runtime_, nullptr);
  runtime_.set_scene_factory(make_scene_source(options_.assets_dir));
}

App::~App() {
  // Behaviours go first, while everything they might touch is still there.
  runtime_.set_scene(nullptr);
  console_.reset();
  backend_.reset();
}

void App::set_backend(std::unique_ptr<Backend> b) {
  backend_ = std::move(b);
  console_->set_backend(backend_.get());
}

void App::answer(const LineSplitter::Line& line) {
  write_stdout(line.overlong ? Console::overlong_answer() : console_->handle(line.text));
}

int App::run(std::string_view first_scene) {
  // A reader that went away must not kill the process; writes then just fail.
  std::signal(SIGPIPE, SIG_IGN);
  if (!backend_) set_backend(make_null_backend());
  try {
    runtime_.load_scene_now(first_scene);
  } catch (const std::exception& e) {
    runtime_.log().error(std::string("cannot load scene ") + std::string(first_scene) + ": " +
                         e.what());
    return 1;
  }
  return options_.headless ? run_headless() : run_realtime();
}

int App::run_headless() {
  LineSplitter splitter;
  while (!console_->quit_requested()) {
    auto line = read_line_blocking(0, splitter);
    if (!line) break;
    answer(*line);
  }
  return 0;
}

namespace {
constexpr std::chrono::microseconds kFrameInterval{16667};
constexpr std::chrono::milliseconds kHiddenFrameInterval{100};
}  // namespace

int App::run_realtime() {
  using clock = std::chrono::steady_clock;
  std::unique_ptr<StdinReader> reader;
  if (options_.console) reader = std::make_unique<StdinReader>(0);
  auto last = clock::now();
  double accumulated = 0;
  while (!console_->quit_requested()) {
    auto frame_start = clock::now();
    if (!backend_->pump_events(runtime_)) break;
    while (reader && !console_->quit_requested()) {
      auto line = reader->poll();
      if (!line) break;
      answer(*line);
    }
    if (reader && reader->at_end()) reader.reset();  // stdin closed; the window runs on
    auto now = clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    // After a stall (a debugger, a slow disk) catch up a little, not with hundreds of steps.
    accumulated = std::min(accumulated + dt, 0.25);
    while (accumulated >= Runtime::kFixedDelta) {
      runtime_.fixed_step();
      accumulated -= Runtime::kFixedDelta;
    }
    runtime_.frame(static_cast<float>(dt));
    const bool visible = backend_->visible();
    if (visible && runtime_.scene()) backend_->present(*runtime_.scene());
    // An idle game stays open all day: at most 60 frames a second whether or not the display
    // waits for vsync, and ten while nothing is drawn (the fixed steps still catch up).
    std::this_thread::sleep_until(frame_start + (visible ? kFrameInterval : kHiddenFrameInterval));
  }
  return 0;
}

}  // namespace eng

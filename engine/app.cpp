#include "engine/app.h"

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "engine/scene_loader.h"
#include "engine/wall_clock.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

// The whole text must be the number: "80x" stops before the end, " 80" and "+80" do not parse, and
// a value too big for int sets ec. "-1" and "0" parse but fail the range test.
std::optional<int> parse_port(std::string_view t) {
  int v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v < 1 || v > 65535)
    return std::nullopt;
  return v;
}

// A host name or an IPv4 literal, or an IPv6 literal (brackets already taken off); the
// system resolver has the last word when connecting.
bool plausible_host(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  const bool v6 = h.find(':') != std::string_view::npos;
  for (char c : h) {
    const bool ok =
        v6 ? (std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')
           : (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_');
    if (!ok) return false;
  }
  return true;
}

// "[v6]" loses its brackets; anything else stays as it is.
std::string unbracket(std::string_view h) {
  // Only a complete pair is taken off. "[::1" keeps its bracket and is then refused by
  // plausible_host, which accepts no brackets.
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']')
    return std::string(h.substr(1, h.size() - 2));
  return std::string(h);
}

fs::path home_dir() {
  // An empty HOME counts as unset. The password entry is the second choice and the current
  // directory the last, so callers get a usable path even in a bare environment.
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
  // write() may accept only part of the line, so the rest is sent again until nothing is left; an
  // interrupted call is simply repeated.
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
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const fs::path prefix = ec ? fs::path() : exe.parent_path().parent_path();
  // The installed place comes first, found from the binary (<prefix>/games or /bin beside
  // <prefix>/share), so that an installed or unpacked copy never reads a source tree that
  // happens to sit where it was built.
  if (!prefix.empty() && fs::is_directory(prefix / "share" / "xiuxian" / "scenes", ec))
    return prefix / "share" / "xiuxian";
  fs::path source = fs::path(XIUXIAN_SOURCE_DIR) / "assets";
  if (fs::is_directory(source, ec)) return source;
  if (!prefix.empty()) return prefix / "assets";
  return "assets";
}

std::string usage(std::string_view program) {
  std::string p(program);
  return "usage: " + p +
         " [--headless] [--console] [--server HOST[:PORT]] [--data-dir DIR]\n"
         "       [--config FILE] [--assets DIR] [--log-level LEVEL] [--clock SECONDS] [--version]\n"
         "       [--help]\n"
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
         "  --log-level LEVEL   debug, info (default), warn, error or off; logs go to stderr\n"
         "  --clock SECONDS     tests: the dates and times shown stand still at this Unix time\n"
         "  --version           the version\n"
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
    } else if (a == "--version") {
      flag(r.version);
    } else if (a == "--server") {
      auto v = value();
      if (!v) break;
      // HOST, HOST:PORT, [V6] or [V6]:PORT; a bare V6 literal (two colons or more) has no port.
      std::string_view text = *v;
      std::string_view host = text, port_text;
      bool has_port = false;
      if (text.starts_with('[')) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
          r.error = "--server: missing ']' in '" + *v + "'";
          break;
        }
        host = text.substr(0, close + 1);
        if (close + 1 < text.size()) {
          if (text[close + 1] != ':') {
            r.error = "--server: bad host in '" + *v + "'";
            break;
          }
          port_text = text.substr(close + 2);
          has_port = true;
        }
      } else if (size_t colon = text.find(':');
                 colon != std::string_view::npos &&
                 text.find(':', colon + 1) == std::string_view::npos) {
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
        has_port = true;
      }
      if (has_port) {
        auto port = parse_port(port_text);
        if (!port) {
          r.error = "--server: bad port in '" + *v + "' (1 to 65535)";
          break;
        }
        o.server_port = port;
      }
      if (!plausible_host(unbracket(host))) {
        r.error = "--server: bad host in '" + *v + "'";
        break;
      }
      o.server_host = unbracket(host);
    } else if (a == "--log-level") {
      auto v = value();
      if (!v) break;
      LogLevel level;
      if (!parse_log_level(*v, level)) {
        r.error = "--log-level needs debug, info, warn, error or off";
        break;
      }
      o.log_level = level;
    } else if (a == "--clock") {
      auto v = value();
      if (!v) break;
      std::int64_t t = 0;
      auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), t);
      // Up to the year 9999, so that any calendar can show it.
      if (v->empty() || ec != std::errc() || p != v->data() + v->size() || t < 0 ||
          t > 253'402'300'799) {
        r.error = "--clock needs Unix seconds (0 to 253402300799)";
        break;
      }
      o.clock = t;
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
      c.server_address = unbracket(c.server_address);
      if (!plausible_host(c.server_address)) fail(v, "bad server_address");
    } else if (key == "server_port") {
      auto port = v.IsScalar() ? parse_port(v.Scalar()) : std::nullopt;
      if (!port) fail(v, "server_port must be a number from 1 to 65535");
      c.server_port = *port;
    } else if (key == "server_tls") {
      boolean(c.server_tls);
    } else if (key == "server_tls_ca") {
      text(c.server_tls_ca);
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
    } else if (key == "log_level") {
      if (!v.IsScalar() || !parse_log_level(v.Scalar(), c.log_level))
        fail(v, "log_level must be debug, info, warn, error or off");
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
  if (options_.clock) hold_wall_time(static_cast<std::time_t>(*options_.clock));
  // Before any thread starts, so that every thread inherits the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // A shell starts background commands with SIGINT ignored, and an ignored signal never
  // reaches the descriptor.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  signal_fd_ = ::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
  auto warn = [this](const std::string& w) { runtime_.log().warning(w); };
  config_ = load_config(options_.config_file, options_.config_given, warn);
  if (options_.server_host) config_.server_address = *options_.server_host;
  if (options_.server_port) config_.server_port = *options_.server_port;
  if (options_.log_level) config_.log_level = *options_.log_level;
  runtime_.log().set_stderr_level(config_.log_level);
  prefs_ = std::make_unique<Prefs>(options_.data_dir, warn);
  runtime_.prefs = prefs_.get();
  sprites_ = std::make_unique<SpriteCatalog>(options_.assets_dir / "sprites");
  audio_ = std::make_unique<AudioPlayer>(options_.assets_dir / "sounds", &runtime_.log());
  runtime_.after_frame = [this](Scene* s) { audio_->update(s); };
  console_ = std::make_unique<Console>(runtime_, nullptr);
  runtime_.set_scene_factory(make_scene_source(options_.assets_dir));
  console_->frames = [this] {
    return nlohmann::json{
        {"frames", frames_judged_}, {"drawn", frames_drawn_}, {"drawn_whole", frames_drawn_whole_}};
  };
  // Headless time moves only by console steps; each step's frame is judged as a window's
  // would be (whether it needs drawing), though nothing is shown.
  if (options_.headless)
    console_->after_step = [this] {
      if (!runtime_.scene()) return;
      ++frames_judged_;
      const Damage d = watch_.look(*runtime_.scene());
      if (d.any) ++frames_drawn_;
      if (d.full) ++frames_drawn_whole_;
    };
}

App::~App() {
  // Behaviours go first, while everything they might touch is still there.
  runtime_.set_scene(nullptr);
  runtime_.after_frame = nullptr;
  audio_.reset();
  // The console holds a plain pointer to the backend, so it goes before the backend does.
  console_.reset();
  backend_.reset();
  if (signal_fd_ >= 0) ::close(signal_fd_);
}

bool App::stop_signalled() {
  // The answer sticks: once a signal has been read it is gone from the descriptor, and later calls
  // must still say yes. Without a descriptor the answer stays false.
  if (stop_signalled_ || signal_fd_ < 0) return stop_signalled_;
  signalfd_siginfo info{};
  if (::read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    stop_signalled_ = true;
    runtime_.log().info(std::string(info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM") +
                        " received: quitting");
  }
  return stop_signalled_;
}

void App::set_backend(std::unique_ptr<Backend> b) {
  backend_ = std::move(b);
  // App owns the backend and the console only borrows it, so the two must be changed together.
  console_->set_backend(backend_.get());
}

void App::answer(const LineSplitter::Line& line) {
  write_stdout(line.overlong ? Console::overlong_answer() : console_->handle(line.text));
}

int App::run(std::string_view first_scene) {
  // A reader that went away must not kill the process; writes then just fail.
  std::signal(SIGPIPE, SIG_IGN);
  // A backend set before run() is kept; otherwise a null one stands in, so the loops can use
  // backend_ without testing it.
  if (!backend_) set_backend(make_null_backend());
  try {
    runtime_.load_scene_now(first_scene);
  } catch (const std::exception& e) {
    runtime_.log().error(std::string("cannot load scene ") + std::string(first_scene) + ": " +
                         e.what());
    // Leaves before either loop and before the save, so a failed start writes no preferences.
    return 1;
  }
  const int code = options_.headless ? run_headless() : run_realtime();
  prefs_->save();  // does nothing when another client owns the data directory
  return code;
}

int App::run_headless() {
  LineSplitter splitter;
  char buf[4096];
  bool at_end = false;
  while (!console_->quit_requested()) {
    // Lines already buffered are answered before polling again; otherwise poll() could sleep while
    // complete commands sit in the splitter. After the end of input, finish() is asked instead,
    // until it has nothing more.
    if (auto line = at_end ? splitter.finish() : splitter.next()) {
      answer(*line);
      continue;
    }
    if (at_end) break;
    pollfd p[2] = {{0, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
    if (::poll(p, signal_fd_ >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
    if (stop_signalled()) break;
    // Zero means that only the signal descriptor woke the call, or that it was interrupted. A
    // hang-up also sets revents, so it goes on to read(), which then reports the end.
    if (p[0].revents == 0) continue;
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error is treated like the end of input: what is buffered is still answered, then the
    // loop ends with code 0.
    if (n <= 0) {
      at_end = true;
      continue;
    }
    splitter.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
  return 0;
}

namespace {
// Frames that only animate (a filling bar, a rising line) are drawn at most this often, so the
// loop wakes no more often than that for its own sake: the steps and frames due meanwhile run
// together, and input wakes it at once.
constexpr std::chrono::microseconds kDrawInterval{40000};
constexpr std::chrono::microseconds kFrameInterval = kDrawInterval;
constexpr std::chrono::milliseconds kHiddenFrameInterval{100};
// A wake may come a little before the frame it was set for.
constexpr std::chrono::microseconds kDrawSlack{2000};
}  // namespace

int App::run_realtime() {
  using clock = std::chrono::steady_clock;
  std::unique_ptr<StdinReader> reader;
  if (options_.console) reader = std::make_unique<StdinReader>(0);
  auto last = clock::now();
  auto next_frame = last;
  auto next_draw = last;
  double accumulated = 0;
  while (!console_->quit_requested() && !stop_signalled()) {
    // Asleep until the next frame is due; input wakes it at once.
    const auto now0 = clock::now();
    if (next_frame > now0)
      backend_->wait_events(
          std::chrono::duration_cast<std::chrono::microseconds>(next_frame - now0));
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
    // Effects count their durations in frames: each fixed step due is followed by a frame,
    // as in headless time, so they last as long however seldom the loop wakes; a wake with
    // no step due (input) still runs one.
    int due = 0;
    for (double a = accumulated; a >= Runtime::kFixedDelta; a -= Runtime::kFixedDelta) ++due;
    const float frame_dt = static_cast<float>(dt / std::max(due, 1));
    if (due == 0) runtime_.frame(frame_dt);
    for (; due > 0; --due) {
      runtime_.fixed_step();
      accumulated -= Runtime::kFixedDelta;
      runtime_.frame(frame_dt);
    }
    const bool visible = backend_->visible();
    ++frames_judged_;
    if (backend_->take_lost_frame()) watch_.invalidate();
    // An idle game stays open all day: a frame is drawn and shown only when the scene looks
    // different, at most 25 a second, and only the part that changed where the backend can.
    if (visible && runtime_.scene() && clock::now() + kDrawSlack >= next_draw) {
      const Damage d = watch_.look(*runtime_.scene());
      if (d.any) next_draw = std::max(next_draw + kDrawInterval, clock::now() - kDrawInterval);
      if (d.full) {
        backend_->present(*runtime_.scene());
        ++frames_drawn_whole_;
      } else if (d.any) {
        backend_->present_part(*runtime_.scene(), d.parts, watch_.order());
      }
      if (d.any) ++frames_drawn_;
    } else if (!visible) {
      watch_.invalidate();  // drawn whole once it is seen again
    }
    next_frame = std::max(next_frame + (visible ? kFrameInterval : kHiddenFrameInterval),
                          clock::now() - kFrameInterval);
  }
  return 0;
}

}  // namespace eng

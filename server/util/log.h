// Levelled logging to stderr for the reference server. Thread-safe; one line per call.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace xxs {

enum class LogLevel { debug = 0, info = 1, warn = 2, error = 3, off = 4 };

// Parses "debug", "info", "warn" (or "warning"), "error", "off"; false on anything else.
bool parse_log_level(std::string_view text, LogLevel& out);
void set_log_level(LogLevel level);
LogLevel log_level();
inline bool log_enabled(LogLevel level) {
  return level >= log_level() && level != LogLevel::off;
}

// How a line looks: "<UTC time> <level> <text>" for a person at a terminal or a file, or
// logfmt, `ts=... level=info msg="..."`, for the journal and log collectors (the journal keeps
// its own time, so under systemd the ts field is left out). Never coloured.
enum class LogFormat { text, logfmt };
void set_log_format(LogFormat format);
// logfmt when systemd's journal reads stderr (JOURNAL_STREAM is set), else text.
LogFormat default_log_format();

// Writes one line of the current format to stderr.
void log_line(LogLevel level, std::string_view text);
// Writes the text as a line of its own, without time or level (the "listening on" line).
void log_raw(std::string_view text);

namespace detail {
template <typename... Args>
std::string concat(Args&&... args) {
  std::ostringstream os;
  (os << ... << args);
  return os.str();
}
}  // namespace detail

}  // namespace xxs

// The arguments are only evaluated when the level is enabled.
#define XXS_LOG(level, ...)                                                                    \
  do {                                                                                         \
    if (::xxs::log_enabled(level)) ::xxs::log_line(level, ::xxs::detail::concat(__VA_ARGS__)); \
  } while (0)
#define LOG_DEBUG(...) XXS_LOG(::xxs::LogLevel::debug, __VA_ARGS__)
#define LOG_INFO(...) XXS_LOG(::xxs::LogLevel::info, __VA_ARGS__)
#define LOG_WARN(...) XXS_LOG(::xxs::LogLevel::warn, __VA_ARGS__)
#define LOG_ERROR(...) XXS_LOG(::xxs::LogLevel::error, __VA_ARGS__)

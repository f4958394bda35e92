/*
 * Builds each message as one string and writes it to stderr under a mutex, so lines from different
 * threads do not mix. The level, the format and the journal flag are atomics, read without that
 * lock. log_line does not test the level itself: log_enabled does, and the LOG_ macros call it
 * before they build the text.
 */
#include "util/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace xxs {
namespace {
std::atomic<LogLevel> g_level{LogLevel::info};
std::atomic<LogFormat> g_format{LogFormat::text};
std::atomic<bool> g_journal{false};

// A logfmt value: quoted, with quotes, backslashes and line breaks escaped, so that a text
// from a player can never start a field or a line of its own.
void append_quoted(std::string& out, std::string_view text) {
  // For example, the three characters a"b come out as "a\"b" with the outer quotes added.
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}
std::mutex g_mutex;

// Names are padded to five characters so that the text format lines up; log_line strips the
// padding for logfmt.
const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info ";
    case LogLevel::warn:
      return "warn ";
    case LogLevel::error:
      return "error";
    case LogLevel::off:
      break;
  }
  return "?";
}
}  // namespace

// On false, out keeps the value it had, so a caller's default survives a bad setting.
bool parse_log_level(std::string_view text, LogLevel& out) {
  if (text == "debug")
    out = LogLevel::debug;
  else if (text == "info")
    out = LogLevel::info;
  else if (text == "warn" || text == "warning")
    out = LogLevel::warn;
  else if (text == "error")
    out = LogLevel::error;
  else if (text == "off")
    out = LogLevel::off;
  else
    return false;
  return true;
}

void set_log_level(LogLevel level) {
  g_level.store(level);
}
LogLevel log_level() {
  return g_level.load(std::memory_order_relaxed);
}

void set_log_format(LogFormat format) {
  g_format.store(format);
  // The environment is read here and not per line, so ts= is written until this has been called
  // with JOURNAL_STREAM set.
  g_journal.store(std::getenv("JOURNAL_STREAM") != nullptr);
}

LogFormat default_log_format() {
  return std::getenv("JOURNAL_STREAM") ? LogFormat::logfmt : LogFormat::text;
}

void log_line(LogLevel level, std::string_view text) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const int ms =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  // gmtime_r fills the local tm; gmtime would share one static buffer between threads.
  gmtime_r(&secs, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  std::string line;
  // The logfmt frame takes at most 47 characters around the text: ts= with its stamp and space 28,
  // level= and name 11, msg= with its space 5, quotes and line break 3. Escapes can still make the
  // string grow.
  line.reserve(text.size() + 48);
  if (g_format.load(std::memory_order_relaxed) == LogFormat::logfmt) {
    if (!g_journal.load(std::memory_order_relaxed)) line.append("ts=").append(stamp).append(" ");
    std::string_view name = level_name(level);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    line.append("level=").append(name).append(" msg=");
    append_quoted(line, text);
    line.append("\n");
  } else {
    line.append(stamp).append(" ").append(level_name(level)).append(" ").append(text).append("\n");
  }
  // Taken only once the line is complete, so formatting in one thread does not hold up the others.
  std::lock_guard lock(g_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void log_raw(std::string_view text) {
  std::lock_guard lock(g_mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace xxs

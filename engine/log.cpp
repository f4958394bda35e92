/*
 * Routes entries to stderr and to registered receivers. On the main thread write delivers at once;
 * on other threads it queues in pending_ until deliver_pending drains it. The mutex guards the
 * queue, the receivers and the redactor, and is released before a receiver or the redactor runs,
 * so a receiver can add or remove receivers without deadlock.
 */
#include "engine/log.h"

#include <cstdio>
#include <utility>

namespace eng {

std::string_view log_type_name(LogType t) {
  switch (t) {
    case LogType::Debug:
      return "debug";
    case LogType::Info:
      return "info";
    case LogType::Warning:
      return "warning";
    case LogType::Error:
      return "error";
    case LogType::Exception:
      return "exception";
  }
  return "debug";
}

// Matches the exact lower-case name; on failure out keeps its value.
bool parse_log_level(std::string_view name, LogLevel& out) {
  static constexpr std::pair<std::string_view, LogLevel> kNames[] = {{"debug", LogLevel::Debug},
                                                                     {"info", LogLevel::Info},
                                                                     {"warn", LogLevel::Warn},
                                                                     {"error", LogLevel::Error},
                                                                     {"off", LogLevel::Off}};
  for (auto& [n, l] : kNames)
    if (n == name) {
      out = l;
      return true;
    }
  return false;
}

namespace {
// Relies on LogType being declared in order of severity; Exception therefore passes every level
// but Off.
bool reaches(LogType t, LogLevel min) {
  switch (min) {
    case LogLevel::Debug:
      return true;
    case LogLevel::Info:
      return t != LogType::Debug;
    case LogLevel::Warn:
      return t >= LogType::Warning;
    case LogLevel::Error:
      return t >= LogType::Error;
    case LogLevel::Off:
      return false;
  }
  return true;
}
}  // namespace

// The constructing thread counts as the main one until set_main_thread changes it.
Log::Log() : main_thread_(std::this_thread::get_id()) {}

int Log::add_receiver(Receiver r) {
  std::lock_guard lock(mutex_);
  receivers_.emplace_back(next_handle_, std::move(r));
  return next_handle_++;
}

void Log::remove_receiver(int handle) {
  std::lock_guard lock(mutex_);
  std::erase_if(receivers_, [&](auto& p) { return p.first == handle; });
}

void Log::set_redactor(std::function<std::string(std::string)> r) {
  std::lock_guard lock(mutex_);
  redactor_ = std::move(r);
}

std::string Log::redact(std::string s) const {
  std::function<std::string(std::string)> r;
  {
    std::lock_guard lock(mutex_);
    r = redactor_;
  }
  return r ? r(std::move(s)) : s;
}

void Log::write(LogType type, std::string text, std::string trace) {
  LogEntry e{type, std::move(text), std::move(trace)};
  if (std::this_thread::get_id() != main_thread_) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(e));
    return;
  }
  // Entries already waiting from other threads go out ahead of this one.
  deliver_pending();
  deliver(e);
}

void Log::deliver_pending() {
  std::vector<LogEntry> batch;
  {
    std::lock_guard lock(mutex_);
    // Swapping keeps the lock short; entries queued during delivery wait for the next drain.
    batch.swap(pending_);
  }
  for (auto& e : batch) deliver(e);
}

void Log::deliver(const LogEntry& raw) {
  LogEntry e{raw.type, redact(raw.text), redact(raw.trace)};
  if (stderr_enabled_ && reaches(e.type, stderr_level_)) {
    // Appended piece by piece: GCC 12 takes "literal" + std::string&& for an overlapping copy
    // (-Wrestrict) at -O2 and above.
    std::string line = "[";
    line.append(log_type_name(e.type)).append("] ").append(e.text).append("\n");
    if (!e.trace.empty()) line += e.trace;
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  // A receiver that logs would recurse; its entries are shown on stderr only.
  if (delivering_) return;
  // Receivers run from a copy, so changes they make to the list start with the next entry.
  std::vector<Receiver> rs;
  {
    std::lock_guard lock(mutex_);
    for (auto& p : receivers_) rs.push_back(p.second);
  }
  delivering_ = true;
  // Clears the flag even if a receiver throws; left set, it would cut receivers off from all later
  // entries.
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{delivering_};
  for (auto& r : rs) r(e.text, e.trace, e.type);
}

}  // namespace eng

#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace eng {

enum class LogType { Debug, Info, Warning, Error, Exception };
std::string_view log_type_name(LogType t);

// The level below which nothing reaches stderr, as the command line and config name it.
enum class LogLevel { Debug, Info, Warn, Error, Off };
// "debug", "info", "warn", "error" or "off"; false for anything else.
bool parse_log_level(std::string_view name, LogLevel& out);

struct LogEntry {
  LogType type;
  std::string text;
  std::string trace;
};

// The engine's log. Receivers see every entry on the main thread; entries written on other
// threads are held until the main thread delivers them (deliver_pending, once a frame).
class Log {
 public:
  using Receiver = std::function<void(const std::string& text, const std::string& trace, LogType)>;

  Log();
  int add_receiver(Receiver r);
  void remove_receiver(int handle);

  void debug(std::string text) { write(LogType::Debug, std::move(text), {}); }
  void info(std::string text) { write(LogType::Info, std::move(text), {}); }
  void warning(std::string text) { write(LogType::Warning, std::move(text), {}); }
  void error(std::string text) { write(LogType::Error, std::move(text), {}); }
  void exception(std::string text, std::string trace) {
    write(LogType::Exception, std::move(text), std::move(trace));
  }
  void write(LogType type, std::string text, std::string trace);

  // Applied to every text and trace before anyone sees it (keeps secrets out of the log).
  void set_redactor(std::function<std::string(std::string)> r);
  std::string redact(std::string s) const;

  // Entries at or above this level also go to stderr (info and above by default).
  void set_stderr_level(LogLevel min) { stderr_level_ = min; }
  LogLevel stderr_level() const { return stderr_level_; }
  void set_stderr_enabled(bool on) { stderr_enabled_ = on; }

  void set_main_thread(std::thread::id id) { main_thread_ = id; }
  void deliver_pending();

 private:
  void deliver(const LogEntry& e);
  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::vector<LogEntry> pending_;
  std::vector<std::pair<int, Receiver>> receivers_;
  int next_handle_ = 1;
  std::function<std::string(std::string)> redactor_;
  LogLevel stderr_level_ = LogLevel::Info;
  bool stderr_enabled_ = true;
  bool delivering_ = false;
};

}  // namespace eng

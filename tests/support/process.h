// A child process driven through its stdin and stdout, one line at a time (the client's
// console). Killed and reaped on destruction if still running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

class Process {
 public:
  // Starts exe with args; extra_env entries ("NAME=value") are added to this environment.
  // stderr goes to stderr_file when given (so a failing test can show the log), else inherits.
  Process(const std::string& exe, const std::vector<std::string>& args,
          const std::vector<std::string>& extra_env = {}, const std::string& stderr_file = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // False when the child no longer reads its input.
  bool send_line(std::string_view line);
  // The next line of the child's stdout, without its line feed; nullopt on timeout or end.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // send_line then read_line.
  std::optional<std::string> request(std::string_view line,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void close_stdin();
  // The exit status (as from waitpid) once the child ends within timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // the child's stdin
  int out_ = -1;  // the child's stdout
  std::string buffer_;
  bool reaped_ = false;
};

// The whole file, or an empty text when it cannot be read.
std::string read_file(const std::filesystem::path& p);
// The port a server's log says it listens on, 0 while it has not said so; `how` names the
// listener ("listening with TLS on" for the TLS one).
int bound_port(const std::string& log, const std::string& how = "listening on");

}  // namespace support

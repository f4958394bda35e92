/*
 * Runs a child program with pipes on its stdin and stdout and talks to it in lines. The
 * constructor spawns it, send_line writes, and read_line goes through buffer_, which keeps
 * whatever followed the last line feed for the next call. wait and the destructor share reaped_,
 * so a child already collected is not signalled or waited for again. Two free helpers read a log
 * and pick a listening port out of it.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace support {

Process::Process(const std::string& exe, const std::vector<std::string>& args,
                 const std::vector<std::string>& extra_env, const std::string& stderr_file) {
  // Writing to a child that died must fail, not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // Close-on-exec keeps the parent's pipe ends out of the children; the copies dup2 makes at 0 and
  // 1 do not carry the flag. A child that inherited the write end of its own stdin would see no
  // end of input after close_stdin.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  if (!stderr_file.empty())
    posix_spawn_file_actions_addopen(&fa, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp, argv;
  // These pointers go into the strings of env, so env must be complete first: growing it later
  // could move them. The same holds for all and argv.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int rc = ::posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  // The parent then closes the child's ends. If it kept out[1], read_line would get no end of file
  // when the child exits.
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_ = out[0];
  if (rc != 0) {
    ::close(in_);
    ::close(out_);
    throw std::runtime_error("cannot start " + exe + ": " + std::strerror(rc));
  }
}

Process::~Process() {
  close_stdin();
  // Once reaped, the pid may belong to another process, so it must not be killed.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) ::close(out_);
}

bool Process::send_line(std::string_view line) {
  if (in_ < 0) return false;
  std::string data(line);
  data += '\n';
  std::string_view rest = data;
  // A pipe may take only part of the data, so the rest is sent in further rounds.
  while (!rest.empty()) {
    ssize_t n = ::write(in_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> Process::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered lines come before the clock, so even a zero timeout returns one already read. After
    // a chunk "a\nb\nc", two calls give "a" and "b", and "c" waits for its line feed.
    if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Also keeps a negative value from poll, which would wait without limit.
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<std::string> Process::request(std::string_view line,
                                            std::chrono::milliseconds timeout) {
  if (!send_line(line)) return std::nullopt;
  return read_line(timeout);
}

void Process::close_stdin() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  // The status is handed out once; later calls return nullopt.
  if (reaped_) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      return status;
    }
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int bound_port(const std::string& log, const std::string& how) {
  const std::string mark = how + " 127.0.0.1:";
  const size_t at = log.find(mark);
  if (at == std::string::npos) return 0;
  const size_t end = log.find('\n', at);
  // Without the line feed the number may be half written, such as "80" of "8080", so the port
  // counts as not yet known.
  if (end == std::string::npos) return 0;
  return std::stoi(log.substr(at + mark.size(), end - at - mark.size()));
}

}  // namespace support

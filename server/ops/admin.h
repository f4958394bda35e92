// The operator's local socket (--admin-socket PATH): a client sends one command, as a JSON
// array of strings on one line, and gets "ok" or "error" on the first line, the answer after
// it, then the end of the stream. The socket file is owner-only, and a peer of any other user
// than the server's (or root) is closed unanswered.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>

namespace xxs {

struct AdminAnswer {
  bool ok = false;
  std::string text;
};

class AdminSocket {
 public:
  // Runs `handle` on `executor` (the game's strand) for each command; it answers through
  // `reply`, at once or later (a backup answers when the writer is done), from any thread.
  // Throws std::runtime_error when the path is taken by anything but a stale socket of ours.
  using Reply = std::function<void(AdminAnswer)>;
  using Handler = std::function<void(const std::vector<std::string>& args, Reply reply)>;
  AdminSocket(const asio::any_io_executor& executor, const std::string& path, Handler handle);
  ~AdminSocket();  // stops listening and removes the socket file
  AdminSocket(const AdminSocket&) = delete;
  AdminSocket& operator=(const AdminSocket&) = delete;

  void close();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The client: sends `args` to the server at `path`, writes the answer to stdout (an error to
// stderr) and returns the exit status (0 ok, 1 refused or failed).
int admin_command(const std::string& path, const std::vector<std::string>& args);

}  // namespace xxs

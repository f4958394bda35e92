// Helpers of the server tests: temporary folders and a small blocking client.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xxs::test {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("xxs-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The pieces of text between the separators, empty ones included (at least one).
inline std::vector<std::string> split_on(std::string_view text, char sep) {
  std::vector<std::string> out(1);
  for (const char ch : text)
    if (ch == sep)
      out.emplace_back();
    else
      out.back().push_back(ch);
  return out;
}

inline std::vector<std::string> fields_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto pos = text.find('|', start);
    if (pos == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

// A blocking TCP client to 127.0.0.1 that splits what it reads on ';'.
class Client {
 public:
  // `rcvbuf` > 0 shrinks the receive buffer (set before connecting, so the window stays small).
  // `source` binds the local end to another loopback address (127.0.0.2 ...), so that one test
  // can speak from several addresses.
  explicit Client(std::uint16_t port, int rcvbuf = 0, const char* source = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    if (rcvbuf > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    if (source != nullptr) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, source, &local.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        throw std::runtime_error("bind");
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect");
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void send_raw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void send(std::string_view msg) { send_raw(std::string(msg) + ";"); }
  // A request in the envelope: keyword, own fields, the session's credential and id.
  void request(std::string_view keyword_and_fields) {
    send(std::string(keyword_and_fields) + "|" + password + "|" + id);
  }

  // Whatever bytes arrive next, unsplit (a protocol without ';'); "" on time-out or close.
  std::string raw(int timeout_ms = 3000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return "";
    char tmp[65536];
    const ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    return n > 0 ? std::string(tmp, static_cast<std::size_t>(n)) : std::string();
  }

  // The next message, or "" when none arrives within the time-out (or the peer closed).
  std::string next(int timeout_ms = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (auto pos = buf_.find(';'); pos != std::string::npos) {
        std::string m = buf_.substr(0, pos);
        buf_.erase(0, pos + 1);
        if (m.empty()) continue;
        return m;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return "";
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return "";
      char tmp[65536];
      const ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) {
        closed_ = true;
        return "";
      }
      buf_.append(tmp, static_cast<std::size_t>(n));
    }
  }
  // The next message whose keyword is `keyword`, skipping others; "" on time-out.
  std::string next_of(std::string_view keyword, int timeout_ms = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return "";
      std::string m = next(static_cast<int>(left));
      if (m.empty()) return "";
      if (fields_of(m)[0] == keyword) return m;
    }
  }
  // True when the server closed the connection within the time-out.
  bool wait_closed(int timeout_ms = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
      buf_.clear();
      next(50);
    }
    return closed_;
  }

  // Logs in and reads the login reply; fills password and id.
  std::string login(std::string_view tapid, std::string_view keyword = "login",
                    int timeout_ms = 3000) {
    send(std::string(keyword) + "|" + std::string(tapid) + "|1.2");
    std::string reply = next_of("login", timeout_ms);
    const auto f = fields_of(reply);
    if (f.size() >= 5) {
      password = f[1];
      id = f[4];
    }
    return reply;
  }

  std::string password;
  std::string id;

 private:
  int fd_ = -1;
  std::string buf_;
  bool closed_ = false;
};

}  // namespace xxs::test

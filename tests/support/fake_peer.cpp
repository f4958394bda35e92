/*
 * Listens on a loopback TCP port, where an accept thread starts one reader thread for each
 * connection it keeps. The readers store the raw bytes, cut them into messages at ';' and signal
 * changed_, on which the wait functions test their conditions. The connection list and its
 * contents are shared under mutex_, and at() turns an index into a connection for the calls that
 * take one. Shutdown runs in order: the accept thread ends first, then the readers, and a
 * descriptor is closed only after the thread using it has been joined.
 */
#include "support/fake_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace support {

FakePeer::FakePeer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (listen_fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below writes the chosen one back into
  // addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(listen_fd_);
    throw std::runtime_error(std::string("fake peer listen: ") + std::strerror(err));
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread(&FakePeer::accept_loop, this);
}

FakePeer::~FakePeer() {
  {
    std::lock_guard lock(mutex_);
    // Set before the shutdown below, so that the accept loop finds it true when its accept fails
    // and returns.
    stopping_ = true;
  }
  ::shutdown(listen_fd_, SHUT_RDWR);  // wakes the blocking accept
  acceptor_.join();
  ::close(listen_fd_);
  // The accept thread is gone, so this list is final. It is copied so that the joins run without
  // mutex_: a reader needs the mutex to record its end, and joining it under the lock would
  // deadlock.
  std::vector<Connection*> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& c : connections_) all.push_back(c.get());
  }
  for (Connection* c : all) {
    ::shutdown(c->fd, SHUT_RDWR);
    c->reader.join();
    ::close(c->fd);
  }
}

void FakePeer::accept_loop() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard lock(mutex_);
    if (fd < 0) {
      if (stopping_) return;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // A client can still get in between the setting of stopping_ and the shutdown; it has no
    // reader yet, so its descriptor is closed here.
    if (stopping_) {
      ::close(fd);
      return;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    // Stays valid when the vector grows, because only the unique_ptr moves, not the Connection.
    Connection* raw = c.get();
    connections_.push_back(std::move(c));
    raw->reader = std::thread(&FakePeer::read_loop, this, raw);
    changed_.notify_all();
  }
}

void FakePeer::read_loop(Connection* c) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard lock(mutex_);
    // Zero is the client's orderly end and a negative value an error; both count as closed and
    // wake the waiters.
    if (n <= 0) {
      c->closed = true;
      changed_.notify_all();
      return;
    }
    c->bytes.append(buf, static_cast<std::size_t>(n));
    // A message may span reads. "a;b" yields "a" and sets scanned to 2; after "c;" the search from
    // 2 finds the ';' at 4, yields "bc" and sets scanned to 5.
    for (std::size_t semi; (semi = c->bytes.find(';', c->scanned)) != std::string::npos;) {
      c->messages.push_back(c->bytes.substr(c->scanned, semi - c->scanned));
      c->scanned = semi + 1;
    }
    changed_.notify_all();
  }
}

FakePeer::Connection* FakePeer::at(int k) const {
  if (connections_.empty()) throw std::out_of_range("fake peer: no connection yet");
  const std::size_t i = k < 0 ? connections_.size() - 1 : static_cast<std::size_t>(k);
  if (i >= connections_.size()) throw std::out_of_range("fake peer: no such connection");
  return connections_[i].get();
}

bool FakePeer::wait_connection(std::chrono::milliseconds timeout, std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return connections_.size() >= count; });
}

std::size_t FakePeer::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void FakePeer::send_raw(std::string_view bytes, int k) {
  // Only the lookup holds the lock. A blocked send under mutex_ would also stop the readers from
  // storing what the client sends.
  int fd;
  {
    std::lock_guard lock(mutex_);
    fd = at(k)->fd;
  }
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE. A send
    // may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("fake peer send: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FakePeer::close_connection(int k) {
  std::lock_guard lock(mutex_);
  // shutdown, not close: the reader thread still owns the descriptor until it is joined.
  ::shutdown(at(k)->fd, SHUT_RDWR);
}

bool FakePeer::wait_closed(int k, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The emptiness check keeps at() from throwing before the first client arrives. kLatest is
  // resolved again at each wake, so a newer connection takes over the wait.
  return changed_.wait_for(lock, timeout, [&] { return !connections_.empty() && at(k)->closed; });
}

std::vector<std::string> FakePeer::received(int k) const {
  std::lock_guard lock(mutex_);
  return at(k)->messages;
}

std::string FakePeer::received_bytes(int k) const {
  std::lock_guard lock(mutex_);
  return at(k)->bytes;
}

std::optional<std::string> FakePeer::wait_for_message(std::function<bool(std::string_view)> pred,
                                                      std::chrono::milliseconds timeout, int k) {
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  // Each wake scans from the first message, so one received before the call matches too. pred runs
  // with mutex_ held and must not call back into the peer.
  changed_.wait_for(lock, timeout, [&] {
    if (connections_.empty()) return false;
    for (const auto& m : at(k)->messages) {
      if (pred(m)) {
        found = m;
        return true;
      }
    }
    return false;
  });
  return found;
}

bool FakePeer::wait_for_message(std::size_t count, std::chrono::milliseconds timeout, int k) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(
      lock, timeout, [&] { return !connections_.empty() && at(k)->messages.size() >= count; });
}

}  // namespace support

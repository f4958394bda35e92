#include "net/link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "net/framer.h"

namespace net {

namespace {

constexpr std::size_t kReadSize = 102400;

std::string endpoint(const std::string& address, int32_t port) {
  return address + ":" + std::to_string(port);
}

}  // namespace

Link::~Link() {
  shutdown();
}

void Link::ConnectToServer() {
  connect_and_login("login|");
}

void Link::ConnectToServer2() {
  connect_and_login("login2|");
}

void Link::connect_and_login(const char* login_keyword) {
  stop_receiver();  // no receive thread may outlive the socket it started with
  connected_.store(false, std::memory_order_release);
  if (clientSocket >= 0) ::close(clientSocket);
  clientSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (clientSocket < 0) {
    throw std::runtime_error("cannot create a socket for " + endpoint(ipaddress, port) + ": " +
                             std::strerror(errno));
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (::inet_pton(AF_INET, ipaddress.c_str(), &addr.sin_addr) != 1) {
    throw std::runtime_error("server address is not an IPv4 address: " + endpoint(ipaddress, port));
  }
  if (port < 0 || port > 65535) {
    throw std::runtime_error("server port out of range: " + endpoint(ipaddress, port));
  }
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(clientSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    throw std::runtime_error("cannot connect to " + endpoint(ipaddress, port) + ": " +
                             std::strerror(err));
  }
  connected_.store(true, std::memory_order_release);
  thread = std::thread(&Link::ReceiveMessage, this);
  // Sent directly: should the peer hang up at once, the next send reconnects, rather than this
  // one recursing into reconnection for as long as the peer keeps hanging up.
  if (connected()) send_now(login_keyword + (tapid ? tapid() : std::string()) + "|" + vers);
}

void Link::ReceiveMessage() {
  const int fd = clientSocket;  // fixed for this thread's life: replaced only after it is joined
  std::vector<char> buffer(kReadSize);
  Framer framer;
  framer.on_warning = on_warning;
  std::vector<std::string> batch;
  while (connected()) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // failed, or the peer closed: reading again would spin
    framer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), batch);
    message.push_all(batch);
  }
  mark_lost();
}

void Link::SendMessage(const std::string& text) {
  if (!connected()) {
    stop_receiver();
    if (clientSocket >= 0) {
      ::close(clientSocket);
      clientSocket = -1;
    }
    ConnectToServer2();
    return;  // the text is dropped, never sent later
  }
  send_now(text);
}

void Link::send_now(const std::string& text) {
  const std::string wire = text + ";";
  // One send per message; a blocking send normally takes it all, but a signal may cut it short
  // and the stream must not lose the tail.
  std::size_t sent = 0;
  while (sent < wire.size()) {
    const ssize_t n = ::send(clientSocket, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      mark_lost();
      // Never the text itself: it carries the session credential.
      throw std::runtime_error("send to " + endpoint(ipaddress, port) +
                               " failed: " + std::strerror(err));
    }
    sent += static_cast<std::size_t>(n);
  }
}

void Link::mark_lost() {
  {
    std::lock_guard lock(state_mutex_);
    connected_.store(false, std::memory_order_release);
  }
  state_changed_.notify_all();
}

bool Link::wait_lost(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_mutex_);
  return state_changed_.wait_for(lock, timeout, [&] { return !connected(); });
}

void Link::stop_receiver() {
  if (!thread.joinable()) return;
  // Wakes the blocking receive (it returns 0) without freeing the descriptor under it.
  ::shutdown(clientSocket, SHUT_RDWR);
  thread.join();
}

void Link::shutdown() {
  stop_receiver();
  mark_lost();
  if (clientSocket >= 0) {
    ::close(clientSocket);
    clientSocket = -1;
  }
}

}  // namespace net

#include "net/link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "net/framer.h"

namespace net {

namespace {

constexpr std::size_t kReadSize = 102400;
// How often a connect in progress looks whether it has been abandoned.
constexpr int kCancelCheckMs = 100;

std::string endpoint_of(const std::string& host, int32_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

// One connection attempt, shared by the main thread and the connector thread.
struct Link::Attempt {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int fd = -1;  // the connected socket (blocking), when done and it worked
  std::string error;
  std::atomic<bool> cancel{false};

  void finish(int socket_fd, std::string why) {
    {
      std::lock_guard lock(mutex);
      fd = socket_fd;
      error = std::move(why);
      done = true;
    }
    finished.notify_all();
  }
};

namespace {

// Connects fd to addr within timeout; 0 or an errno value.
int connect_one(int fd, const addrinfo& ai, std::chrono::milliseconds timeout,
                const std::atomic<bool>& cancel) {
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (cancel.load(std::memory_order_relaxed)) return ECANCELED;
    pollfd p{fd, POLLOUT, 0};
    const int r = ::poll(&p, 1, kCancelCheckMs);
    if (r < 0 && errno != EINTR) return errno;
    if (r > 0) {
      int err = 0;
      socklen_t len = sizeof err;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
      return err;
    }
    if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
  }
}

// The connector thread's body: resolve, then try each address in the resolver's order.
void run_attempt(const std::shared_ptr<Link::Attempt>& a, std::string host, int32_t port,
                 std::chrono::milliseconds timeout) {
  const std::string where = endpoint_of(host, port);
  if (port < 1 || port > 65535) return a->finish(-1, "server port out of range: " + where);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    return a->finish(-1, "cannot resolve " + where + ": " +
                             (rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc)));
  }
  int last = EHOSTUNREACH;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    const int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      last = errno;
      continue;
    }
    last = connect_one(fd, *ai, timeout, a->cancel);
    if (last == 0) {
      // The receive thread and sends block; only connecting was done without.
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      ::freeaddrinfo(list);
      return a->finish(fd, {});
    }
    ::close(fd);
    if (last == ECANCELED) break;
  }
  ::freeaddrinfo(list);
  a->finish(-1, "cannot connect to " + where + ": " + std::strerror(last));
}

}  // namespace

Link::~Link() {
  shutdown();
}

std::string Link::endpoint() const {
  return endpoint_of(ipaddress, port);
}

void Link::ConnectToServer() {
  begin("login|");
}

void Link::ConnectToServer2() {
  begin("login2|");
}

void Link::reconnect() {
  begin(logged_in && !logged_in() ? "login|" : "login2|");
}

void Link::begin(const char* login_keyword) {
  if (attempt_ || connected()) return;
  close_lost();
  login_ = login_keyword + (tapid ? tapid() : std::string()) + "|" + vers;
  attempt_ = std::make_shared<Attempt>();
  connector_ = std::thread(run_attempt, attempt_, ipaddress, port, connect_timeout);
}

Link::Event Link::poll() {
  if (up_ && !connected()) {
    close_lost();
    return Event::Lost;
  }
  if (!attempt_) return Event::None;
  int fd = -1;
  std::string error;
  {
    std::lock_guard lock(attempt_->mutex);
    if (!attempt_->done) return Event::None;
    fd = attempt_->fd;
    error = std::move(attempt_->error);
  }
  connector_.join();
  attempt_.reset();
  if (fd < 0) {
    last_error_ = std::move(error);
    return Event::Failed;
  }
  clientSocket = fd;
  up_ = true;
  last_error_.clear();
  connected_.store(true, std::memory_order_release);
  thread = std::thread(&Link::ReceiveMessage, this);
  // Should the peer hang up at once, the next poll reports the loss.
  send_now(login_);
  return Event::Connected;
}

Link::Event Link::wait_attempt(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::shared_ptr<Attempt> a = attempt_;
    const Event e = poll();
    if (e == Event::Connected || e == Event::Failed || !a) return e;
    std::unique_lock lock(a->mutex);
    if (!a->finished.wait_until(lock, deadline, [&] { return a->done; })) return Event::None;
  }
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
    if (const std::size_t dropped = message.push_all(batch); dropped > 0 && on_warning)
      on_warning("inbound queue past " + std::to_string(MessageQueue::kDefaultBound) +
                 " messages: dropped the " + std::to_string(dropped) + " oldest chat lines");
  }
  mark_lost();
}

bool Link::SendMessage(const std::string& text) {
  if (connected()) return send_now(text);
  reconnect();  // the text is dropped, never sent later
  return false;
}

bool Link::send_now(const std::string& text) {
  const std::string wire = text + ";";
  // One send per message; a blocking send normally takes it all, but a signal may cut it short
  // and the stream must not lose the tail.
  std::size_t sent = 0;
  while (sent < wire.size()) {
    const ssize_t n = ::send(clientSocket, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Never the text itself: it carries the session credential.
      last_error_ = "send to " + endpoint() + " failed: " + std::strerror(errno);
      mark_lost();
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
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

void Link::close_lost() {
  stop_receiver();  // no receive thread may outlive the socket it started with
  mark_lost();
  if (clientSocket >= 0) {
    ::close(clientSocket);
    clientSocket = -1;
  }
  if (up_ && last_error_.empty()) last_error_ = "connection to " + endpoint() + " lost";
  up_ = false;
}

void Link::shutdown() {
  if (attempt_) {
    attempt_->cancel.store(true, std::memory_order_relaxed);
    connector_.join();
    std::lock_guard lock(attempt_->mutex);
    if (attempt_->fd >= 0) ::close(attempt_->fd);
    attempt_->fd = -1;
  }
  attempt_.reset();
  close_lost();
}

}  // namespace net

#include "net/link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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

// OpenSSL writes to the socket with write(), which raises SIGPIPE once the peer has gone; the
// link reports that as a lost connection instead. For the threads the link owns, for their life.
void block_sigpipe_in_this_thread() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// The same around one call on another thread: a SIGPIPE it raised is taken before unblocking.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeHeld() {
    if (!was_pending_) {
      const timespec none{};
      while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
};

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
  int fd = -1;  // the connected socket (blocking; non-blocking under TLS), when done and it worked
  SSL* ssl = nullptr;  // its TLS session, under TLS
  bool tls_refused = false;
  std::string error;
  std::atomic<bool> cancel{false};

  void finish(int socket_fd, std::string why, SSL* session = nullptr, bool refused = false) {
    {
      std::lock_guard lock(mutex);
      fd = socket_fd;
      ssl = session;
      tls_refused = refused;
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

// Waits until fd is ready for what the TLS engine asked; false past the deadline or cancelled.
bool wait_tls(int fd, int ssl_error, std::chrono::steady_clock::time_point deadline,
              const std::atomic<bool>& cancel) {
  for (;;) {
    if (cancel.load(std::memory_order_relaxed)) return false;
    pollfd p{fd, static_cast<short>(ssl_error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    const int r = ::poll(&p, 1, kCancelCheckMs);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

struct TlsSettings {
  bool on = false;
  std::string ca;  // empty: the system's authorities
};

// The TLS session on a connected fd once the handshake is done and the certificate verified for
// `host`; nullptr with `why` otherwise. Nothing of the protocol has been sent either way.
SSL* tls_handshake(int fd, const std::string& host, const TlsSettings& tls,
                   std::chrono::milliseconds timeout, const std::atomic<bool>& cancel,
                   std::string& why) {
  const std::string where = host;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == nullptr) {
    why = "cannot set up TLS";
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // A pinned server certificate is trusted by itself, without the chain above it.
  X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(ctx), X509_V_FLAG_PARTIAL_CHAIN);
  const bool loaded = tls.ca.empty()
                          ? SSL_CTX_set_default_verify_paths(ctx) == 1
                          : SSL_CTX_load_verify_locations(ctx, tls.ca.c_str(), nullptr) == 1;
  if (!loaded) {
    SSL_CTX_free(ctx);
    why = tls.ca.empty() ? "cannot load the system's certificate authorities"
                         : "cannot load server_tls_ca " + tls.ca;
    return nullptr;
  }
  SSL* ssl = SSL_new(ctx);
  SSL_CTX_free(ctx);  // the session keeps its own reference
  if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
    SSL_free(ssl);
    why = "cannot set up TLS";
    return nullptr;
  }
  in6_addr ip{};
  const bool literal =
      ::inet_pton(AF_INET, host.c_str(), &ip) == 1 || ::inet_pton(AF_INET6, host.c_str(), &ip) == 1;
  if (literal) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    SSL_set1_host(ssl, host.c_str());
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  ERR_clear_error();
  for (;;) {
    const int r = SSL_connect(ssl);
    if (r == 1) return ssl;
    const int err = SSL_get_error(ssl, r);
    if ((err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) &&
        wait_tls(fd, err, deadline, cancel))
      continue;
    const long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      why = "the certificate of " + where +
            " did not verify: " + X509_verify_cert_error_string(verify);
    } else if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      why = "TLS handshake with " + where + " did not finish in time";
    } else {
      const unsigned long e = ERR_get_error();
      char text[256] = "the server closed the connection";
      if (e != 0) ERR_error_string_n(e, text, sizeof text);
      why = "TLS handshake with " + where + " failed: " + text;
    }
    ERR_clear_error();
    SSL_free(ssl);
    return nullptr;
  }
}

// The connector thread's body: resolve, then try each address in the resolver's order.
void run_attempt(const std::shared_ptr<Link::Attempt>& a, std::string host, int32_t port,
                 std::chrono::milliseconds timeout, TlsSettings tls) {
  block_sigpipe_in_this_thread();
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
      ::freeaddrinfo(list);
      if (tls.on) {
        // Stays non-blocking: the receive thread and sends share the session and wait in poll.
        std::string why;
        SSL* ssl = tls_handshake(fd, host, tls, timeout, a->cancel, why);
        if (ssl == nullptr) {
          ::close(fd);
          return a->finish(-1, why, nullptr, true);
        }
        return a->finish(fd, {}, ssl);
      }
      // The receive thread and sends block; only connecting was done without.
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
  connector_ = std::thread(run_attempt, attempt_, ipaddress, port, connect_timeout,
                           TlsSettings{tls, tls_ca});
}

Link::Event Link::poll() {
  if (up_ && !connected()) {
    close_lost();
    return Event::Lost;
  }
  if (!attempt_) return Event::None;
  int fd = -1;
  SSL* ssl = nullptr;
  std::string error;
  {
    std::lock_guard lock(attempt_->mutex);
    if (!attempt_->done) return Event::None;
    fd = attempt_->fd;
    ssl = attempt_->ssl;
    tls_refused_ = attempt_->tls_refused;
    error = std::move(attempt_->error);
  }
  connector_.join();
  attempt_.reset();
  if (fd < 0) {
    last_error_ = std::move(error);
    return Event::Failed;
  }
  clientSocket = fd;
  ssl_ = ssl;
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
  if (ssl_ != nullptr) {
    receive_tls(buffer, batch, framer);
    return mark_lost();
  }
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

void Link::receive_tls(std::vector<char>& buffer, std::vector<std::string>& batch, Framer& framer) {
  const int fd = clientSocket;
  block_sigpipe_in_this_thread();
  while (connected()) {
    int n = 0;
    int err = SSL_ERROR_NONE;
    {
      std::lock_guard lock(ssl_mutex_);
      ERR_clear_error();
      n = SSL_read(ssl_, buffer.data(), static_cast<int>(buffer.size()));
      if (n <= 0) err = SSL_get_error(ssl_, n);
    }
    if (n > 0) {
      framer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), batch);
      if (const std::size_t dropped = message.push_all(batch); dropped > 0 && on_warning)
        on_warning("inbound queue past " + std::to_string(MessageQueue::kDefaultBound) +
                   " messages: dropped the " + std::to_string(dropped) + " oldest chat lines");
      continue;
    }
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return;  // closed or failed
    // Outside the lock, so that sends go on; a shutdown of the socket wakes it.
    pollfd p{fd, static_cast<short>(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
    if (p.revents & (POLLERR | POLLNVAL)) return;
  }
}

bool Link::send_tls(const std::string& wire) {
  std::lock_guard lock(ssl_mutex_);
  const SigpipeHeld held;
  ERR_clear_error();
  for (;;) {
    const int n = SSL_write(ssl_, wire.data(), static_cast<int>(wire.size()));
    if (n > 0) return true;  // without partial writes a success is the whole text
    const int err = SSL_get_error(ssl_, n);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      pollfd p{clientSocket, static_cast<short>(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
      const int r = ::poll(&p, 1, -1);
      if ((r >= 0 || errno == EINTR) && !(p.revents & (POLLERR | POLLNVAL))) continue;
    }
    ERR_clear_error();
    return false;
  }
}

bool Link::SendMessage(const std::string& text) {
  if (connected()) return send_now(text);
  reconnect();  // the text is dropped, never sent later
  return false;
}

bool Link::send_now(const std::string& text) {
  const std::string wire = text + ";";
  if (ssl_ != nullptr) {
    if (send_tls(wire)) return true;
    // Never the text itself: it carries the session credential.
    last_error_ = "send to " + endpoint() + " failed (TLS)";
    mark_lost();
    return false;
  }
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
  if (ssl_ != nullptr) {
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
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
    if (attempt_->ssl != nullptr) SSL_free(attempt_->ssl);
    attempt_->ssl = nullptr;
    if (attempt_->fd >= 0) ::close(attempt_->fd);
    attempt_->fd = -1;
  }
  attempt_.reset();
  close_lost();
}

}  // namespace net

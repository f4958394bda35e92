/*
 * Serves operator commands on a Unix socket and holds the matching client. The constructor claims
 * the path, binds it and posts the first accept(); each connection then goes through serve(),
 * which checks the peer's user, reads one line, parses it and calls the handler. The reply is
 * posted back to the socket's executor, where answer() writes the status and text and shuts the
 * stream down. Pending callbacks hold shared pointers to what they use, so Impl and Peer live
 * until the last one has run. admin_command() is the blocking client of the same exchange.
 */
#include "ops/admin.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "util/log.h"
#include "util/text.h"

namespace xxs {

namespace {
using local = asio::local::stream_protocol;
constexpr std::size_t kMaxCommand = 64 * 1024;

// Only the server's own user (or root) may command it.
bool trusted_peer(local::socket& s) {
  // The kernel supplies these credentials, not the peer; if they cannot be read, the peer is
  // refused.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(s.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == 0 || cred.uid == ::geteuid();
}

// A path that is free, or holds a socket nobody answers on (a server that died): cleared.
void claim(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at the path counts as "not a socket" and is
  // left alone.
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISSOCK(st.st_mode))
    throw std::runtime_error("admin socket " + path + " exists and is not a socket");
  asio::io_context io;
  local::socket probe(io);
  asio::error_code ec;
  probe.connect(local::endpoint(path), ec);
  if (!ec) throw std::runtime_error("admin socket " + path + " is in use by another server");
  ::unlink(path.c_str());
}
}  // namespace

struct AdminSocket::Impl : std::enable_shared_from_this<AdminSocket::Impl> {
  Impl(const asio::any_io_executor& ex, std::string p, Handler h)
      : path(std::move(p)), handle(std::move(h)), acceptor(ex) {}

  struct Peer {
    explicit Peer(local::socket s) : socket(std::move(s)) {}
    local::socket socket;
    asio::streambuf in{kMaxCommand};  // a longer line ends the read
    std::string out;
  };

  void accept() {
    acceptor.async_accept([self = shared_from_this()](const asio::error_code& ec,
                                                      local::socket s) {
      // Closing the acceptor aborts the pending accept; the is_open() test also ends the loop when
      // an accept had completed just before the close.
      if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
      if (!ec) self->serve(std::make_shared<Peer>(std::move(s)));
      self->accept();
    });
  }

  void serve(const std::shared_ptr<Peer>& peer) {
    if (!trusted_peer(peer->socket)) {
      LOG_WARN("admin: a peer of another user was refused");
      // Returning drops the last reference to the peer, which closes its socket.
      return;
    }
    asio::async_read_until(
        peer->socket, peer->in, '\n',
        [self = shared_from_this(), peer](const asio::error_code& ec, std::size_t n) {
          // n counts the bytes through the newline. A line that overfills the buffer arrives here
          // as an error, and the peer is closed without an answer.
          if (ec || n > kMaxCommand) return;
          // The buffer may already hold bytes after the newline, so only the first n are taken: 6
          // for ["x"] and its newline.
          std::string line(asio::buffers_begin(peer->in.data()),
                           asio::buffers_begin(peer->in.data()) + static_cast<std::ptrdiff_t>(n));
          std::vector<std::string> args;
          try {
            // Also throws when the JSON is valid but not an array of strings, as with ["a", 5].
            args = nlohmann::json::parse(line).get<std::vector<std::string>>();
          } catch (const std::exception&) {
            return self->answer(peer, {}, {false, "a command is a JSON array of strings on one line"});
          }
          if (args.empty()) return self->answer(peer, {}, {false, "empty command"});
          try {
            // The reply may come later and from another thread, so it carries its own copy of args
            // and goes through the socket's executor before touching the peer.
            self->handle(args, [self, peer, args](AdminAnswer a) {
              asio::post(peer->socket.get_executor(),
                         [self, peer, args, a = std::move(a)] { self->answer(peer, args, a); });
            });
          } catch (const std::exception& e) {
            self->answer(peer, args, {false, e.what()});
          }
        });
  }

  void answer(const std::shared_ptr<Peer>& peer, const std::vector<std::string>& args,
              const AdminAnswer& a) {
    // Every command is logged with its result: the command and the player it names, never a
    // whole text to broadcast.
    if (!args.empty())
      LOG_INFO("admin: ", log_safe(args[0], 32),
               args.size() > 1 ? " " + log_safe(args[1], 40) : std::string(), " -> ",
               a.ok ? std::string("ok") : "error: " + log_safe(a.text, 200));
    // The status line keeps out from being empty, so back() is valid: "done" gives "ok\ndone\n",
    // and an empty text gives just "ok\n".
    peer->out = (a.ok ? "ok\n" : "error\n") + a.text;
    if (peer->out.back() != '\n') peer->out += '\n';
    asio::async_write(peer->socket, asio::buffer(peer->out),
                      [peer](const asio::error_code&, std::size_t) {
                        asio::error_code ignore;
                        // The client reads to the end of the stream, so this is what tells it that
                        // the answer is complete.
                        peer->socket.shutdown(local::socket::shutdown_both, ignore);
                      });
  }

  std::string path;
  Handler handle;
  local::acceptor acceptor;
};

AdminSocket::AdminSocket(const asio::any_io_executor& executor, const std::string& path,
                         Handler handle)
    : impl_(std::make_shared<Impl>(executor, path, std::move(handle))) {
  // Before bind(), which fails on an existing file. A throw here skips the destructor, so the
  // socket file of a running server is not unlinked.
  claim(path);
  asio::error_code ec;
  impl_->acceptor.open(local(), ec);
  if (!ec) impl_->acceptor.bind(local::endpoint(path), ec);
  // Owner-only at once; a peer that slipped in before is still checked by its credentials.
  if (!ec && ::chmod(path.c_str(), 0600) != 0) ec = asio::error_code(errno, asio::system_category());
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on admin socket " + path + ": " + ec.message());
  asio::post(impl_->acceptor.get_executor(), [impl = impl_] { impl->accept(); });
}

AdminSocket::~AdminSocket() {
  close();
}

void AdminSocket::close() {
  // A second call does nothing, so the destructor after an explicit close() cannot unlink a file
  // that another server has since put at the path.
  if (!impl_ || !impl_->acceptor.is_open()) return;
  asio::error_code ignore;
  impl_->acceptor.close(ignore);
  ::unlink(impl_->path.c_str());
}

int admin_command(const std::string& path, const std::vector<std::string>& args) {
  asio::io_context io;
  local::socket s(io);
  asio::error_code ec;
  s.connect(local::endpoint(path), ec);
  if (ec) {
    std::fprintf(stderr, "xiuxian-server: admin: cannot reach %s: %s\n", path.c_str(),
                 ec.message().c_str());
    return 1;
  }
  // dump() escapes newlines inside the strings, so the one added here is the only one and ends the
  // command.
  const std::string line = nlohmann::json(args).dump() + "\n";
  asio::write(s, asio::buffer(line), ec);
  std::string answer;
  char buf[4096];
  for (;;) {
    const std::size_t n = s.read_some(asio::buffer(buf), ec);
    answer.append(buf, n);
    if (ec) break;
  }
  // "ok\nsaved\n" splits into status "ok" and text "saved\n". An empty answer leaves both empty
  // and ends in exit status 1.
  const auto nl = answer.find('\n');
  const std::string status = answer.substr(0, nl);
  const std::string text = nl == std::string::npos ? "" : answer.substr(nl + 1);
  if (status == "ok") {
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "xiuxian-server: admin: %s",
               text.empty() ? "no answer from the server\n" : text.c_str());
  return 1;
}

}  // namespace xxs

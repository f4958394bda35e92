// echo_server: the reference of the server's load figures. One thread, asio, one connection
// handler each: every ';'-terminated message read is answered with its own text plus "|0|0"
// (so that load_server takes the answer to "login|..." as a login: five fields), one write per
// read. No game, no storage: what the network alone costs on one core.
//
//   echo_server            listens on 127.0.0.1, a free port, printed as "listening on ..."
#include <asio.hpp>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using asio::ip::tcp;

struct Session : std::enable_shared_from_this<Session> {
  explicit Session(tcp::socket s) : socket(std::move(s)) {}
  void read() {
    socket.async_read_some(asio::buffer(buf), [self = shared_from_this()](
                                                  const asio::error_code& ec, std::size_t n) {
      if (ec) return;
      self->on_read(n);
    });
  }
  void on_read(std::size_t n) {
    rest.append(buf.data(), n);
    std::size_t start = 0;
    for (std::size_t p; (p = rest.find(';', start)) != std::string::npos; start = p + 1)
      if (p > start) out.append(rest, start, p - start).append("|0|0;");
    rest.erase(0, start);
    if (out.empty()) return read();
    asio::async_write(socket, asio::buffer(out),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                        if (ec) return;
                        self->out.clear();
                        self->read();
                      });
  }
  tcp::socket socket;
  std::array<char, 8192> buf{};
  std::string rest, out;
};

void accept(tcp::acceptor& a) {
  a.async_accept([&a](const asio::error_code& ec, tcp::socket s) {
    if (!ec) {
      s.set_option(tcp::no_delay(true));
      std::make_shared<Session>(std::move(s))->read();
    }
    accept(a);
  });
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  asio::io_context io(1);
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  acceptor.listen(asio::socket_base::max_listen_connections);
  std::fprintf(stderr, "listening on 127.0.0.1:%u\n", acceptor.local_endpoint().port());
  std::fflush(stderr);
  asio::signal_set stop(io, SIGINT, SIGTERM);
  stop.async_wait([&](const asio::error_code&, int) { io.stop(); });
  accept(acceptor);
  io.run();
}

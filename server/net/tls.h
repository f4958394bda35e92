// TLS on a connection's bytes: what the socket read goes in encrypted and comes out plain,
// what the game sends goes in plain and comes out as records for the socket. The socket, its
// reads and writes stay with the connection, so a TLS connection shares every other step
// (framing, limits, queues) with a plain one.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ssl.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace xxs {

// A server context from a certificate chain and its private key (PEM files); TLS 1.2 and
// later. Throws std::runtime_error naming the file that failed (never the key's content).
std::unique_ptr<asio::ssl::context> make_server_tls(const std::string& cert_file,
                                                    const std::string& key_file);

class TlsLink {
 public:
  TlsLink(asio::ssl::context& ctx, const asio::any_io_executor& ex);
  ~TlsLink();
  TlsLink(const TlsLink&) = delete;
  TlsLink& operator=(const TlsLink&) = delete;

  // Takes bytes the peer sent; each piece of plain text they complete goes to on_plain.
  // False when the connection must end: the handshake failed (a peer that does not speak TLS,
  // or refuses the certificate), a record was bad, or the peer closed; error() says which.
  // Replies of the handshake are queued in wire() either way (an alert at most on failure).
  template <typename F>
  bool feed(std::string_view cipher, F&& on_plain) {
    if (!take(cipher)) return false;
    for (;;) {
      const std::size_t n = read_plain();
      if (n == 0) return !failed_;
      on_plain(std::string_view(plain_.data(), n));
    }
  }
  // Encrypts text for the peer into wire(); false once failed (nothing is queued then).
  bool write(std::string_view plain);
  // Encrypted bytes waiting for the socket; the caller erases what it wrote.
  std::string& wire() { return wire_; }
  bool established() const { return established_; }
  const std::string& error() const { return error_; }

 private:
  struct Memory;  // the stream the records pass through, in memory
  bool take(std::string_view cipher);
  std::size_t read_plain();
  void fail(const std::string& why);

  std::string in_;    // received, not yet taken by the TLS engine
  std::string wire_;  // for the socket
  std::unique_ptr<asio::ssl::stream<Memory>> stream_;
  std::string plain_;
  bool established_ = false;
  bool failed_ = false;
  std::string error_;
};

}  // namespace xxs

/*
 * Runs the server side of TLS on two strings instead of a socket. The asio TLS stream sits on
 * Memory, which reads ciphertext from in_ and appends records to wire_. take() queues the peer's
 * bytes and pushes the handshake on; once that is done, feed() calls read_plain() until it returns
 * 0, and write() encrypts the other way. The first failure sets failed_, after which take(),
 * read_plain() and write() refuse to work.
 */
#include "net/tls.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace xxs {

// The next layer of the TLS stream: reads take what the socket brought (none left: would
// block, so the engine stops and resumes on the next feed), writes queue for the socket.
struct TlsLink::Memory {
  using lowest_layer_type = Memory;
  using executor_type = asio::any_io_executor;

  Memory(std::string& in, std::string& out, const asio::any_io_executor& ex)
      : in_(&in), out_(&out), ex_(ex) {}
  lowest_layer_type& lowest_layer() { return *this; }
  const lowest_layer_type& lowest_layer() const { return *this; }
  executor_type get_executor() const { return ex_; }

  template <typename Buffers>
  std::size_t read_some(const Buffers& buffers, asio::error_code& ec) {
    // Must be would_block and not eof: read_plain() and take() treat would_block as "wait for
    // more", while eof would end the link.
    if (in_->empty()) {
      ec = asio::error::would_block;
      return 0;
    }
    // Copies what fits and keeps the rest for the next read: with 100 bytes waiting and room for
    // 60, 40 stay in in_.
    const std::size_t n = asio::buffer_copy(buffers, asio::buffer(*in_));
    in_->erase(0, n);
    ec.clear();
    return n;
  }
  template <typename Buffers>
  std::size_t write_some(const Buffers& buffers, asio::error_code& ec) {
    std::size_t n = 0;
    // Takes every buffer whole, so there are no short writes and wire_ grows until the connection
    // drains it.
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers);
         ++it) {
      const asio::const_buffer b(*it);
      out_->append(static_cast<const char*>(b.data()), b.size());
      n += b.size();
    }
    ec.clear();
    return n;
  }

  std::string* in_;
  std::string* out_;
  asio::any_io_executor ex_;
};

std::unique_ptr<asio::ssl::context> make_server_tls(const std::string& cert_file,
                                                    const std::string& key_file) {
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                   asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                   asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
  asio::error_code ec;
  ctx->use_certificate_chain_file(cert_file, ec);
  if (ec) throw std::runtime_error("TLS certificate " + cert_file + ": " + ec.message());
  ctx->use_private_key_file(key_file, asio::ssl::context::pem, ec);
  if (ec) throw std::runtime_error("TLS key " + key_file + ": " + ec.message());
  // Each file can be valid alone and still not match the other; this finds it at start-up, before
  // a client's handshake would.
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1)
    throw std::runtime_error("TLS key " + key_file + " does not belong to " + cert_file);
  return ctx;
}

// Memory keeps the addresses of in_ and wire_, so both must be declared before stream_, and the
// link must not be copied. plain_ holds 16384 bytes, the most plain text one TLS record carries.
TlsLink::TlsLink(asio::ssl::context& ctx, const asio::any_io_executor& ex)
    : stream_(std::make_unique<asio::ssl::stream<Memory>>(Memory(in_, wire_, ex), ctx)),
      plain_(16 * 1024, '\0') {}

TlsLink::~TlsLink() = default;

void TlsLink::fail(const std::string& why) {
  if (failed_) return;
  failed_ = true;
  error_ = why;
}

bool TlsLink::take(std::string_view cipher) {
  if (failed_) return false;
  in_.append(cipher);
  if (established_) return true;
  asio::error_code ec;
  // Called again on each feed until it completes; would_block only means that the peer's next
  // bytes are needed.
  stream_->handshake(asio::ssl::stream_base::server, ec);
  if (!ec) {
    established_ = true;
    return true;
  }
  if (ec == asio::error::would_block) return true;
  fail("TLS handshake failed: " + ec.message());
  return false;
}

std::size_t TlsLink::read_plain() {
  if (failed_ || !established_) return 0;
  asio::error_code ec;
  const std::size_t n = stream_->read_some(asio::buffer(plain_), ec);
  // 0 means either "nothing more yet" or a failure; feed() tells them apart by failed_.
  if (n > 0) return n;
  if (ec == asio::error::would_block) return 0;
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
    fail("closed by peer");
  else
    fail("TLS error: " + ec.message());
  return 0;
}

bool TlsLink::write(std::string_view plain) {
  // Before the handshake is done the text is refused, not queued, and error() stays empty.
  if (failed_ || !established_) return false;
  asio::error_code ec;
  asio::write(*stream_, asio::buffer(plain.data(), plain.size()), ec);
  if (ec) {
    fail("TLS error: " + ec.message());
    return false;
  }
  return true;
}

}  // namespace xxs

// The server's framer: without a cap, the same messages whatever the read boundaries; with a
// small cap, what it gives before it refuses is a prefix of those, it never holds more than the
// cap between reads, and when it never refuses it gives them all.
// Over TLS the same: each read goes out as a record, the records reach the server cut
// elsewhere, and the framer behind the TLS layer gives the same messages. Bytes that are not
// TLS at all never yield plain text.
#include <openssl/ssl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "net/framer.h"
#include "net/tls.h"
#include "support/test_certs.h"

namespace {

struct Tls {
  Tls() {
    const auto cert = support::make_test_certificate({"localhost"});
    server.use_certificate_chain(asio::buffer(cert.cert_pem));
    server.use_private_key(asio::buffer(cert.key_pem), asio::ssl::context::pem);
    client = SSL_CTX_new(TLS_client_method());  // the fuzzer's peer trusts anything
  }
  asio::io_context io;
  asio::ssl::context server{asio::ssl::context::tls_server};
  SSL_CTX* client = nullptr;
};

// A client session in memory, handshaken with `link`; nullptr when the handshake failed.
SSL* handshake(Tls& t, xxs::TlsLink& link, BIO*& to_client, BIO*& from_client) {
  SSL* ssl = SSL_new(t.client);
  to_client = BIO_new(BIO_s_mem());
  from_client = BIO_new(BIO_s_mem());
  SSL_set_bio(ssl, to_client, from_client);
  SSL_set_connect_state(ssl);
  for (int round = 0; round < 10; ++round) {
    const int r = SSL_do_handshake(ssl);
    char buf[16384];
    int n;
    while ((n = BIO_read(from_client, buf, sizeof buf)) > 0)
      if (!link.feed(std::string_view(buf, static_cast<std::size_t>(n)),
                     [](std::string_view) { std::abort(); }))
        std::abort();
    std::string& wire = link.wire();
    BIO_write(to_client, wire.data(), static_cast<int>(wire.size()));
    wire.clear();
    if (r == 1 && link.established()) return ssl;
  }
  SSL_free(ssl);
  return nullptr;
}

void check_tls(const std::vector<std::string_view>& reads, const std::vector<std::string>& want,
               std::size_t cut) {
  static Tls t;
  // Not TLS at all: refused or waiting, never plain text.
  {
    xxs::TlsLink raw(t.server, t.io.get_executor());
    for (auto r : reads)
      if (!raw.feed(r, [](std::string_view) { std::abort(); })) break;
  }
  xxs::TlsLink link(t.server, t.io.get_executor());
  BIO* to_client = nullptr;
  BIO* from_client = nullptr;
  SSL* ssl = handshake(t, link, to_client, from_client);
  if (ssl == nullptr) std::abort();
  std::string records;
  for (auto r : reads)
    if (!r.empty() && SSL_write(ssl, r.data(), static_cast<int>(r.size())) <= 0) std::abort();
  char buf[16384];
  int n;
  while ((n = BIO_read(from_client, buf, sizeof buf)) > 0)
    records.append(buf, static_cast<std::size_t>(n));
  xxs::Framer framer;
  std::vector<std::string> got;
  std::string_view rest(records);
  while (!rest.empty()) {
    const std::size_t k = std::min(rest.size(), 1 + cut);
    const bool ok = link.feed(rest.substr(0, k), [&](std::string_view plain) {
      if (!framer.feed(plain, [&](std::string_view m) { got.emplace_back(m); })) std::abort();
    });
    if (!ok) std::abort();
    rest.remove_prefix(k);
  }
  if (got != want) std::abort();
  // And back: what the server writes is what the client reads.
  for (const auto& m : got)
    if (!link.write(m)) std::abort();
  std::string& wire = link.wire();
  BIO_write(to_client, wire.data(), static_cast<int>(wire.size()));
  wire.clear();
  std::string back;
  while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) back.append(buf, static_cast<std::size_t>(n));
  std::string joined;
  for (const auto& m : got) joined += m;
  if (back != joined) std::abort();
  SSL_free(ssl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reads = fuzz::reads_of(data, size);
  std::string all;
  for (auto r : reads) all.append(r);

  xxs::Framer whole;
  std::vector<std::string> at_once;
  if (!whole.feed(all, [&](std::string_view m) { at_once.emplace_back(m); })) std::abort();

  xxs::Framer cut;
  std::vector<std::string> by_reads;
  for (auto r : reads)
    if (!cut.feed(r, [&](std::string_view m) { by_reads.emplace_back(m); })) std::abort();
  if (by_reads != at_once || cut.pending() != whole.pending()) std::abort();

  const std::size_t cap = size > 0 ? data[0] % 17 : 0;
  xxs::Framer capped(cap);
  std::vector<std::string> before;
  bool refused = false;
  for (auto r : reads) {
    if (!capped.feed(r, [&](std::string_view m) { before.emplace_back(m); })) {
      refused = true;
      break;
    }
    if (capped.pending() > cap) std::abort();
  }
  if (before.size() > at_once.size()) std::abort();
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != at_once[i]) std::abort();
  if (!refused && before.size() != at_once.size()) std::abort();
  for (const auto& m : at_once)
    if (m.empty() || m.find(';') != std::string::npos) std::abort();
  check_tls(reads, at_once, size > 1 ? data[1] % 97 : 0);
  return 0;
}

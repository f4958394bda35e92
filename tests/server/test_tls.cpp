// The protocol inside TLS: the game client's link against the server's TLS listener, with
// certificates the tests make. Nothing of the protocol may pass before the certificate held.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "net/link.h"
#include "net/server.h"
#include "server_test_util.h"
#include "support/test_certs.h"

namespace xxs {
namespace {

using namespace std::chrono_literals;
using test::fields_of;
using test::TempDir;

// Generous: sanitizer builds are slow. Nothing asserts on how long anything takes.
constexpr auto kPatience = 60s;

// Owns a running Server for one test: the constructor writes the certificate files, builds the
// server and starts run() on a second thread, and the destructor ends that thread. Tests read
// port() and tls_port() straight after construction, so they count on the Server constructor, not
// run(), having opened the listeners.
class TlsServer {
 public:
  TlsServer(const TempDir& dir, const support::TestCertificate& cert, bool plain = true) {
    ServerConfig c;
    c.db_path = dir.file("server.db");
    c.exempt_loopback = true;
    c.plain = plain;
    // Port 0 lets the system pick a free port for each listener, so tests can run side by side;
    // the real numbers are read back through port() and tls_port().
    c.port = 0;
    c.tls_port = 0;
    c.tls_cert = cert.write(dir.file("server.pem"));
    // write() returns the path of the certificate it wrote, and the private key lies beside it
    // under the same name with ".key" added.
    c.tls_key = c.tls_cert + ".key";
    server_ = std::make_unique<Server>(c);
    // server_ must be set before the thread starts, as run() is called through it. The captured
    // `this` stays valid because the members forbid copying and the declared destructor rules out
    // an implicit move.
    thread_ = std::thread([this] { server_->run(); });
  }
  ~TlsServer() {
    // The order matters: the thread sits in run() until stop(), so joining first would wait
    // forever. The members may go only after the join, since destroying a joinable std::thread
    // ends the process.
    server_->stop();
    thread_.join();
  }
  Server& operator*() { return *server_; }
  Server* operator->() { return server_.get(); }

 private:
  std::unique_ptr<Server> server_;
  std::thread thread_;
};

// A client link to the TLS port trusting `ca` (a file), for identifier `tapid`.
std::unique_ptr<net::Link> tls_link(std::uint16_t port, const std::string& ca,
                                    const std::string& host = "localhost",
                                    std::string tapid = "12345678") {
  auto link = std::make_unique<net::Link>();
  link->ipaddress = host;
  link->port = port;
  link->tls = true;
  link->tls_ca = ca;
  // Captured by value, because the link calls this after the function's own parameter is gone.
  link->tapid = [tapid] { return tapid; };
  link->logged_in = [] { return false; };
  return link;
}

// The next inbound message whose keyword is `keyword`; "" when the link is lost first.
std::string next_of(net::Link& link, std::string_view keyword) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string m;
  while (std::chrono::steady_clock::now() < deadline) {
    // Messages that do not match are taken off the queue and dropped, so a test must ask for
    // keywords in the order they arrive.
    while (link.message.take_first(m))
      if (fields_of(m)[0] == keyword) return m;
    // Checked only after the queue is drained, so a reply already waiting is still found when the
    // link has since dropped.
    if (!link.connected()) return "";
    // Waiting in short slices brings the loop back to the connection check, so a lost link does
    // not cost the whole of kPatience.
    link.message.wait_for_size(1, 100ms);
  }
  // Running out of time gives the same "" as a lost link; a caller cannot tell them apart.
  return "";
}

TEST(ServerTls, ASessionLogsInAndPlaysOverAVerifiedCertificate) {
  TempDir dir;
  const auto cert = support::make_test_certificate({"localhost", "127.0.0.1"});
  TlsServer server(dir, cert, /*plain=*/false);
  EXPECT_EQ(server->port(), 0) << "the plain listener is off";
  ASSERT_NE(server->tls_port(), 0);
  // The client trusts the very certificate the server presents, so no separate authority has to be
  // made.
  const std::string ca = cert.write(dir.file("pinned.pem"));
  // By host name and by address: both are in the certificate.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    auto link = tls_link(server->tls_port(), ca, host);
    link->ConnectToServer();
    ASSERT_EQ(link->wait_attempt(kPatience), net::Link::Event::Connected) << link->last_error();
    EXPECT_FALSE(link->tls_refused());
    const auto login = fields_of(next_of(*link, "login"));
    // Guards the reads of fields 1 and 4 below.
    ASSERT_GE(login.size(), 5u) << host;
    // Both rounds use the default tapid against one database, so the second login must find the
    // account the first one made.
    EXPECT_EQ(login[4], "1") << "the same account both times";
    ASSERT_FALSE(next_of(*link, "getwupin").empty());
    // A request of the game and its reply, then chat, whose reply comes to the sender too.
    const std::string auth = "|" + login[1] + "|" + login[4];
    // `auth` starts with its own '|', so this request has an empty field after the keyword:
    // "zhuxian||<login[1]>|1". In the chat request below the text fills that place.
    ASSERT_TRUE(link->SendMessage("zhuxian|" + auth));
    EXPECT_FALSE(next_of(*link, "zhuxian").empty()) << host;
    ASSERT_TRUE(link->SendMessage("lt_send|道友好" + auth));
    EXPECT_EQ(fields_of(next_of(*link, "chat"))[2], "道友好") << host;
    link->shutdown();
  }
}

TEST(ServerTls, ACertificateThatDoesNotVerifyIsRefusedBeforeAnyByteOfTheProtocol) {
  TempDir dir;
  const auto cert = support::make_test_certificate({"localhost"});
  TlsServer server(dir, cert);
  const std::string right = cert.write(dir.file("right.pem"));
  const std::string other =
      support::make_test_certificate({"localhost"}).write(dir.file("other.pem"));
  struct Case {
    const char* what;
    std::string ca;
    std::string host;
  };
  // Each row breaks one thing only. `other` also names localhost, so its refusal comes from trust
  // and not from the name; the second row trusts the right file, so only the host can fail.
  const Case cases[] = {
      {"another certificate", other, "localhost"},
      {"an address the certificate does not name", right, "127.0.0.1"},
      {"a missing CA file", dir.file("none.pem"), "localhost"},
  };
  for (const Case& c : cases) {
    auto link = tls_link(server->tls_port(), c.ca, c.host, "99999999");
    link->ConnectToServer();
    EXPECT_EQ(link->wait_attempt(kPatience), net::Link::Event::Failed) << c.what;
    EXPECT_FALSE(link->connected()) << c.what;
    EXPECT_FALSE(link->last_error().empty()) << c.what;
    // The player's identifier must not leak into the error text.
    EXPECT_EQ(link->last_error().find("99999999"), std::string::npos) << c.what;
    EXPECT_FALSE(link->SendMessage("anything")) << c.what << ": nothing goes out";
    link->shutdown();
  }
  // No login reached the game: the first account made afterwards is number 1.
  test::Client plain(server->port());
  const auto f = fields_of(plain.login("99999999"));
  ASSERT_GE(f.size(), 5u);
  EXPECT_EQ(f[4], "1");
}

TEST(ServerTls, APlainClientOnTheTlsPortIsClosedAndServingGoesOn) {
  TempDir dir;
  const auto cert = support::make_test_certificate({"localhost"});
  TlsServer server(dir, cert);
  {
    test::Client plain(server->tls_port());
    plain.send("login|12345678|1.2");
    // A login line is not a TLS handshake, so the server must drop the connection without reading
    // it as a message; next() gives "" when nothing came.
    EXPECT_EQ(plain.next(), "") << "no reply of the protocol";
    EXPECT_TRUE(plain.wait_closed());
  }
  auto link = tls_link(server->tls_port(), cert.write(dir.file("pinned.pem")));
  link->ConnectToServer();
  ASSERT_EQ(link->wait_attempt(kPatience), net::Link::Event::Connected) << link->last_error();
  EXPECT_EQ(fields_of(next_of(*link, "login"))[4], "1") << "the plain attempt made no account";
  link->shutdown();
}

TEST(ServerTls, ABadCertificateOrKeyFileStopsTheServerFromStarting) {
  TempDir dir;
  const auto cert = support::make_test_certificate({"localhost"});
  const auto other = support::make_test_certificate({"localhost"});
  // Server is built directly here, since the exception has to come out of its constructor, before
  // there is any thread to run it.
  ServerConfig c;
  c.db_path = dir.file("server.db");
  c.port = 0;
  c.tls_port = 0;
  c.tls_cert = cert.write(dir.file("a.pem"));
  // Both files are well formed on their own; only the pairing is wrong, so this checks that the
  // key is matched against the certificate.
  c.tls_key = other.write(dir.file("b.pem")) + ".key";
  EXPECT_THROW(Server s(c), std::exception) << "a key of another certificate";
  // tls_cert still names the good file, which leaves the missing key as the only cause.
  c.tls_key = dir.file("missing.key");
  EXPECT_THROW(Server s(c), std::exception) << "no key file";
}

}  // namespace
}  // namespace xxs

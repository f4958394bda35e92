// The network side of the reference server: a pool of threads reads, frames and writes the
// connections, each on its own strand; the game logic runs on one strand of its own; a further
// thread only writes to the database.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/chat_fanout.h"

namespace xxs {

struct ServerConfig {
  bool plain = true;                  // listen for the plain protocol at address:port
  std::string address = "127.0.0.1";  // IPv4 or IPv6 text
  std::uint16_t port = 7799;          // 0 picks a free port; see Server::port()
  // The same protocol inside TLS, at tls_address:tls_port, when tls_cert is set (PEM files:
  // the certificate chain and its private key).
  std::string tls_address = "127.0.0.1";
  std::uint16_t tls_port = 7800;
  std::string tls_cert;
  std::string tls_key;
  std::string db_path;                // a SQLite file (created when missing) or a PostgreSQL URI
  std::string zone = "main";          // PostgreSQL: the schema that holds this game world
  std::string account_key_file;       // empty: default_account_key_path
  std::string metrics_listen;         // "ADDR:PORT" of the Prometheus metrics; empty: none
  std::string admin_socket;           // path of the operator's Unix socket; empty: none
  bool fast = false;                  // relax the cultivation pace check (tests, benchmark)
  std::int64_t clock_offset_ms = 0;   // tests only: the game's clock runs this far ahead
  std::optional<std::int64_t> clock_start_ms;  // tests only: the game's clock starts here
  bool test_battles = false;          // tests only: easy then hopeless secret-realm floors
  std::optional<std::uint64_t> seed;  // tests only: the game's rolls repeat from this seed
  int save_interval_ms = 1000;        // the dirty players are committed at least this often
  int threads = 0;                    // network threads; 0: one per core
  // Chat to the other players rides on the next message each one gets anyway, or goes out on
  // its own once it has waited this long (checked every chat_tick_ms).
  int chat_max_delay_ms = 150;
  int chat_tick_ms = 50;
  ChatRate chat_rate;  // chat lines each connection may get, well under the client's 50 a second
  std::size_t max_connections = 20000;
  // Against a single host that opens connections and holds them: at most this many per address
  // (an IPv4 address or an IPv6 /64), closed when not logged in within login_timeout_ms.
  std::size_t max_connections_per_address = 32;
  int login_timeout_ms = 10000;
  // The unfinished message a connection may hold: small before it has a session, the
  // framer's cap after; and all connections' together.
  std::size_t max_unlogged_remainder = 4096;
  std::size_t max_buffered_input = 64u << 20;
  // Loopback peers are not held to the per-address limits (tests, the load benchmark).
  bool exempt_loopback = false;
  std::size_t max_outbound_bytes = 8u << 20;  // a peer that reads slower than this is dropped
  int socket_send_buffer = 0;                 // SO_SNDBUF of each connection; 0: the system's
};

// Splits "ADDR:PORT" or "[ADDR]:PORT"; false when malformed.
bool parse_listen(const std::string& text, std::string& address, std::uint16_t& port);

// Raises the soft limit of open files to the hard limit; returns the new soft limit.
std::uint64_t raise_open_file_limit();

class Server {
 public:
  // Opens the database, loads the players and binds the listener; throws on failure.
  explicit Server(ServerConfig config);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The plain listener's port and address ("127.0.0.1:PORT" or "[::1]:PORT"); 0 and "" when
  // it is off.
  std::uint16_t port() const;
  std::string endpoint_text() const;
  // The same of the TLS listener.
  std::uint16_t tls_port() const;
  std::string tls_endpoint_text() const;
  std::uint16_t metrics_port() const;  // 0 without --metrics

  // Serves until stop(); then saves everything and returns. Call from one thread only.
  void run();
  // Thread-safe and idempotent: asks run() to shut down cleanly.
  void stop();
  // Stops on SIGINT and SIGTERM (call before run()).
  void stop_on_signals();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace xxs

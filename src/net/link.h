// The one TCP connection to the game server: connecting, the receive thread, sending and
// reconnection. Owned by the main controller; every method except the receive thread's body
// runs on the main thread.
//
// Connecting never blocks the caller: the host is resolved (getaddrinfo, on every attempt) and
// each of its addresses tried on a connector thread, and poll() picks up the outcome on the
// main thread, where the receive thread is started and the login request sent.
//
// With `tls` the connector thread also makes the TLS handshake and verifies the server's
// certificate and host name; nothing is sent before both held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/message_queue.h"

struct ssl_st;

namespace net {

class Framer;

class Link {
 public:
  // What poll() noticed.
  enum class Event { None, Connected, Failed, Lost };
  // One connection attempt, shared with the connector thread (defined in link.cpp).
  struct Attempt;

  Link() = default;
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  std::string ipaddress = "127.0.0.1";  // a host name, an IPv4 or an IPv6 literal (no brackets)
  int32_t port = 7799;
  int clientSocket = -1;  // replaced on every reconnection, only while no receive thread runs
  std::thread thread;     // the current receive thread
  MessageQueue message;   // inbound texts, first in, first out
  std::string vers = "1.2";
  // How long one address may take to accept the connection (and the TLS handshake as long).
  std::chrono::milliseconds connect_timeout{5000};
  // Speak TLS; `tls_ca` is a PEM file of the authorities to trust, or the server's own
  // certificate to pin. Empty: the system's authorities.
  bool tls = false;
  std::string tls_ca;

  // Where the login requests take the account identifier from.
  std::function<std::string()> tapid;
  // Told about dropped inbound bytes (called on the receive thread). Set before connecting.
  std::function<void(std::string)> on_warning;
  // Whether the server has answered a login: until then a reconnection sends "login" again,
  // so that the server runs its login chain; afterwards "login2". Unset: always "login2".
  std::function<bool()> logged_in;

  // Starts connecting in the background; once connected, poll() sends "login|tapid|vers".
  // Does nothing while an attempt is under way or the link is up.
  void ConnectToServer();
  // The same, with "login2".
  void ConnectToServer2();
  // A reconnection with the login keyword `logged_in` calls for.
  void reconnect();
  // Body of the receive thread: reads until a read fails or the peer closes.
  void ReceiveMessage();
  // Sends `text` + ";" when connected; true when it went out. A failed send loses the link.
  // When not connected, `text` is dropped (never sent later) and a reconnection starts unless
  // one is under way.
  bool SendMessage(const std::string& text);

  // Main thread, once a step: finishes a connection attempt and notices a lost link.
  Event poll();
  // Connected, and no receive or send has failed since.
  bool connected() const { return connected_.load(std::memory_order_acquire); }
  // An attempt is under way (poll() has not yet taken its outcome).
  bool connecting() const { return attempt_ != nullptr; }
  // Why the last attempt failed or the link was lost.
  const std::string& last_error() const { return last_error_; }
  // The last attempt reached the server but the TLS handshake or the certificate failed.
  bool tls_refused() const { return tls_refused_; }
  // host:port, or [v6]:port.
  std::string endpoint() const;

  // Closes the socket, abandons an attempt and joins every thread. Safe to call more than once.
  void shutdown();
  // Blocks until the link is lost or `timeout` passes; for tests and tools.
  bool wait_lost(std::chrono::milliseconds timeout) const;
  // Polls until the attempt under way ends (Connected or Failed) or `timeout` passes (None);
  // for tests and tools.
  Event wait_attempt(std::chrono::milliseconds timeout);

 private:
  void begin(const char* login_keyword);
  bool send_now(const std::string& text);
  bool send_tls(const std::string& wire);
  void receive_tls(std::vector<char>& buffer, std::vector<std::string>& batch, Framer& framer);
  void stop_receiver();
  void close_lost();
  void mark_lost();

  std::atomic<bool> connected_{false};
  bool up_ = false;    // a connection was made and its loss not yet reported
  std::string login_;  // the login request the attempt under way ends with
  std::string last_error_;
  bool tls_refused_ = false;
  ssl_st* ssl_ = nullptr;  // the TLS session of clientSocket; calls on it hold ssl_mutex_
  std::mutex ssl_mutex_;
  std::shared_ptr<Attempt> attempt_;
  std::thread connector_;
  mutable std::mutex state_mutex_;
  mutable std::condition_variable state_changed_;
};

}  // namespace net

// The one TCP connection to the game server: connect, the receive thread, sending and the
// reconnection that only a send performs. Owned by the main controller; every method except
// the receive thread's body runs on the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "net/message_queue.h"

namespace net {

class Link {
 public:
  Link() = default;
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  std::string ipaddress = "127.0.0.1";  // dotted-decimal IPv4; a setting of the build
  int32_t port = 7799;
  int clientSocket = -1;  // replaced on every reconnection, only while no receive thread runs
  std::thread thread;     // the current receive thread
  MessageQueue message;   // inbound texts, first in, first out
  std::string vers = "1.2";

  // Where the login requests take the account identifier from.
  std::function<std::string()> tapid;
  // Told about dropped inbound bytes (called on the receive thread). Set before connecting.
  std::function<void(std::string)> on_warning;

  // First connection, then the request "login|tapid|vers". Throws std::runtime_error when the
  // address is not IPv4 or the connection fails; the error names address:port.
  void ConnectToServer();
  // A reconnection: the same, with "login2".
  void ConnectToServer2();
  // Body of the receive thread: reads until a read fails or the peer closes.
  void ReceiveMessage();
  // Sends `text` + ";" when connected (throws when the send fails, and the link is then lost).
  // When not connected, stops the old receive thread, closes the old socket and reconnects with
  // "login2"; `text` itself is dropped.
  void SendMessage(const std::string& text);

  // Connected, and no receive or send has failed since.
  bool connected() const { return connected_.load(std::memory_order_acquire); }
  // Closes the socket and joins the receive thread. Safe to call more than once.
  void shutdown();
  // Blocks until the link is lost or `timeout` passes; for tests and tools.
  bool wait_lost(std::chrono::milliseconds timeout) const;

 private:
  void connect_and_login(const char* login_keyword);
  void send_now(const std::string& text);
  void stop_receiver();
  void mark_lost();

  std::atomic<bool> connected_{false};
  mutable std::mutex state_mutex_;
  mutable std::condition_variable state_changed_;
};

}  // namespace net

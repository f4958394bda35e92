// A stand-in game server for tests: a TCP listener on 127.0.0.1 with an ephemeral port that
// records what each accepted connection sends, split on ';'. Thread-safe; every wait uses a
// condition variable and a generous time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace support {

class FakePeer {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10000};
  static constexpr int kLatest = -1;  // connection index meaning "the newest one"

  FakePeer();
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  uint16_t port() const { return port_; }

  // Waits until at least `count` connections have been accepted.
  bool wait_connection(std::chrono::milliseconds timeout = kTimeout, std::size_t count = 1);
  std::size_t connection_count() const;

  // Writes `bytes` to connection k as they are (all of them).
  void send_raw(std::string_view bytes, int k = kLatest);
  // Closes connection k from this side; the client sees the end of the stream.
  void close_connection(int k = kLatest);
  // Waits until connection k has been closed by the client (or by close_connection).
  bool wait_closed(int k = kLatest, std::chrono::milliseconds timeout = kTimeout);

  // The whole messages connection k has sent so far, without their ';'.
  std::vector<std::string> received(int k = kLatest) const;
  // Everything connection k has sent, byte for byte.
  std::string received_bytes(int k = kLatest) const;

  // Waits for the first message of connection k that satisfies `pred` and returns it.
  std::optional<std::string> wait_for_message(std::function<bool(std::string_view)> pred,
                                              std::chrono::milliseconds timeout = kTimeout,
                                              int k = kLatest);
  // Waits until connection k has sent at least `count` whole messages.
  bool wait_for_message(std::size_t count, std::chrono::milliseconds timeout = kTimeout,
                        int k = kLatest);

 private:
  struct Connection {
    int fd = -1;
    std::thread reader;
    std::string bytes;
    std::vector<std::string> messages;
    std::size_t scanned = 0;  // bytes already split into messages
    bool closed = false;
  };

  void accept_loop();
  void read_loop(Connection* c);
  Connection* at(int k) const;  // needs mutex_ held; throws when there is no such connection

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Connection>> connections_;
  bool stopping_ = false;
};

}  // namespace support

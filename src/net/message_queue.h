// The inbound queue between the receive thread and the main thread. One lock guards it; no
// call holds the lock while calling out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// The main thread takes one text per fixed step (50 a second), so a flood could outrun it. Past
// `bound` texts the oldest chat lines ("chat" messages) are dropped, down to three quarters of
// the bound; every other message is kept whatever the length, so no cultivation, item or
// battle message is ever lost.
class MessageQueue {
 public:
  static constexpr std::size_t kDefaultBound = 1000;

  explicit MessageQueue(std::size_t bound = kDefaultBound) : bound_(bound) {}

  // Both return how many chat lines were dropped to make room.
  std::size_t push_back(std::string text);
  // Moves every text of `texts` in, in order, under one hold; leaves `texts` empty.
  std::size_t push_all(std::vector<std::string>& texts);
  // Reads and removes the first text under one hold; false when the queue is empty.
  bool take_first(std::string& out);
  std::size_t size() const;
  // How many texts were ever queued; tools watch it to tell when traffic has gone quiet.
  uint64_t pushed_total() const;
  // A copy for a debug dump, with credentials masked: field 1 of a "login" reply (the session
  // credential) and every occurrence of `secret`, when given, read "***".
  std::vector<std::string> snapshot(std::string_view secret = {}) const;
  // Blocks until the queue holds at least `n` texts or `timeout` passes; for tests and tools.
  bool wait_for_size(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  std::size_t trim();  // needs mutex_ held

  const std::size_t bound_;
  std::size_t chat_lines_ = 0;  // how many of items_ are chat lines
  mutable std::mutex mutex_;
  mutable std::condition_variable grown_;
  std::deque<std::string> items_;
  uint64_t pushed_ = 0;
};

}  // namespace net

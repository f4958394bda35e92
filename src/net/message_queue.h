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

class MessageQueue {
 public:
  void push_back(std::string text);
  // Moves every text of `texts` in, in order, under one hold; leaves `texts` empty.
  void push_all(std::vector<std::string>& texts);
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
  mutable std::mutex mutex_;
  mutable std::condition_variable grown_;
  std::deque<std::string> items_;
  uint64_t pushed_ = 0;
};

}  // namespace net

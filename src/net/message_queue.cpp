/*
 * Queues texts under one mutex and trims in the same hold as the append, so no reader sees the
 * untrimmed queue. The running chat count must match the queued texts at every unlock, because
 * trimming relies on it to size its drop. Waiters are notified after the unlock, and snapshots are
 * masked outside it.
 */
#include "net/message_queue.h"

#include <algorithm>

namespace net {

namespace {

std::string masked(std::string text, std::string_view secret) {
  if (text.rfind("login|", 0) == 0) {
    const std::size_t end = text.find('|', 6);
    text.replace(6, end == std::string::npos ? std::string::npos : end - 6, "***");
  }
  if (!secret.empty()) {
    // Resuming 3 characters on, past the inserted "***", keeps a secret made of asterisks from
    // matching its own mask forever.
    for (std::size_t pos = text.find(secret); pos != std::string::npos;
         pos = text.find(secret, pos + 3)) {
      text.replace(pos, secret.size(), "***");
    }
  }
  return text;
}

bool is_chat(std::string_view text) {
  return text == "chat" || text.starts_with("chat|");
}

}  // namespace

std::size_t MessageQueue::trim() {
  if (items_.size() <= bound_ || chat_lines_ == 0) return 0;
  // With a bound of 1000 and 1001 texts, this drops 1001 - 750 = 251, or every chat line if there
  // are fewer, which can leave the queue above the bound.
  std::size_t drop = std::min(items_.size() - bound_ * 3 / 4, chat_lines_);
  const std::size_t dropped = drop;
  std::deque<std::string> kept;
  for (auto& t : items_) {
    if (drop > 0 && is_chat(t)) {
      --drop;
      continue;
    }
    kept.push_back(std::move(t));
  }
  items_.swap(kept);
  chat_lines_ -= dropped;
  return dropped;
}

std::size_t MessageQueue::push_back(std::string text) {
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    // Tested before the move, which leaves text unspecified.
    if (is_chat(text)) ++chat_lines_;
    items_.push_back(std::move(text));
    // Counts arrivals, so neither trimming nor taking lowers it.
    ++pushed_;
    dropped = trim();
  }
  grown_.notify_all();
  return dropped;
}

std::size_t MessageQueue::push_all(std::vector<std::string>& texts) {
  if (texts.empty()) return 0;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    for (auto& t : texts) {
      if (is_chat(t)) ++chat_lines_;
      items_.push_back(std::move(t));
    }
    pushed_ += texts.size();
    dropped = trim();
  }
  texts.clear();
  grown_.notify_all();
  return dropped;
}

bool MessageQueue::take_first(std::string& out) {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return false;
  out = std::move(items_.front());
  items_.pop_front();
  if (is_chat(out)) --chat_lines_;
  return true;
}

uint64_t MessageQueue::pushed_total() const {
  std::lock_guard lock(mutex_);
  return pushed_;
}

std::size_t MessageQueue::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::vector<std::string> MessageQueue::snapshot(std::string_view secret) const {
  std::vector<std::string> copy;
  {
    std::lock_guard lock(mutex_);
    copy.assign(items_.begin(), items_.end());
  }
  for (auto& t : copy) t = masked(std::move(t), secret);
  return copy;
}

bool MessageQueue::wait_for_size(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return grown_.wait_for(lock, timeout, [&] { return items_.size() >= n; });
}

}  // namespace net

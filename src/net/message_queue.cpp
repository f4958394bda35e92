#include "net/message_queue.h"

namespace net {

namespace {

std::string masked(std::string text, std::string_view secret) {
  if (text.rfind("login|", 0) == 0) {
    const std::size_t end = text.find('|', 6);
    text.replace(6, end == std::string::npos ? std::string::npos : end - 6, "***");
  }
  if (!secret.empty()) {
    for (std::size_t pos = text.find(secret); pos != std::string::npos;
         pos = text.find(secret, pos + 3)) {
      text.replace(pos, secret.size(), "***");
    }
  }
  return text;
}

}  // namespace

void MessageQueue::push_back(std::string text) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(text));
    ++pushed_;
  }
  grown_.notify_all();
}

void MessageQueue::push_all(std::vector<std::string>& texts) {
  if (texts.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& t : texts) items_.push_back(std::move(t));
    pushed_ += texts.size();
  }
  texts.clear();
  grown_.notify_all();
}

bool MessageQueue::take_first(std::string& out) {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return false;
  out = std::move(items_.front());
  items_.pop_front();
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

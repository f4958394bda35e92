/*
 * Keeps one entry per address key with separate buckets for logins and new accounts. Both take
 * functions fetch or create the entry, then draw a token; creating one in a grown table first
 * prunes idle entries.
 */
#include "game/limits.h"

#include <algorithm>
#include <cmath>

namespace xxs {

namespace {
// Time after which an untouched bucket is full again.
std::int64_t refill_ms(const RateLimit& r) {
  if (r.per_second <= 0) return 0;
  // A burst of 5 at 0.5 per second gives 10000 ms.
  return static_cast<std::int64_t>(std::ceil(r.burst / r.per_second * 1000.0));
}
}  // namespace

AddressLimits::Entry& AddressLimits::entry(std::string_view key, std::int64_t now_ms) {
  auto it = table_.find(std::string(key));
  if (it == table_.end()) {
    // Pruning comes before the insertion, so the new entry, whose last_ms is not yet set, is not
    // scanned.
    if (table_.size() >= prune_at_) prune(now_ms);
    it = table_.emplace(std::string(key), Entry{}).first;
  }
  it->second.last_ms = now_ms;
  return it->second;
}

bool AddressLimits::take(TokenBucket& b, const RateLimit& r, Entry& e, std::int64_t now_ms) {
  if (b.take(now_ms, r.per_second / 1000.0, r.burst)) return true;
  ++e.refused;
  return false;
}

bool AddressLimits::take_login(std::string_view key, std::int64_t now_ms) {
  if (key.empty()) return true;
  Entry& e = entry(key, now_ms);
  return take(e.logins, logins_, e, now_ms);
}

bool AddressLimits::take_account(std::string_view key, std::int64_t now_ms) {
  if (key.empty()) return true;
  Entry& e = entry(key, now_ms);
  return take(e.accounts, accounts_, e, now_ms);
}

// Looks up without creating an entry; the count starts again from 0 once the entry is pruned.
std::uint64_t AddressLimits::refused(std::string_view key) const {
  auto it = table_.find(std::string(key));
  return it == table_.end() ? 0 : it->second.refused;
}

void AddressLimits::prune(std::int64_t now_ms) {
  // An entry untouched for longer than both refill times would start full anyway.
  const std::int64_t idle = std::max(refill_ms(logins_), refill_ms(accounts_));
  for (auto it = table_.begin(); it != table_.end();) {
    if (now_ms - it->second.last_ms >= idle || now_ms < it->second.last_ms)
      it = table_.erase(it);
    else
      ++it;
  }
  // Doubling spaces out the full scans: with 5000 entries left, the next comes at 10000.
  prune_at_ = std::max<std::size_t>(4096, table_.size() * 2);
}

}  // namespace xxs

// Per-address limits on logins and on new accounts. The account identifier is all it takes to
// log in, so the rate at which one address may try identifiers is what keeps accounts safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/message.h"

namespace xxs {

struct RateLimit {
  double burst = 0;       // tokens a fresh address starts with
  double per_second = 0;  // tokens refilled each second, up to burst
};

class AddressLimits {
 public:
  AddressLimits(RateLimit logins, RateLimit accounts) : logins_(logins), accounts_(accounts) {}

  // Takes one login from the address's bucket; false when it is empty. An empty key (an
  // exempt peer) is never limited.
  bool take_login(std::string_view key, std::int64_t now_ms);
  // Takes one new account likewise.
  bool take_account(std::string_view key, std::int64_t now_ms);
  // Refusals so far for the address (for sparing log lines).
  std::uint64_t refused(std::string_view key) const;

  // Addresses currently remembered. Addresses whose buckets have filled again are forgotten
  // once the table grows, so the table holds only recently busy addresses.
  std::size_t size() const { return table_.size(); }

 private:
  struct Entry {
    TokenBucket logins;
    TokenBucket accounts;
    std::int64_t last_ms = 0;
    std::uint64_t refused = 0;
  };
  Entry& entry(std::string_view key, std::int64_t now_ms);
  bool take(TokenBucket& b, const RateLimit& r, Entry& e, std::int64_t now_ms);
  void prune(std::int64_t now_ms);

  RateLimit logins_;
  RateLimit accounts_;
  std::unordered_map<std::string, Entry> table_;
  std::size_t prune_at_ = 4096;
};

}  // namespace xxs

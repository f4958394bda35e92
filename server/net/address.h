// Which peers share the per-address limits: one IPv4 address, or one IPv6 /64 (a single host
// or home network is usually given a whole /64, so counting single IPv6 addresses limits
// nothing). An IPv4-mapped IPv6 address counts as its IPv4 address.
#pragma once

#include <asio/ip/address.hpp>
#include <string>

namespace xxs {

// The key of the address's limits; empty when the peer is exempt (loopback with
// `exempt_loopback`).
std::string limit_key(const asio::ip::address& address, bool exempt_loopback);

}  // namespace xxs

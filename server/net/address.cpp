/*
 * Turns a peer's address into the text under which its connections are counted.
 */
#include "net/address.h"

namespace xxs {

std::string limit_key(const asio::ip::address& address, bool exempt_loopback) {
  asio::ip::address a = address;
  // Unmapped first, so that a mapped IPv4 loopback peer is recognised as loopback below.
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (exempt_loopback && a.is_loopback()) return {};
  if (a.is_v4()) return a.to_string();
  auto bytes = a.to_v6().to_bytes();
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace xxs

// What the item features share: reading packed records and checking the numbers the
// server uses as indexes before they reach a table or a list.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class zhuye;

namespace feature {

// The values of one record packed with `sep`; fewer than `n` values fail like a missing field.
std::vector<std::string_view> record(std::string_view field, char sep, std::size_t n,
                                     int field_index);
// One value of a record as a number (failing like a field that is not a number).
int32_t value(std::string_view text, int field_index);

// true when `index` names an entry of a list or table of `size` entries.
inline bool in_range(int64_t index, std::size_t size) {
  return index >= 0 && static_cast<uint64_t>(index) < size;
}

// Sends a request; true when it went out. A send while the link is down reconnects and drops
// the request, so a reply for it will never come.
bool send_tracked(zhuye& z, std::string_view keyword,
                  std::initializer_list<std::string_view> own_fields);

// A warning in the client's log.
void warn(const zhuye& z, const std::string& what);

// The realm name of a tier (`jingjie`, 0 to 17) and the numeral of a grade (`sztotxt`, 0 to
// 10); outside the table the name is left out and the log says so.
std::string tier_name(const zhuye& z, int32_t tier);
std::string numeral(const zhuye& z, int32_t grade);

}  // namespace feature

// Fixed formulas that turn the server's numbers into figures and texts. The arithmetic is the
// game's own: 32-bit sums that wrap like the original's, integer division truncated toward zero.
#pragma once

#include <cstdint>
#include <string>

namespace gamedata {

// Cultivation points needed at realm level `jingjie` (level 0 counts as level 1).
int64_t need_jy(int32_t jingjie);

// Spirit energy a magic treasure of level `jingjie` needs; 0 for negative levels.
int32_t qixueneed_fabao(int32_t jingjie);

// Large amounts: up to 9999 as they are, then in units of 万 (two decimals cut, not rounded),
// then 亿.
std::string return_str(int32_t sz);

// Realm name of a level 1..180, e.g. 11 -> "出世一阶". Any other level (0 before the login
// reply has arrived, or a bad value from the server) gives an empty text, so a view shows
// nothing rather than reading outside the name tables.
std::string realm_name(int32_t level);

}  // namespace gamedata

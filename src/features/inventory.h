// The bag: the mirror of the player's stacks and the count look-ups other features use.
#pragma once

#include <cstdint>
#include <string>

class zhuye;

namespace inventory {

// The count of the first stack of kind wid (and level), as decimal text; "0" when none.
std::string ret_wid_count(const zhuye& z, int32_t wid);
std::string ret_wid_count_level(const zhuye& z, int32_t wid, int32_t level);
// The same as a number, for features that compare counts.
int64_t count_of(const zhuye& z, int32_t wid);
int64_t count_of_level(const zhuye& z, int32_t wid, int32_t level);

// Header counts: text 24 spirit stones (wid 0), text 25 black iron (wid 1).
void updata_sj(zhuye& z);

}  // namespace inventory

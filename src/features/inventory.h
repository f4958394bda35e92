// The bag: the mirror of the player's stacks, its items tab and item panel, the count look-ups
// other features use and the header counts.
#pragma once

#include <cstdint>
#include <string>

class zhuye;
namespace eng {
class Object;
}

namespace inventory {

// Registers the handlers of this feature and its confirmation cases (0 and 1).
void register_handlers();
// Binds the bag, its tabs, the item panel and its two sliders.
void bind_controls(zhuye& z);
// Makes the bag's first twelve slot buttons.
void make_rows(zhuye& z);

// Draws the items tab (beibao_int = 0).
void wupin_down_dis(zhuye& z);
// A tap on bag slot xx: the item panel on the items tab, the piece's details on the other.
void beibao_dianji(zhuye& z, int32_t xx);
// The item panel's quantity slider (scroll bar 0).
void wipun_sl_dis(zhuye& z, float value);

// Slot button b of the bag, made from the template (arry_button 1) when there is none yet.
eng::Object& slot_button(zhuye& z, size_t b);
// The catalogue name of a stack: blueprints add their realm tier, graded pills their grade.
std::string stack_name(const zhuye& z, int32_t wid, int32_t level);

// The count of the first stack of kind wid (and level), as decimal text; "0" when none.
std::string ret_wid_count(const zhuye& z, int32_t wid);
std::string ret_wid_count_level(const zhuye& z, int32_t wid, int32_t level);
// The same as a number, for features that compare counts.
int64_t count_of(const zhuye& z, int32_t wid);
int64_t count_of_level(const zhuye& z, int32_t wid, int32_t level);

// Header counts: text 24 spirit stones (wid 0), text 25 black iron (wid 1).
void updata_sj(zhuye& z);

}  // namespace inventory

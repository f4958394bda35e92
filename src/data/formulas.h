// Fixed formulas and numeral texts of the client; the formulas both peers use live in
// gamedata/formulas.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/formulas.h"

namespace data {

// Chinese numerals for 0 to 10; index = value.
inline constexpr std::array<std::string_view, 11> sztotxt = {"零", "一", "二", "三", "四", "五",
                                                             "六", "七", "八", "九", "十"};

// The shared formulas under the names the client uses.
using gamedata::need_jy;
using gamedata::qixueneed_fabao;
using gamedata::realm_name;
using gamedata::return_str;

}  // namespace data

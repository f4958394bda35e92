// The demon-realm boss (rooms of two, the room's level on two sliders, the fight) and the
// arena (battles left today, the match).
#pragma once

#include <cstdint>
#include <string_view>

class zhuye;

namespace boss_arena {

// Registers the handlers of this feature in the dispatch table.
void register_handlers();
// Binds the controls of this feature on the main screen.
void bind_controls(zhuye& z);

// Requests.
void mojieBoss_get(zhuye& z);
void mojie_cjroom(zhuye& z);
void tuichu_cjroom(zhuye& z);
void jinru_mjroom(zhuye& z, std::string_view sz);
void mojiebat(zhuye& z);
void send_mjlevel(zhuye& z);
void jjc_get(zhuye& z);
void pipei_battle(zhuye& z);

// Value-changed handlers of scroll bars 5 (tens digit) and 6 (units digit).
void boss_level(zhuye& z, float fsz);
void boss_level_ge(zhuye& z, float fsz);

// The digit a level slider stands for: the integer part of value x 9 (0 to 9).
int32_t slider_digit(float value);
// The slider value that stands for a digit (0 to 9): digit / 9, read back as the same digit.
float slider_value(int32_t digit);

}  // namespace boss_arena

// Cultivation, realm and account: the login reply, the cultivation cycle and its shared log,
// realm changes, offline gains, the main quest, notices, renaming and the portrait.
#pragma once

#include <ctime>

#include <cstdint>
#include <string>

class zhuye;

namespace account {

// Registers the handlers of this feature in the dispatch table.
void register_handlers();
// Binds the controls of this feature on the main screen.
void bind_controls(zhuye& z);

// The header's and the profile's portrait: the one chosen in this session, else the worn
// skin's look, else portrait 1.
void show_portrait(zhuye& z);

// Requests.
void zhuxian(zhuye& z);
void lixian(zhuye& z);
void change_name(zhuye& z);
void touxiang_xz(zhuye& z, int32_t sz);
// Fills the realm chart's 180 rows, starting at the current level.
void chushihua_jingjie(zhuye& z);

// The log line's local date and time, always as wide, e.g. "12/23 09:05:07".
std::string log_timestamp();
std::string log_timestamp(const std::tm& tm);
// Adds a line to the shared log (at most ten, newest shown first) and redraws text 28.
void append_log_line(zhuye& z, std::string line);

}  // namespace account

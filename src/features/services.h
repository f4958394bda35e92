// The small services around the idle loop: the daily sign-in, the main quest's reward, the
// spirit-energy boosts the worn treasure unlocks (and their paid refresh), the spirit pool
// and the search for a fellow cultivator's abode.
#pragma once

#include <cstdint>

class zhuye;

namespace services {

// Registers the handlers and the boost-refresh dialog case of this feature.
void register_handlers();
// Binds the controls of this feature on the main screen.
void bind_controls(zhuye& z);

// Requests.
void qiandao(zhuye& z);
void renwu_lingqu(zhuye& z);
void get_zengyi(zhuye& z);
void get_lingchi(zhuye& z);
void shengji_lingchi(zhuye& z);
void sousuo_xianfu(zhuye& z);
// Boost row xx was tapped: remembers it and opens the refresh dialog (case 18).
void zengyi_sx(zhuye& z, int32_t xx);

// Rows the boost panel holds at most; a treasure level asking for more is not drawn.
inline constexpr int64_t kMaxBoostRows = 100;

}  // namespace services

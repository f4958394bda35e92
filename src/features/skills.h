// Skills: the owned skills, the skills screen with its cards, the battle skill bar and the
// eight reincarnation skills.
#pragma once

#include <cstdint>

class zhuye;

namespace skills {

// Registers the handlers of this feature and its confirmation cases (20 and 21).
void register_handlers();
// Binds the skills screen, the skill bar and the reincarnation-skill reset.
void bind_controls(zhuye& z);
// Makes the eight reincarnation-skill rows.
void make_rows(zhuye& z);

// Draws the skills screen: one card per owned skill.
void jineng_dis(zhuye& z);
// Requests for the skill of card i, and for skill-bar slot s in battle.
void jineng_shiyong(zhuye& z, int32_t i);
void jineng_shengji(zhuye& z, int32_t i);
void jineng_send(zhuye& z, int32_t s);
// Chooses reincarnation skill xx (0 to 7) and opens the confirmation dialog on it.
void xueji_jineng(zhuye& z, int32_t xx);
// The reincarnation screen's request, also sent after learning or resetting.
void zhuansheng_get(zhuye& z);

}  // namespace skills

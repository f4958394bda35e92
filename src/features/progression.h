// Character progression: the tribulation panel with its pill chooser and its result, the
// attribute panel, the spirit roots, the speed bonuses, the pill replies and reincarnation.
#pragma once

#include <cstdint>

class zhuye;

namespace progression {

void register_handlers();
void bind_controls(zhuye& z);

// Opens the tribulation panel with no pills chosen.
void dujie_get(zhuye& z);
// Opens the pill chooser, keeping the choice within the pills that can be used.
void dujiedan_xz(zhuye& z);
// The chooser bar moved to `value` (0 to 1).
void danyao_xuanze(zhuye& z, float value);
// Confirms the chosen pills.
void dujie_get2(zhuye& z);
// Attempts the tribulation with the chosen pills.
void dujie_send(zhuye& z);

// Asks for the attribute panel's figures.
void shuxing_get(zhuye& z);

// Asks for the spirit-root panel's figures.
void linggen_get(zhuye& z);
// Asks for the speed-bonus panel's rows.
void addxl_get(zhuye& z);
// Reincarnates now (the server decides whether it may).
void liji_zhuansheng(zhuye& z);

// Pills that one attempt can use: what is owned, at most 3.
int32_t usable_pills(const zhuye& z);

}  // namespace progression

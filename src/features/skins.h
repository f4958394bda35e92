// Skins: the list of looks, the detail panel with the five attributes, wearing, renaming, and
// devouring one skin by another with its records.
#pragma once

#include <cstdint>

class zhuye;

namespace skins {

// Registers the handlers of this feature and its confirmation cases (9, 10 and 11).
void register_handlers();
// Binds the skin screen, the detail panel, the devour panels and their buttons.
void bind_controls(zhuye& z);

// Draws the list of skins.
void chushi_pifu(zhuye& z);
// Draws the devour selection: every skin but the one open.
void chushi_tunshi(zhuye& z);

// Requests; the skin is the one open (pifu_int).
void pifu_dianji(zhuye& z, int32_t sz);
void pifu_chuanxie(zhuye& z);
void pifu_cname(zhuye& z);
void tunshi(zhuye& z, int32_t sz);
void get_tunshi(zhuye& z, int32_t xx);
void dele_tunshi(zhuye& z, int32_t xx);
// Dismantles the skin with this id (the confirmation dialog's OK).
void fenjie_pifu(zhuye& z, int32_t skin_id);

}  // namespace skins

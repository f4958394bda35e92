// Equipment: the pieces on the bag's equipment tab, their detail panel with the nine attribute
// locks, reforging, wearing, selling and the reincarnation forge.
#pragma once

#include <cstdint>

class zhuye;

namespace equipment {

// Registers the handlers of this feature and its confirmation case (2, selling a piece).
void register_handlers();
// Binds the equipment tab, the detail panel, its locks and its buttons.
void bind_controls(zhuye& z);

// Draws the equipment tab (beibao_int = 1).
void wuqi_down_dis(zhuye& z);
// Opens piece xx of the tab: asks for its details and shows the detail panel.
void open_piece(zhuye& z, int32_t xx);

// Requests about the piece at wp_sz; nothing is sent when the selection names no piece.
void suoding_send(zhuye& z, int32_t sz);
void xilian(zhuye& z);
void chuan_xie(zhuye& z);
void dazao_zhuansheng(zhuye& z);
// Sells the piece with this id (the confirmation dialog's OK).
void wuqi_chushou(zhuye& z, int32_t piece_id);

}  // namespace equipment

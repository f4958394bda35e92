// Sects: the sect list and founding one, joining, the details with the members, leaving, the
// sect shop and the sect dungeon's state. The server decides everything; this draws it.
#pragma once

#include <cstdint>

class zhuye;

namespace sect {

void register_handlers();
void bind_controls(zhuye& z);
// Makes the twenty member rows (image 6, container 4) and one sect-shop row per good of the
// catalogue (image 8, container 7).
void make_member_rows(zhuye& z);
void make_shop_rows(zhuye& z);

// sz 1: the sect panel, asking for the sect; sz 2: the settings panel.
void caidan(zhuye& z, int32_t sz);
void xianmeng_id_xz(zhuye& z, int32_t xx);
void jiaru_xianmeng(zhuye& z);
void chuangjian_xianmeng(zhuye& z);
void lmxq_get(zhuye& z);
void tuichu_xm(zhuye& z);
void get_xm_fb(zhuye& z);

}  // namespace sect

// Mail and rankings: the mailbox listing and claiming its first mail, and the realm and points
// rankings of up to fifteen players.
#pragma once

#include <cstdint>

class zhuye;

namespace mail {

void register_handlers();
void bind_controls(zhuye& z);
// Makes the fifteen ranking rows (image 27 under container 9) and the ten mail rows (image 28
// under container 10).
void make_ranking_rows(zhuye& z);
void make_mail_rows(zhuye& z);

void get_youjian(zhuye& z);
void lingqu_youjian(zhuye& z);
void paihang(zhuye& z, int32_t sz);

}  // namespace mail

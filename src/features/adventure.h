// The secret realm with its ally list, and the heart-demon trial: the panels and the requests
// that ask the server for a battle. The battle itself arrives as battle messages.
#pragma once

class zhuye;

namespace adventure {

void register_handlers();
void bind_controls(zhuye& z);

// Requests.
void getmijing(zhuye& z);
// The next secret-realm battle, with the ally chosen (as remembered when it was chosen).
void mijing_chushi(zhuye& z);
void xinmobat(zhuye& z);
// Opens the ally list: the candidates at hand, or asks the server for them.
void qiuyuan_sz(zhuye& z);

// Draws the two party slots.
void mijing_yuanzhu_c(zhuye& z);
// Builds the ally list from list_paihang and opens it.
void chushi_qiuyuan_jm(zhuye& z);

}  // namespace adventure

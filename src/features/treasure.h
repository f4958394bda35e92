// Magic treasures: the list, a treasure's details, renaming, wearing, the worn treasure's
// summary and its four class rows, and the upgrade, dismantle and class confirmations.
#pragma once

#include <cstdint>

class zhuye;

namespace treasure {

// Registers the handlers and the confirmation cases 12 to 17.
void register_handlers();
void bind_controls(zhuye& z);

void get_fabao(zhuye& z);
// Opens the detail panel for list position xx and asks for its details.
void fabao_xq(zhuye& z, int32_t xx);
void fabao_cn(zhuye& z);
void chuandai_fabao(zhuye& z);

}  // namespace treasure

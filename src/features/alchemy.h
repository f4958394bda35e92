// Alchemy and the herb fields: the recipe view, the furnace and its bar on the fixed step, the
// alchemist's rank, the four plots with their countdowns, planting and harvesting.
#pragma once

#include <cstdint>

class zhuye;

namespace alchemy {

void register_handlers();
// Binds the alchemy screen, the recipe list, the fields, the planting and harvest panels and
// makes one recipe card per catalogue row.
void bind_controls(zhuye& z);

// The recipe view: the four herb lines and the furnace card.
void chushi_liandan(zhuye& z);
void op_danfang(zhuye& z);
// "+": one more batch of the chosen recipe.
void add_batch(zhuye& z);
void kaishi_liandan(zhuye& z);
// The brew request of the running brew (the fixed step calls it when the bar is full).
void liandan_send(zhuye& z);
void get_liandan(zhuye& z);

void get_tian(zhuye& z);
void zt_send(zhuye& z, int32_t sz);
void click_tian(zhuye& z, int32_t sz);
void shouhuo(zhuye& z);

// Y(L): what one ripe plot yields at herb-boy level L.
double yield(int32_t level);
// What plot time t (seconds left) yields when harvested now at level L.
int64_t early_amount(int32_t t, int32_t level);

}  // namespace alchemy

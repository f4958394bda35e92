// The event shop with its daily discounts, and the lucky turntable.
#pragma once

#include <cstdint>

class zhuye;

namespace shop {

// Registers the handlers of this feature (and its confirmation cases) in the dispatch table.
void register_handlers();
// Binds the controls of this feature on the main screen.
void bind_controls(zhuye& z);
// Fills the turntable's 14 cells (sprite and prize text) from the name tables.
void fill_turntable(zhuye& z);
// Makes one row per event-shop good under container 20.
void make_rows(zhuye& z);

// Requests.
void get_zhekou(zhuye& z);
// Spins the turntable; refused while earlier prizes are still being revealed.
void liulian(zhuye& z);
// An event-shop row was tapped: remember it and open the purchase dialog.
void shangdian_dianji(zhuye& z, int32_t sz);

// The price a purchase dialog shows for a good of price `sl` at discount `zhekou` (8 for 8折,
// 0 for none).
int64_t discounted_price(int32_t sl, int32_t zhekou);

}  // namespace shop

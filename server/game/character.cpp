// The attribute panel: what attributes_of gives, with the player's age and name.
#include "game/attributes.h"
#include "game/routes.h"

namespace xxs {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr std::int64_t kStartingAge = 16;

void on_shuxing_get(Request& r) {
  const PlayerData& d = r.data();
  const Attributes a = attributes_of(d);
  // A cultivator starts at 16 and ages a year for every day since the account was made.
  const std::int64_t since = r.game.clock().now_ms() - d.created_ms;
  const std::int64_t age = kStartingAge + (since > 0 ? since / kDayMs : 0);
  r.reply((Msg("shuxing_get") << age << d.zs_count << a.rage << a.atk << a.def << a.mat << a.mdf
                              << a.xixue << a.hp << a.shuangbei << a.sibei << d.name)
              .s);
}

}  // namespace

void register_character(Routes& r) {
  r.add("shuxing_get", on_shuxing_get);
}

}  // namespace xxs

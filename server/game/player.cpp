#include "game/player.h"

namespace xxs {

namespace {
// Calls f(list of a, same list of b, the part it belongs to) for each list of a player.
template <typename F>
void each_list(PlayerData& a, PlayerData& b, F&& f) {
  f(a.items, b.items, kDirtyItems);
  f(a.equipment, b.equipment, kDirtyEquipment);
  f(a.skills, b.skills, kDirtySkills);
  f(a.skins, b.skins, kDirtySkins);
  f(a.social.mails, b.social.mails, kDirtySocial);
  f(a.plots, b.plots, kDirtyCrafting);
  f(a.treasures, b.treasures, kDirtyCrafting);
  f(a.services.boosts, b.services.boosts, kDirtyServices);
}
}  // namespace

PlayerData snapshot_of(PlayerData& d, unsigned parts) {
  // The lists not written are set aside while copying, then put back.
  PlayerData aside;
  auto swap_unwritten = [&](auto& x, auto& y, unsigned part) {
    if ((parts & part) == 0) x.swap(y);
  };
  each_list(d, aside, swap_unwritten);
  PlayerData snap = d;
  each_list(d, aside, swap_unwritten);
  return snap;
}

void fold_older(PlayerSave& newer, PlayerSave&& older) {
  each_list(newer.data, older.data, [&](auto& n, auto& o, unsigned part) {
    if ((older.parts & part) != 0 && (newer.parts & part) == 0) n = std::move(o);
  });
  newer.parts |= older.parts;
}

}  // namespace xxs

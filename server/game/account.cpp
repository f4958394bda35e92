// Renaming and the portrait.
#include "game/cultivation.h"
#include "game/routes.h"
#include "game/rules.h"
#include "util/log.h"
#include "util/text.h"

namespace xxs {

namespace {

void on_change_name(Request& r) {
  if (r.f.size() != 4) return r.reject("change_name needs exactly one own field");
  Game::Player& p = r.player;
  const std::string_view name = r.f[1];
  if (auto why = rules::check_name(name)) return r.notice("改名失败:" + *why);
  // Tested before the lookup below, which would find the player's own entry and report the name as
  // taken.
  if (name == p.data.name) return r.notice("改名失败:新名字与当前名字相同");
  if (r.game.find_by_name(name) != nullptr) return r.notice("改名失败:此名字已被使用");
  r.game.set_name(p, std::string(name));
  p.data.flags |= kFlagRenamed;
  r.game.mark_dirty(p, kDirtyCore);
  LOG_INFO("player ", p.data.id, ": renamed");
  r.reply((Msg("change_name") << p.data.name).s);
  check_quests(r.game, p, r.out);
}

void on_touxiang(Request& r) {
  const auto k = parse_i32(r.f[1]);
  // Valid numbers run from 0 to kPortraitCount - 1; fighter_of adds one to get the picture, so
  // portrait 0 is shown in battle as juese01.
  if (!k || *k < 0 || *k >= rules::kPortraitCount) {
    r.notice("无效的头像");
    return r.reject("portrait number out of range or not a number");
  }
  Game::Player& p = r.player;
  p.data.touxiang = *k;
  p.data.flags |= kFlagPortrait;
  r.game.mark_dirty(p, kDirtyCore);
  r.reply((Msg("touxiang_xz") << *k).s);
  // Runs after the flag is set and the reply queued, so the quest check sees the new state and its
  // messages follow the reply.
  check_quests(r.game, p, r.out);
}

}  // namespace

void register_account(Routes& r) {
  r.add("change_name", on_change_name);
  r.add("touxiang_xz", on_touxiang);
}

}  // namespace xxs

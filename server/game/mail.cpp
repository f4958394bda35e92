// Mail and rankings: the mailbox with its system mails, claiming a mail's reward, and the two
// ranking lists over all players.
#include <algorithm>

#include "game/inventory.h"
#include "game/routes.h"
#include "game/social.h"
#include "game/social_rules.h"
#include "util/log.h"
#include "util/text.h"

namespace xxs {

namespace {

void on_youjian_get(Request& r) {
  Msg m("youjian_get");
  const auto& mails = r.data().social.mails;
  for (std::size_t i = 0; i < mails.size() && i < rules::kMailListed; ++i)
    m << std::to_string(mails[i].id) + "^" + mails[i].text;
  r.reply(std::move(m.s));
}

void on_lingqu_youjian(Request& r) {
  if (r.f.size() != 4) return r.reject("lingqu_youjian needs exactly one own field");
  const auto id = parse_i32(r.f[1]);
  if (!id) return r.reject("mail id is not a number");
  auto& mails = r.data().social.mails;
  auto it = std::find_if(mails.begin(), mails.end(), [&](const Mail& m) { return m.id == *id; });
  if (it == mails.end()) return r.notice("此邮件不存在或已领取");
  const Mail mail = *it;
  // Paid and removed in the same step: one snapshot holds both, so a save has both or neither.
  mails.erase(it);
  r.game.mark_dirty(r.player, kDirtySocial);
  add_item(r.game, r.player, mail.wid, mail.level, mail.amount, r.out);
  LOG_DEBUG("player ", r.data().id, ": claimed mail ", mail.id);
  r.reply((Msg("lingqu_youjian") << mail.id).s);
}

void on_paihang(Request& r) {
  if (r.f.size() != 4) return r.reject("paihang needs exactly one own field");
  const auto which = parse_i32(r.f[1]);
  if (!which || (*which != 0 && *which != 1)) return r.reject("ranking is not 0 or 1");
  const SocialState& s = r.game.social();
  if (*which == 0) {
    Msg m("paihang");
    std::size_t n = 0;
    for (auto it = s.by_realm.begin(); it != s.by_realm.end() && n < rules::kRankingSize;
         ++it, ++n) {
      const PlayerData* d = r.game.find_player(it->id);
      // The value is the player's id: the ally choice of the secret realm sends it back.
      m << (Rec() << d->name << it->level << it->id).s;
    }
    return r.reply(std::move(m.s));
  }
  Msg m("paihang2");
  std::size_t n = 0;
  for (auto it = s.by_points.begin(); it != s.by_points.end() && n < rules::kRankingSize;
       ++it, ++n) {
    const PlayerData* d = r.game.find_player(it->id);
    m << (Rec() << d->name << it->points).s;
  }
  r.reply(std::move(m.s));
}

}  // namespace

void register_mail(Routes& r) {
  r.add("youjian_get", on_youjian_get);
  r.add("lingqu_youjian", on_lingqu_youjian);
  r.add("paihang", on_paihang);
}

}  // namespace xxs

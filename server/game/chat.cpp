// Chat: one line to every player online.
#include "game/admin.h"
#include "game/cultivation.h"
#include "game/routes.h"
#include "game/rules.h"
#include "game/social.h"
#include "game/social_rules.h"
#include "util/log.h"
#include "util/text.h"

namespace xxs {

namespace {

void on_chat(Request& r) {
  if (r.f.size() != 4) return r.reject("lt_send needs exactly one own field");
  Game::Player& p = r.player;
  if (const auto muted = mute_notice(p.data, r.game.clock().now_ms()); !muted.empty())
    return r.notice(muted);
  // Rich-text brackets become full-width so that chat cannot restyle other players' screens;
  // control characters and invisible ones (which could reverse or hide others' text) are dropped.
  std::string text;
  text.reserve(r.f[1].size());
  std::size_t count = 0;
  for (const char32_t cp : code_points(r.f[1])) {
    if (is_control(cp) || is_invisible(cp)) continue;
    ++count;
    if (count > rules::kChatMaxCodePoints) break;
    append_utf8(text, cp == '<' ? U'＜' : cp == '>' ? U'＞' : cp);
  }
  if (text.empty()) return r.notice("聊天内容不能为空");
  if (count > rules::kChatMaxCodePoints) return r.notice("发言过长,最多100个字");
  if (!p.chat.take(r.game.clock().now_ms(), 1.0 / static_cast<double>(rules::kChatRefillMs),
                   rules::kChatBurst))
    return r.notice("发言太频繁,请稍后再试");
  LOG_DEBUG("player ", p.data.id, ": chat of ", count, " characters");
  // The sender's copy goes out at once; the others may be batched by the network side.
  std::string chat = (Msg("chat") << p.data.name << text << p.data.level).s;
  r.reply(chat);
  auto& history = r.game.social().chat_history;
  history.push_back(chat);
  if (history.size() > rules::kChatHistory) history.pop_front();
  r.out.push_back({kBroadcast, std::move(chat), r.conn.id});
  if ((p.data.flags & kFlagChatted) == 0) {
    p.data.flags |= kFlagChatted;
    r.game.mark_dirty(p, kDirtyCore);
    check_quests(r.game, p, r.out);
  }
}

}  // namespace

void register_chat(Routes& r) {
  r.add("lt_send", on_chat);
}

}  // namespace xxs

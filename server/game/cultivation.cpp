#include "game/cultivation.h"

#include <algorithm>
#include <optional>

#include "game/crafting.h"
#include "game/inventory.h"
#include "game/routes.h"
#include "game/rules.h"
#include "game/social.h"
#include "util/log.h"

namespace xxs {

void send_quest(const Game::Player& p, std::vector<Outbound>& out) {
  const auto q = rules::quest_at(std::max(0, p.data.quest_step));
  const std::string progress =
      std::to_string(rules::quest_progress(*q, p.data)) + "/" + std::to_string(q->target);
  out.push_back({p.conn, (Msg("zhuxian") << q->title << q->description << progress).s});
}

namespace {

// The current step, when its condition holds and its reward waits to be claimed.
std::optional<rules::QuestStep> ready_step(const Game::Player& p) {
  auto q = rules::quest_at(p.data.quest_step);
  if (!q || rules::quest_progress(*q, p.data) < q->target) return std::nullopt;
  return q;
}

}  // namespace

void check_quests(Game&, Game::Player& p, std::vector<Outbound>& out) {
  const auto q = ready_step(p);
  if (!q || p.quest_told == p.data.quest_step) return;
  p.quest_told = p.data.quest_step;
  send_quest(p, out);
  out.push_back({p.conn, xinxi("主线【" + std::string(q->title) + "】已完成,请领取奖励")});
}

void cultivate(Game& g, Game::Player& p, std::int64_t gain, std::vector<Outbound>& out,
               bool progress) {
  const std::int32_t before = p.data.level;
  rules::add_cultivation(p.data, gain);
  if (p.data.level != before) {
    out.push_back({p.conn, (Msg("jingjie") << p.data.level).s});
    p.bottleneck_told = false;
    LOG_DEBUG("player ", p.data.id, ": level ", before, " -> ", p.data.level);
  }
  if (rules::at_cap(p.data) && !p.bottleneck_told) {
    p.bottleneck_told = true;
    out.push_back(
        {p.conn,
         xinxi(p.data.level >= rules::kMaxLevel ? "修为已至圆满" : "修为已达瓶颈,需渡劫方可突破")});
  }
  if (progress && p.data.level == before)
    g.mark_progress(p, kDirtyCore);
  else
    g.mark_dirty(p, kDirtyCore);
}

namespace {

void on_xiulian(Request& r) {
  Game::Player& p = r.player;
  const std::int64_t now = r.game.clock().now_ms();
  const std::int64_t min_gap = r.game.options().fast ? 0 : rules::kCycleMinMs;
  const std::int64_t since = now - p.last_cycle_ms;
  // A negative gap is a clock stepped back, not an early request: credit it and go on from now.
  if (since >= 0 && since < min_gap) {
    // Too early for a cycle: nothing gained; "bushi" re-arms the client's timer.
    LOG_DEBUG("player ", p.data.id, ": cycle ", since, " ms after the last, early");
    r.reply("bushi");
    return;
  }
  p.last_cycle_ms = now;
  p.data.last_seen_ms = now;
  ++p.data.cycles;
  const rules::Speed s = rules::speed(p.data, now);
  const std::int64_t gain = s.gain();
  cultivate(r.game, p, gain, r.out, /*progress=*/true);
  r.reply((Msg("xiulian") << p.data.jy << gain << s.bonus_percent).s);
  // The worn treasure's spirit energy rides on the 5 s cycle.
  if (const std::int64_t e = craft::credit_energy(p.data, now); e > 0)
    r.reply((Msg("fabaoXl") << e << craft::energy_text(p.data)).s);
  check_quests(r.game, p, r.out);
}

void on_lixian(Request& r) {
  Game::Player& p = r.player;
  Game::Conn& c = r.conn;
  const bool after_login = c.offline_ms >= 0;
  std::int64_t seconds = c.offline_ms < 0 ? 0 : c.offline_ms / 1000;
  c.offline_ms = -1;  // granted once per login
  seconds = std::min(seconds, rules::kOfflineCapSeconds);
  if (seconds < rules::kOfflineMinSeconds) seconds = 0;
  const std::int64_t cycles = rules::offline_whole_cycles(seconds);
  const std::int32_t before = p.data.level;
  const std::int64_t jy_before = p.data.jy;
  // Each offline cycle counts at its own moment of the absence, so a qi pill that ran out while
  // the player was away helps only up to its end.
  const std::int64_t away_from = r.game.clock().now_ms() - seconds * 1000;
  const std::int64_t cycle_ms = rules::kOfflineCycleMs;
  for (std::int64_t i = 0; i < cycles; ++i) {
    rules::add_cultivation(p.data, rules::speed(p.data, away_from + (i + 1) * cycle_ms).gain());
    if (rules::at_cap(p.data)) break;  // the rest of the absence adds nothing
  }
  // Offline cycles are cultivation too: the quest's cycle steps count them. They earn no sect
  // contribution (that is for cycles online), so the sect's count moves past them.
  p.data.cycles += cycles;
  if (p.counted_cycles >= 0) p.counted_cycles += cycles;
  // What the player actually took in: a bottleneck keeps the excess out of the reply.
  std::int64_t gained = p.data.jy - jy_before;
  for (std::int32_t l = before; l < p.data.level; ++l) gained += rules::need_jy(l);
  if (cycles > 0) r.game.mark_dirty(p, kDirtyCore);
  // What the worn treasure made while away; the main screen's summary follows it.
  const std::int64_t energy = craft::credit_energy(p.data, r.game.clock().now_ms());
  if (energy > 0) r.game.mark_dirty(p, kDirtyCore);
  r.reply((Msg("lixian") << 0 << 0 << 0 << 0 << rules::offline_cycles_text(seconds) << gained
                         << energy << 0)
              .s);
  if (craft::worn(p.data) != nullptr) r.reply(craft::worn_message(p.data));
  if (p.data.level != before) r.reply((Msg("jingjie") << p.data.level).s);
  if (cycles > 0) {
    LOG_INFO("player ", p.data.id, ": offline ", seconds, " s, ", cycles, " cycles, +", gained,
             " (level ", before, " -> ", p.data.level, ", jy ", jy_before, " -> ", p.data.jy, ")");
    check_quests(r.game, p, r.out);
  }
  // The login chain ends here: the player sees what was said lately, once per login.
  if (after_login) send_chat_history(r.game, p, r.out);
}

void on_zhuxian(Request& r) {
  send_quest(r.player, r.out);
  if (ready_step(r.player)) r.player.quest_told = r.data().quest_step;
}

}  // namespace

void register_cultivation(Routes& r) {
  r.add("xiulian", on_xiulian);
  r.add("lixian", on_lixian);
  r.add("zhuxian", on_zhuxian);
}

}  // namespace xxs

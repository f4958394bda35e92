#include "game/social.h"

#include <algorithm>

#include "game/day.h"
#include "game/rules.h"
#include "game/social_rules.h"
#include "util/log.h"

namespace xxs {

namespace {

// Moves the player's entry in one ranking to its new key, reusing the tree's node (a
// cultivation cycle moves the realm entry a little on every cycle).
template <typename Set, typename Key>
void rekey(Set& set, const Key& old_key, const Key& new_key) {
  auto node = set.extract(old_key);
  if (node.empty()) {
    set.insert(new_key);
    return;
  }
  node.value() = new_key;
  set.insert(std::move(node));
}

// Keeps the rankings in step; each one only when its own score changed.
void reindex(Game::Player& p, SocialState& s) {
  const PlayerData& d = p.data;
  const SocialState::RealmKey realm{d.level, d.jy, d.id};
  const SocialState::PointsKey points{d.social.points, d.level, d.id};
  if (!p.ranked) {
    s.by_realm.insert(realm);
    s.by_points.insert(points);
  } else {
    if (p.ranked_level != d.level || p.ranked_jy != d.jy)
      rekey(s.by_realm, SocialState::RealmKey{p.ranked_level, p.ranked_jy, d.id}, realm);
    if (p.ranked_points != d.social.points || p.ranked_level != d.level)
      rekey(s.by_points, SocialState::PointsKey{p.ranked_points, p.ranked_level, d.id}, points);
  }
  p.ranked = true;
  p.ranked_level = d.level;
  p.ranked_jy = d.jy;
  p.ranked_points = d.social.points;
}

}  // namespace

void social_init(Game& g) {
  SocialState& s = g.social();
  g.for_each_player([&](Game::Player& p) {
    reindex(p, s);
    // Cycles from before the load count as handled, so loading credits no contribution.
    p.counted_cycles = p.data.cycles;
    SocialData& d = p.data.social;
    if (d.sect_id <= 0) return;
    auto [it, made] = s.sects.try_emplace(d.sect_id);
    SocialState::Sect& sect = it->second;
    if (made) {
      sect.id = d.sect_id;
      sect.name = d.sect_name;
      sect.leader = d.sect_leader;
    }
    // Members' records may hold different boss levels; the highest wins, whatever the loading
    // order.
    sect.boss_level = std::max(sect.boss_level, d.sect_boss_level);
    sect.members.push_back(&p);
    s.next_sect_id = std::max(s.next_sect_id, d.sect_id + 1);
  });
  for (auto& [id, sect] : s.sects) {
    std::sort(sect.members.begin(), sect.members.end(), [](auto* a, auto* b) {
      return a->data.social.sect_joined_ms != b->data.social.sect_joined_ms
                 ? a->data.social.sect_joined_ms < b->data.social.sect_joined_ms
                 : a->data.id < b->data.id;
    });
    // A leader saved apart from the other members may be out of date: the first to join leads.
    const auto leader = sect.leader;  // a lambda cannot capture a structured binding in C++20
    const bool leader_in = std::any_of(sect.members.begin(), sect.members.end(),
                                       [leader](auto* m) { return m->data.id == leader; });
    // front() exists: a sect is created only for a member who is then added to it.
    if (!leader_in) sect.leader = sect.members.front()->data.id;
    s.sect_by_name[sect.name] = id;
  }
}

void social_player_changed(Game& g, Game::Player& p) {
  reindex(p, g.social());
  SocialData& d = p.data.social;
  // Each cultivation cycle credited while in a sect earns one contribution.
  if (p.counted_cycles >= 0 && p.data.cycles > p.counted_cycles && d.sect_id > 0)
    d.contribution += p.data.cycles - p.counted_cycles;
  p.counted_cycles = p.data.cycles;
  const std::int32_t realm = rules::realm_of_level(p.data.level);
  if (d.mailed_realm >= realm) return;
  // Recorded first: sending a mail marks the player again.
  const std::int32_t from = d.mailed_realm;
  d.mailed_realm = realm;
  if (from < 0)
    send_mail(g, p, "欢迎来到修仙世界,仙途漫漫,赠你灵石2000助你修行.", rules::kWelcomeMailWid, 0,
              rules::kWelcomeMailAmount);
  // Realm 0 has no mail of its own. A new player (from = -1) at level 25 is in realm 2 and gets
  // the mails of realms 1 and 2, with 100 and 200.
  for (std::int32_t r = std::max(from + 1, 1); r <= realm; ++r)
    send_mail(g, p,
              "恭喜踏入" + std::string(rules::kRealmWords[static_cast<std::size_t>(r)]) +
                  "境,赠你玄铁" + std::to_string(rules::realm_mail_amount(r)) + ".",
              rules::kRealmMailWid, 0, rules::realm_mail_amount(r));
}

std::int32_t social_day(std::int64_t now_ms) {
  return day_of(now_ms);
}

void send_mail(Game& g, Game::Player& p, std::string text, std::int32_t wid, std::int32_t level,
               std::int32_t amount) {
  SocialData& d = p.data.social;
  d.mails.push_back({d.next_mail_id++, std::move(text), wid, level, amount});
  g.mark_dirty(p, kDirtySocial);
}

void send_chat_history(Game& g, const Game::Player& p, std::vector<Outbound>& out) {
  for (const std::string& line : g.social().chat_history) out.push_back({p.conn, line});
}

// The pointer refers to a map node, so it stays valid while other sects come and go, until this
// one is erased.
SocialState::Sect* sect_of(Game& g, const Game::Player& p) {
  if (p.data.social.sect_id <= 0) return nullptr;
  auto it = g.social().sects.find(p.data.social.sect_id);
  return it == g.social().sects.end() ? nullptr : &it->second;
}

}  // namespace xxs

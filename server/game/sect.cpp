// Sects: founding, joining and leaving, the members with their contribution, and the sect
// dungeon's state. A sect lives as long as it has members.
#include <algorithm>

#include "game/routes.h"
#include "game/social.h"
#include "game/social_rules.h"
#include "util/log.h"
#include "util/text.h"

namespace xxs {

namespace {

// Builds the one-line summary sent to a member. The leader's name stays blank when find_player
// returns null, and the count is taken from the live member list.
std::string sect_line(Game& g, const SocialState::Sect& s) {
  const PlayerData* leader = g.find_player(s.leader);
  return "仙盟:" + s.name + "  盟主:" + (leader ? leader->name : std::string()) +
         "  成员:" + std::to_string(s.members.size()) + "/" + std::to_string(rules::kSectCapacity);
}

// Writes the sect's own data into each member's record (that is where it is stored).
void store_sect(Game& g, SocialState::Sect& s) {
  // Each member's copy is rewritten, not just that of whoever joined or left, so a change of
  // leader reaches all the records.
  for (Game::Player* m : s.members) {
    SocialData& d = m->data.social;
    d.sect_id = s.id;
    d.sect_name = s.name;
    d.sect_leader = s.leader;
    d.sect_boss_level = s.boss_level;
    g.mark_dirty(*m, kDirtySocial);
  }
}

// Why a sect name is refused, or nothing.
std::optional<std::string> check_sect_name(Game& g, std::string_view name) {
  // Length is counted in code points, not bytes, so a Chinese character counts as one.
  const auto cps = code_points(name);
  if (cps.size() < rules::kSectNameMin || cps.size() > rules::kSectNameMax)
    return "仙盟名需" + std::to_string(rules::kSectNameMin) + "到" +
           std::to_string(rules::kSectNameMax) + "个字";
  // '[' and ']' are the separators of the list that on_xianmeng_get builds; a name holding one
  // would split its entry there.
  for (const char32_t c : cps)
    if (c <= 0x20 || is_control(c) || is_invisible(c) || c == U'　' || c == '|' || c == ';' ||
        c == '[' || c == ']' || c == '^' || c == '<' || c == '>')
      return std::string("仙盟名不能含有空白或特殊符号");
  // An exact match against the index that on_chuangjian fills and on_tuichu clears, so a dissolved
  // sect's name can be taken again.
  if (g.social().sect_by_name.count(std::string(name)) != 0) return std::string("此仙盟名已被使用");
  return std::nullopt;
}

// True means the player must still wait and has already been told so; the caller just returns.
// Both founding and joining go through it.
bool rejoin_wait(Request& r) {
  const std::int64_t left = r.data().social.sect_left_ms;
  // Zero means no departure is recorded. The wait ends once exactly kSectRejoinMs has passed.
  if (left > 0 && r.game.clock().now_ms() - left < rules::kSectRejoinMs) {
    r.notice("退出仙盟后需要24小时才能再加入仙盟");
    return true;
  }
  return false;
}

// Checks nothing itself: the caller must already have ruled out a current sect, a full sect and
// the rejoin wait.
void join(Game& g, SocialState::Sect& s, Game::Player& p) {
  SocialData& d = p.data.social;
  d.sect_joined_ms = g.clock().now_ms();
  // The newcomer must be in the list before store_sect runs, since that loop fills in their sect
  // fields and marks the record dirty, which also covers sect_joined_ms.
  s.members.push_back(&p);
  store_sect(g, s);
}

void on_xianmeng_get(Request& r) {
  if (SocialState::Sect* s = sect_of(r.game, r.player))
    return r.reply((Msg("xianmeng_yes") << sect_line(r.game, *s)).s);
  // Sects with room, oldest first.
  std::string list;
  std::size_t n = 0;
  for (const auto& [id, s] : r.game.social().sects) {
    // Full sects are skipped before counting, so they use up no place in the list.
    if (s.members.size() >= rules::kSectCapacity) continue;
    // n is compared before it is raised, so the loop stops at the first sect beyond kSectListed.
    if (n++ == rules::kSectListed) break;
    if (!list.empty()) list += '[';
    // Two sects A and B with ids 1 and 2 give "A]1[B]2".
    list += s.name + "]" + std::to_string(id);
  }
  r.reply((Msg("xianmeng_no") << list).s);
}

void on_chuangjian(Request& r) {
  if (r.f.size() != 4) return r.reject("chuangjian_xianmeng needs exactly one own field");
  if (sect_of(r.game, r.player)) return r.notice("你已经加入了仙盟");
  if (auto why = check_sect_name(r.game, r.f[1])) return r.notice("创建失败:" + *why);
  if (rejoin_wait(r)) return;
  SocialState& st = r.game.social();
  // Taken only after all the refusals, so a refused request uses up no id and leaves no empty sect
  // behind.
  const std::int64_t id = st.next_sect_id++;
  SocialState::Sect& s = st.sects[id];
  s.id = id;
  s.name = std::string(r.f[1]);
  s.leader = r.data().id;
  st.sect_by_name[s.name] = id;
  // The id, name and leader must be set by now, because join copies them into the founder's
  // record.
  join(r.game, s, r.player);
  LOG_INFO("player ", r.data().id, ": founded sect ", id);
  r.reply((Msg("xianmeng_yes2") << sect_line(r.game, s)).s);
}

void on_jiaru(Request& r) {
  if (r.f.size() != 4) return r.reject("jiaru_xianmeng needs exactly one own field");
  if (sect_of(r.game, r.player)) return r.notice("你已经加入了仙盟");
  const auto id = parse_i64(r.f[1]);
  auto& sects = r.game.social().sects;
  // A field that is not a number ends up like an unknown id, with the same notice.
  auto it = id ? sects.find(*id) : sects.end();
  if (it == sects.end()) return r.notice("此仙盟不存在");
  if (it->second.members.size() >= rules::kSectCapacity) return r.notice("此仙盟人数已满");
  if (rejoin_wait(r)) return;
  join(r.game, it->second, r.player);
  r.reply("jiaru_xianmeng");
  r.reply((Msg("xianmeng_yes") << sect_line(r.game, it->second)).s);
}

void on_lmxq(Request& r) {
  SocialState::Sect* s = sect_of(r.game, r.player);
  if (!s) return r.notice("你还没有加入仙盟");
  const PlayerData* leader = r.game.find_player(s->leader);
  Msg m("lmxq_get");
  m << "仙盟:" + s->name << "盟主:" + (leader ? leader->name : std::string())
    << "成员:" + std::to_string(s->members.size()) + "/" + std::to_string(rules::kSectCapacity)
    << "我的贡献:" + std::to_string(r.data().social.contribution);
  // The leader first, then by contribution.
  std::vector<const Game::Player*> order(s->members.begin(), s->members.end());
  // Sorts a copy, so the members keep their own order, which settles ties when a leader leaves.
  // With the leader at 0 and others at 5 and 9, the result is leader, 9, 5.
  std::stable_sort(order.begin(), order.end(), [&](const Game::Player* a, const Game::Player* b) {
    const bool la = a->data.id == s->leader, lb = b->data.id == s->leader;
    if (la != lb) return la;
    return a->data.social.contribution > b->data.social.contribution;
  });
  for (const Game::Player* p : order) m << (Rec() << p->data.name << p->data.social.contribution).s;
  r.reply(std::move(m.s));
}

void on_tuichu(Request& r) {
  SocialState::Sect* s = sect_of(r.game, r.player);
  if (!s) return r.notice("你还没有加入仙盟");
  SocialState& st = r.game.social();
  Game::Player& p = r.player;
  // Removed first, so that the leaver is neither counted below, nor chosen as the next leader, nor
  // given the sect's data again by store_sect.
  std::erase(s->members, &p);
  SocialData& d = p.data.social;
  d.sect_id = 0;
  d.sect_name.clear();
  d.sect_leader = 0;
  d.sect_boss_level = 1;
  // Starts the wait that rejoin_wait checks, also for the last member of a dissolved sect. The
  // contribution is left untouched.
  d.sect_left_ms = r.game.clock().now_ms();
  r.game.mark_dirty(p, kDirtySocial);
  if (s->members.empty()) {
    LOG_INFO("sect ", s->id, " dissolved");
    // The name goes first: s points into sects and must not be used after the entry is erased.
    st.sect_by_name.erase(s->name);
    st.sects.erase(s->id);
  } else {
    if (s->leader == p.data.id) {
      // The member who gave most leads next; the earliest of them on a tie.
      const Game::Player* next = *std::max_element(
          s->members.begin(), s->members.end(), [](const Game::Player* a, const Game::Player* b) {
            return a->data.social.contribution < b->data.social.contribution;
          });
      s->leader = next->data.id;
    }
    store_sect(r.game, *s);
  }
  r.reply("tuichu_xm");
}

void on_get_xm_fb(Request& r) {
  SocialState::Sect* s = sect_of(r.game, r.player);
  if (!s) return r.notice("你还没有加入仙盟");
  SocialData& d = r.data().social;
  const std::int32_t today = social_day(r.game.clock().now_ms());
  // A count from another day reads as zero; the stored record is not changed here.
  const std::int32_t used = d.dungeon_day == today ? d.dungeon_used : 0;
  r.reply((Msg("get_xm_fb") << s->boss_level << std::max(0, rules::kDungeonAttempts - used)).s);
}

// A skill point of the sect shop: opens the good's skill (level 1, tier 1) or raises its tier.
void on_xm_jn_xuexi(Request& r) {
  if (r.f.size() != 4) return r.reject("xm_jn_xuexi needs exactly one own field");
  const auto k = parse_i32(r.f[1]);
  if (!k || *k < 0 || static_cast<std::size_t>(*k) >= rules::kSectShopSkills.size())
    return r.reject("sect shop good out of range or not a number");
  if (!sect_of(r.game, r.player)) return r.notice("你还没有加入仙盟");
  SocialData& d = r.data().social;
  if (d.contribution < rules::kSectShopPrice) return r.notice("贡献不足");
  const auto good = static_cast<std::size_t>(*k);
  const std::int32_t jid = rules::kSectShopSkills[good];
  auto& skills = r.data().skills;
  auto it =
      std::find_if(skills.begin(), skills.end(), [&](const OwnedSkill& s) { return s.jid == jid; });
  if (it != skills.end() && it->jieduan >= rules::kSectShopMaxTier[good])
    return r.notice("此技能已达最高阶");
  // Charged after the last refusal, so a refused purchase costs nothing.
  d.contribution -= rules::kSectShopPrice;
  r.game.mark_dirty(r.player, kDirtySocial | kDirtySkills);
  if (it == skills.end()) {
    const OwnedSkill s{jid, 1, 1, 0};
    skills.push_back(s);
    return r.reply(
        (Msg("jineng_add") << (Rec() << s.jid << s.level << s.jieduan << s.shiyong).s).s);
  }
  // The first purchase stores tier 1, the second makes it 2, and so on up to the good's
  // kSectShopMaxTier.
  ++it->jieduan;
  r.reply((Msg("jineng_add2") << jid).s);
}

}  // namespace

// The handlers are local to this file, so a new one is reachable only once it is added here.
void register_sect(Routes& r) {
  r.add("xm_jn_xuexi", on_xm_jn_xuexi);
  r.add("xianmeng_get", on_xianmeng_get);
  r.add("chuangjian_xianmeng", on_chuangjian);
  r.add("jiaru_xianmeng", on_jiaru);
  r.add("lmxq_get", on_lmxq);
  r.add("tuichu_xm", on_tuichu);
  r.add("get_xm_fb", on_get_xm_fb);
}

}  // namespace xxs

/*
 * Plays a game for a number of simulated days with a scripted player and reports what it owned and
 * when it first used each feature. simulate gives one Bot one Run to fill; each play_day logs in,
 * plays a session, logs out, stores a Day and moves the manual clock to the next login. The bot
 * acts by sending protocol messages to its own Game, but reads its state straight from the player
 * data. Account, clock and game carry over from day to day, so days must be played in order.
 * missed_targets and the printers then work from the finished Run alone.
 */
#include "sim/economy.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "game/clock.h"
#include "game/crafting.h"
#include "game/day.h"
#include "game/game.h"
#include "game/item_rules.h"
#include "game/rules.h"
#include "game/services.h"

namespace xxs::sim {

// The number is the minutes online a day, which play_session turns into the length of its session.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {{"idle", 5}, {"casual", 60}, {"active", 360}};
  return k;
}

// The reference points into the static table and stays valid; an unknown name throws instead of
// falling back to a default.
const Kind& kind_named(const std::string& name) {
  for (const Kind& k : kinds())
    if (k.name == name) return k;
  throw std::invalid_argument("no kind of player named '" + name + "' (idle, casual, active)");
}

// The number is the wid that held counts. The order of this table sets the order of Day::held and
// of the columns in both outputs, so values and headings stay matched when a row is added.
const std::vector<Currency>& currencies() {
  static const std::vector<Currency> c = {
      {0, "stones"},    {1, "black_iron"}, {9, "tianlingzhu"}, {10, "gouyu"},
      {11, "xuanbing"}, {4, "herb_4"},     {14, "jimiedan"},   {15, "lianqidan"},
  };
  return c;
}

// Each number is the latest day for the first use, and 0 sets no target. A name must equal the
// string given to used or progressed, or missed_targets reports the feature as never used.
const std::vector<Feature>& features() {
  // name, idle, casual, active
  static const std::vector<Feature> f = {
      {"cultivation", 1, 1, 1},
      {"quest", 1, 1, 1},
      {"bag", 1, 1, 1},
      {"equipment", 1, 1, 1},
      {"skills", 2, 1, 1},
      {"sign-in", 1, 1, 1},
      {"shop", 2, 1, 1},
      {"turntable", 1, 1, 1},
      {"secret realm", 1, 1, 1},
      {"heart demon", 1, 1, 1},
      {"arena", 1, 1, 1},
      {"chat", 1, 1, 1},
      {"mail", 1, 1, 1},
      {"sect", 1, 1, 1},
      {"companions", 1, 1, 1},
      {"harvest", 2, 2, 2},
      {"brew", 2, 2, 2},
      {"treasure worn", 3, 3, 3},
      {"boost", 3, 3, 3},
      {"devoured skin", 7, 7, 7},
      {"equipment tier 1+", 7, 7, 7},
      {"pool bonus on a drop", 7, 7, 7},
      {"reincarnation", 0, 0, 90},
  };
  return f;
}

std::vector<std::string> missed_targets(const Run& run) {
  std::vector<std::string> missed;
  const auto days = static_cast<std::int32_t>(run.days.size());
  for (const Feature& f : features()) {
    const std::int32_t target = f.day_for(run.kind.name);
    // Targets beyond the end of the run are not judged: a run of 3 days says nothing about a
    // target of day 7.
    if (target < 1 || target > days) continue;
    const auto it = run.first_day.find(f.name);
    if (it == run.first_day.end())
      missed.push_back(std::string(f.name) + " (never, target " + std::to_string(target) + ")");
    else if (it->second > target)
      missed.push_back(std::string(f.name) + " (day " + std::to_string(it->second) + ", target " +
                       std::to_string(target) + ")");
  }
  // Separate from the targets: a day on which progressed was not called once is reported as stuck.
  for (const Day& d : run.days)
    if (d.progress_actions == 0) missed.push_back("stuck on day " + std::to_string(d.day));
  return missed;
}

namespace {

// 2027-01-01 08:00 UTC+8: the first login of every bot.
constexpr std::int64_t kStartMs = 1'798'761'600'000;
constexpr std::int64_t kHourMs = 3'600'000;

// A little bot that speaks the protocol as the client does; its strategy is `play_session`.
class Bot {
 public:
  Bot(const Kind& kind, std::uint64_t seed, Run& run) : kind_(kind), run_(run) {
    GameOptions o;
    o.seed = seed;
    // Battles take consecutive seeds from here: seed 3 gives 23757, then 23758 and so on. The
    // counter lives in the lambda, so the same seed repeats the same sequence.
    std::uint64_t battle_seed = seed * 7919;
    o.make_seed = [battle_seed]() mutable { return battle_seed++; };
    game_ = std::make_unique<Game>(clock_, std::move(o));
  }

  void play_day(std::int32_t day, const DayHook& after_day) {
    day_ = day;
    today_ = Day{};
    today_.day = day;
    login();
    play_session();
    logout();
    // Read after the logout, so the stored level and holdings include the whole session.
    const PlayerData& d = me();
    today_.level = d.level;
    today_.realm = rules::realm_name(d.level);
    for (const Currency& c : currencies()) today_.held.push_back(held(c.wid));
    run_.days.push_back(today_);
    if (after_day) after_day(day, d);
    // The next login, a day after this one.
    clock_.set(kStartMs + std::int64_t{day} * 24 * kHourMs);
  }

 private:
  // --- the wire

  std::vector<std::string> send(const std::string& kw_and_fields) {
    std::vector<Outbound> out;
    // Password and id go at the end of each message, so login must have set them. "touxiang_xz|2"
    // is sent as "touxiang_xz|2|password|id"; a command written with a trailing bar carries one
    // empty field before them.
    game_->on_message(conn_, kw_and_fields + "|" + password_ + "|" + id_, out);
    return mine(out);
  }
  // Keeps the replies to this connection and drops the rest. The texts are moved out, so the
  // caller's vector is of no further use.
  std::vector<std::string> mine(std::vector<Outbound>& out) const {
    std::vector<std::string> texts;
    for (Outbound& o : out)
      if (o.to == conn_) texts.push_back(std::move(o.text));
    return texts;
  }
  // The keyword must be the whole text or be followed by a bar, so "dazao" matches "dazao|1" but
  // not "dazao_fb|1".
  static bool has(const std::vector<std::string>& replies, std::string_view kw) {
    for (const auto& t : replies)
      if (t == kw ||
          (t.size() > kw.size() && t.compare(0, kw.size(), kw) == 0 && t[kw.size()] == '|'))
        return true;
    return false;
  }
  // Field 0 is the keyword and empty fields are kept, so positions stay fixed. The last piece
  // passes an oversized length, which substr cuts to what is left.
  static std::vector<std::string> fields(const std::string& t) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
      const std::size_t bar = t.find('|', start);
      f.push_back(t.substr(start, bar - start));
      if (bar == std::string::npos) return f;
      start = bar + 1;
    }
  }
  // Waits out the battle being shown, as a player watching it does.
  void watch_battle() {
    while (const auto due = game_->next_due_ms()) {
      // Jumps straight to the next due moment. The max keeps the clock from going back when that
      // moment has already passed. The messages from tick are dropped because callers read the
      // outcome from me().
      clock_.set(std::max(clock_.now_ms(), *due));
      std::vector<Outbound> out;
      game_->tick(out);
    }
  }

  void login() {
    // Each login uses a new connection number with the same tapid_, so the bot returns to its
    // account.
    ++conn_;
    game_->on_connect(conn_);
    std::vector<Outbound> out;
    game_->on_message(conn_, "login|" + tapid_ + "|1.2", out);
    // at throws when there is no reply or it is too short, so a failed login ends the run here and
    // not in some later step.
    const auto f = fields(mine(out).at(0));
    password_ = f.at(1);
    id_ = f.at(4);
    send("lixian||");
    send("zhuxian||");
  }
  void logout() { game_->on_disconnect(conn_); }

  // --- what the bot sees of itself (the bag's counts, as the client keeps them)

  const PlayerData& me() const { return *game_->find_player(std::stoll(id_)); }
  // Adds up every stack of the wid. The default level of -1 counts all levels, while 0 counts only
  // stacks of level 0.
  std::int64_t held(std::int32_t wid, std::int32_t level = -1) const {
    std::int64_t n = 0;
    for (const ItemStack& s : me().items)
      if (s.wid == wid && (level < 0 || s.level == level)) n += s.count;
    return n;
  }
  // Picks the highest level among stacks that are not empty, or null when there is none. The
  // pointer leads into the live bag, so take what is needed from it before the next send.
  const ItemStack* stack(std::int32_t wid, std::int32_t min_level = 0) const {
    const ItemStack* best = nullptr;
    for (const ItemStack& s : me().items)
      if (s.wid == wid && s.count > 0 && s.level >= min_level && (!best || s.level > best->level))
        best = &s;
    return best;
  }
  // Only the first call for a feature has an effect, so first_day keeps the earliest day and the
  // feature is listed under one day only.
  void used(const char* feature) {
    if (run_.first_day.count(feature)) return;
    run_.first_day[feature] = day_;
    today_.first_used.emplace_back(feature);
  }
  // Counts towards the day's progress, which the stuck test looks at. Steps that call used alone,
  // such as cultivation, chat, arena and sect, do not keep a day from being stuck.
  void progressed(const char* feature = nullptr) {
    ++today_.progress_actions;
    if (feature) used(feature);
  }

  // --- the strategy: claim, sign in, fight what it can win, spend on what unlocks the next
  // feature, then cultivate for the rest of the session, doing the chores every few minutes.

  void play_session() {
    // Fixed before the first chores, so the time spent watching their battles comes out of the
    // session.
    const std::int64_t end = clock_.now_ms() + kind_.online_minutes * 60'000LL;
    chores(true);
    std::int64_t next_chores = clock_.now_ms() + 10 * 60'000;
    // A cycle starts only if it can finish in time. When the first chores have used up a short
    // session, no cycle runs and the closing chores still do.
    while (clock_.now_ms() + rules::kCycleMs <= end) {
      clock_.advance(rules::kCycleMs);
      if (has(send("xiulian|"), "xiulian")) used("cultivation");
      if (rules::at_cap(me()) && rules::is_tribulation_level(me().level)) tribulation();
      if (clock_.now_ms() >= next_chores) {
        chores(false);
        next_chores = clock_.now_ms() + 10 * 60'000;
      }
    }
    chores(false);
  }

  // Quests are claimed at both ends: first so that the rewards can be spent in this round, last to
  // collect what the round completed. Steps under first run once per login, the others on every
  // call.
  void chores(bool first) {
    if (first) {
      if (has(send("qiandao|"), "qiandao")) progressed("sign-in");
      mail();
      social_once();
      bag();
    }
    claim_quests();
    roots();
    secret_realm();
    heart_demon();
    if (first) arena();
    if (first) sect();
    if (first) companions();
    fields_and_alchemy();
    pool();
    shop();
    equipment();
    skills();
    treasure();
    skins();
    if (me().level >= rules::kRebirthLevel && has(send("liji_zhuansheng|"), "liji_zhuansheng"))
      progressed("reincarnation");
    claim_quests();
  }

  void mail() {
    const auto list = send("youjian_get|");
    for (const auto& t : list) {
      if (t.rfind("youjian_get", 0) != 0) continue;
      const auto f = fields(t);
      // Each field after the keyword describes one mail, with its id before the '^'; a field
      // without '^' is taken whole, and an empty one is skipped.
      for (std::size_t i = 1; i < f.size(); ++i) {
        const std::string id = f[i].substr(0, f[i].find('^'));
        if (!id.empty() && has(send("lingqu_youjian|" + id), "lingqu_youjian")) progressed("mail");
      }
    }
  }

  // The quest's one-off steps, and a chat line: what a new player does on the first day.
  void social_once() {
    // The flags on the player make these steps one-off, so later logins send nothing once they are
    // set.
    if (!(me().flags & kFlagRenamed)) send("change_name|道友" + id_);
    if (!(me().flags & kFlagChatted) && has(send("lt_send|道友们好"), "chat")) used("chat");
    if (!(me().flags & kFlagPortrait)) send("touxiang_xz|2");
  }

  // A look into the bag: one black iron sold, the first day.
  void bag() {
    // Sells once in the whole run: after the first success the feature is on record and this
    // returns.
    if (run_.first_day.count("bag")) return;
    if (const ItemStack* s = stack(rules::kIron))
      if (has(send("wupin_chushou|" + std::to_string(s->id) + "|1"), "wupin_jian")) used("bag");
  }

  void claim_quests() {
    // Claims until one is refused; the limit of 100 ends the loop even if the game keeps
    // accepting.
    for (int i = 0; i < 100 && has(send("renwu_lingqu|"), "renwu_lingqu"); ++i) progressed("quest");
  }

  void tribulation() {
    // Offers at most three pills and counts only those of level 0.
    const std::int64_t pills = std::min<std::int64_t>(held(rules::kTribulationPillWid, 0), 3);
    const auto r = send("dujie_send|" + std::to_string(pills));
    for (const auto& t : r)
      if (t.rfind("dujie_send|1", 0) == 0) progressed();
  }

  // Every point into the wood root: it adds to cultivation.
  void roots() {
    // The number of points is read once, so the loop ends even if the game refuses to spend them.
    for (std::int64_t left = rules::root_points_left(me()); left > 0; --left)
      send("linggen_send|1");
  }

  // Floors until the first loss: a floor won pays once, a loss ends the climb.
  void secret_realm() {
    for (int i = 0; i < 50; ++i) {
      const std::int32_t before = me().mijing_floor;
      const std::int64_t stones = held(rules::kStones);
      if (!has(send("mijing_chushi|-1|0"), "ss_a2")) return;
      watch_battle();
      // An unchanged floor after the battle is how a loss is recognised, which is why the floor is
      // noted before the request.
      if (me().mijing_floor == before) return;
      progressed("secret realm");
      // The bonus counts as seen only when the pool has a level and the stones rose during this
      // floor.
      if (me().services.pool_level > 0 && held(rules::kStones) > stones)
        used("pool bonus on a drop");
    }
  }

  void heart_demon() {
    // One win per level is enough: once xinmo_level has reached the level, nothing is sent until
    // the player rises. The same comparison after the battle tells a win from a loss.
    if (me().xinmo_level >= me().level) return;
    if (!has(send("xinmobat|"), "ss_a2")) return;
    watch_battle();
    if (me().xinmo_level >= me().level) progressed("heart demon");
  }

  void arena() {
    // Up to five battles a login. Taking part counts as use, whether won or lost.
    for (int i = 0; i < 5; ++i) {
      if (!has(send("pipei_battle|"), "ss_a2")) return;
      watch_battle();
      used("arena");
    }
  }

  void sect() {
    if (me().social.sect_id == 0) send("chuangjian_xianmeng|散修" + id_);
    for (int i = 0; i < 3; ++i) {
      if (!has(send("lmfb_bat|"), "ss_a2")) break;
      watch_battle();
      used("sect");
    }
  }

  void companions() {
    for (int i = 0; i < 3; ++i)
      for (const auto& t : send("jiaotan|0"))
        if (t.rfind("jiaotan|1", 0) == 0) progressed("companions");
  }

  // Four plots, one of each herb; ripe ones harvested and replanted; then every batch the herbs
  // allow of the qi pill (凝气丹) or, at a bottleneck without pills, the tribulation pill.
  void fields_and_alchemy() {
    // Works on a copy because a harvest may change the list of plots during the loop.
    for (const Plot& p : std::vector<Plot>(me().plots)) {
      // Ripe a full day after planting, so a plot planted 5 minutes into one session is ready 5
      // minutes into the next, not at the login.
      if (clock_.now_ms() - p.planted_ms < 24 * kHourMs) continue;
      if (has(send("shouhuo|" + std::to_string(p.id)), "shouhuo")) progressed("harvest");
    }
    for (std::int32_t seed = 0; seed < 4 && me().plots.size() < 4; ++seed) {
      // Seed n shows up in a plot as zid 4 + n, so this finds the herbs already growing and no
      // kind is planted twice.
      const bool planted = std::any_of(me().plots.begin(), me().plots.end(),
                                       [&](const Plot& p) { return p.zid == 4 + seed; });
      if (!planted) send("zt_send|" + std::to_string(seed));
    }
    // Fewer than three tribulation pills of level 0 selects recipe 2, whatever the player's level;
    // otherwise it is recipe 1.
    const std::int32_t recipe = held(rules::kTribulationPillWid, 0) < 3 ? 2 : 1;
    const std::int64_t need = recipe == 2 ? 2400 : 1200;
    // The scarcest of the four herbs sets the number of batches. With 5000, 3000, 2600 and 9000
    // held and 1200 needed of each, 2600 / 1200 gives 2.
    std::int64_t batches = held(4);
    for (std::int32_t wid = 5; wid <= 7; ++wid) batches = std::min(batches, held(wid));
    batches = std::min<std::int64_t>(batches / need, 1000);
    if (batches <= 0) return;
    const auto r = send("liandan_send|" + std::to_string(recipe) + "|" + std::to_string(batches));
    if (has(r, "liandan_send") || has(r, "get_liandan")) progressed("brew");
    // A qi pill running makes every cycle worth more.
    if (const ItemStack* s = stack(13); s && rules::pill_bonus(me(), clock_.now_ms()) == 0)
      send("shiyong|" + std::to_string(s->id) + "|1");
  }

  void pool() {
    // Cost and level are read again after each upgrade, so several levels can be bought in one
    // visit until the material runs out.
    while (held(services::kXuanbing) >= services::pool_cost(me().services.pool_level) &&
           me().services.pool_level < services::kMaxPoolLevel) {
      if (!has(send("shengji_lingchi|"), "get_lingchi")) return;
      progressed();
    }
  }

  // One turntable spin a session, and the day's 天灵珠 from the event shop while a treasure is
  // still to be made, keeping a reserve of stones for the rest.
  void shop() {
    send("get_zhekou|");
    if (held(rules::kStones) >= 4000 && has(send("liulian|"), "liulian")) progressed("turntable");
    // 100 is the amount treasure asks for before it makes one. The count is tested once, so a
    // visit may buy up to five times and pass it.
    if (me().treasures.empty() && held(9) < 100) {
      for (int i = 0; i < 5 && held(rules::kStones) >= 12000; ++i) {
        if (!has(send("hdsd_goumai|6"), "hdsd_goumai")) break;
        progressed("shop");
      }
    }
    // 200 covers the two skins that the skins step makes at 100 each.
    if (held(10) < 200 && me().skins.size() < 3) {
      for (int i = 0; i < 5 && held(rules::kStones) >= 12000; ++i) {
        if (!has(send("hdsd_goumai|5"), "hdsd_goumai")) break;
        progressed("shop");
      }
    }
  }

  // Forges the best blueprint the black iron allows and wears what beats the worn piece.
  void equipment() {
    for (int guard = 0; guard < 10; ++guard) {
      const ItemStack* best = nullptr;
      for (const ItemStack& s : me().items) {
        const bool blueprint = s.wid == 2 || s.wid == 3 || s.wid == 17;
        if (!blueprint || s.count <= 0 || s.level >= 17) continue;
        // A blueprint of level 5 needs 500 black iron in the bag to be considered, so the choice
        // is the best affordable one and not the best owned.
        if (held(rules::kIron) < std::int64_t{s.level} * 100) continue;
        if (!best || s.level > best->level) best = &s;
      }
      if (!best) break;
      // Copied before the send, which may change the bag that best points into.
      const std::int32_t tier = best->level;
      if (!has(send("wuqi_duanzao|" + std::to_string(best->id) + "|1"), "wuqi_add")) break;
      progressed("equipment");
      if (tier >= 1) used("equipment tier 1+");
    }
    for (const std::int32_t style : {kStyleStaff, kStyleSword, kStyleArmour}) {
      const bool weapon = style != kStyleArmour;
      const EquipmentPiece* worn = nullptr;
      const EquipmentPiece* best = nullptr;
      for (const EquipmentPiece& e : me().equipment) {
        // Staff and sword share one place: the worn weapon is looked up across both styles, and
        // then each style's best must beat it. A sword of the same level as the worn staff is left
        // off.
        if ((e.style != kStyleArmour) != weapon) continue;
        if (e.shiyong != 0) worn = &e;
        if (e.style == style && (!best || e.level > best->level)) best = &e;
      }
      if (best && (!worn || best->level > worn->level))
        send("chuan_xie|" + std::to_string(best->id));
    }
    // Pieces below the worn tier go back for stones.
    for (const EquipmentPiece& e : std::vector<EquipmentPiece>(me().equipment))
      if (e.shiyong == 0 && me().equipment.size() > 6) send("wuqi_chushou|" + std::to_string(e.id));
  }

  // Skill 0 up while the black iron lasts, keeping enough for the next blueprint.
  void skills() {
    for (int i = 0; i < 20; ++i) {
      const auto s = std::find_if(me().skills.begin(), me().skills.end(),
                                  [](const OwnedSkill& k) { return k.jid == 0; });
      if (s == me().skills.end()) return;
      // Skill level 3 needs 3 * 500 + 500 = 2000 black iron before the upgrade is sent.
      if (held(rules::kIron) < std::int64_t{s->level} * 500 + 500) return;
      if (!has(send("jineng_shengji|0"), "jineng_shengji")) return;
      progressed("skills");
    }
  }

  void treasure() {
    if (me().treasures.empty() && held(9) >= 100) send("dazao_fb||1");
    if (me().treasures.empty()) return;
    // Needs both the reply and the worn state to agree before it counts as progress.
    if (!craft::worn(me()) && has(send("chuandai_fabao|0"), "chuandai_fabao") && craft::worn(me()))
      progressed("treasure worn");
    if (!craft::worn(me())) return;
    send("get_fabao|");
    // A boost in the first slot while it is empty or gives nothing.
    if (services::boost_percent(me()) == 0 &&
        held(rules::kStones) >= services::kBoostRefreshStones + 2000 &&
        has(send("zengyi_sx|0|0"), "zengyi_sx"))
      progressed("boost");
    // Treasure levels from fragments and refining pills.
    const std::int32_t level = craft::worn(me())->level;
    // A treasure of level 3 needs 150 of wid 16 and 3 of wid 15.
    if (held(16) >= 50 * level && held(15) >= level && has(send("fabao_shengji|"), "fabao_shengji"))
      progressed();
  }

  // Two skins: the second is devoured by the first.
  void skins() {
    while (me().skins.size() < 2 && held(10) >= 100) {
      if (!has(send("dazao||1"), "pifu_add")) break;
      progressed();
    }
    const auto& s = me().skins;
    if (s.size() < 2) return;
    // The first skin is kept unless another is worn, so the worn one is never the victim.
    const Skin* keep = &s[0];
    for (const Skin& k : s)
      if (k.shiyong != 0) keep = &k;
    for (const Skin& victim : s) {
      if (&victim == keep || victim.shiyong != 0) continue;
      if (has(send("tunshi|" + std::to_string(keep->id) + "|" + std::to_string(victim.id)),
              "tunshi"))
        progressed("devoured skin");
      // One victim per call. The loop must stop here anyway, since the send may have changed the
      // list that s and keep refer to.
      break;
    }
  }

  // Both are references: the kind and the run given to the constructor must outlive the bot.
  const Kind& kind_;
  Run& run_;
  ManualClock clock_{kStartMs};
  std::unique_ptr<Game> game_;
  ConnId conn_ = 0;
  std::string tapid_ = "10000001";
  std::string password_, id_;
  std::int32_t day_ = 0;
  Day today_;
};

}  // namespace

// The bot writes into run while it plays. A count of days below 1 returns a run with the kind set
// and no days.
Run simulate(const Kind& kind, std::int32_t days, std::uint64_t seed, const DayHook& after_day) {
  Run run;
  run.kind = kind;
  Bot bot(kind, seed, run);
  for (std::int32_t d = 1; d <= days; ++d) bot.play_day(d, after_day);
  return run;
}

void print_table(const Run& run, std::ostream& out) {
  out << "== " << run.kind.name << " (" << run.kind.online_minutes << " min online a day)\n";
  // left stays in force for the rows below, while setw applies only to the next value and has to
  // be repeated.
  out << std::left << std::setw(4) << "day" << std::setw(6) << "level" << std::setw(10) << "realm";
  for (const Currency& c : currencies()) out << std::setw(12) << c.name;
  out << "first used\n";
  for (const Day& d : run.days) {
    // setw counts bytes and not screen columns, hence the wider realm field. Four characters of 3
    // bytes and two columns take 12 bytes; padded to 14, they fill the 10 columns of the heading.
    out << std::setw(4) << d.day << std::setw(6) << d.level << std::setw(10 + 4) << d.realm;
    for (const std::int64_t v : d.held) out << std::setw(12) << v;
    for (std::size_t i = 0; i < d.first_used.size(); ++i) out << (i ? ", " : "") << d.first_used[i];
    out << "\n";
  }
}

// Kept apart from the rows so that several runs can follow one header; the kind column tells them
// apart.
void write_csv_header(std::ostream& out) {
  out << "kind,day,level,realm";
  for (const Currency& c : currencies()) out << "," << c.name;
  out << ",first_used\n";
}

void write_csv(const Run& run, std::ostream& out) {
  for (const Day& d : run.days) {
    out << run.kind.name << "," << d.day << "," << d.level << "," << d.realm;
    for (const std::int64_t v : d.held) out << "," << v;
    out << ",";
    // Joined with semicolons to stay in one CSV column. Nothing is quoted, so feature names must
    // not contain a comma.
    for (std::size_t i = 0; i < d.first_used.size(); ++i) out << (i ? ";" : "") << d.first_used[i];
    out << "\n";
  }
}

}  // namespace xxs::sim

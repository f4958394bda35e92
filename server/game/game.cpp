/*
 * Ties connections to players, passes requests to the feature handlers, gathers changed players
 * for saving and sends battles at their own pace. A message first pays from the connection's
 * allowance, then either logs in or must match the session's credential and player id before its
 * route is looked up. Handlers mark the players they change, and take_dirty hands the marked ones
 * out in numbered batches. A battle is fought to its end at once; its messages wait in per-player
 * queues that tick empties, and a cast meanwhile fights it again from the same seed.
 */
#include "game/game.h"

#include "game/admin.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_set>

#include "game/battle.h"
#include "game/inventory.h"
#include "game/routes.h"
#include "game/rules.h"
#include "game/session.h"
#include "game/social.h"
#include "util/account_key.h"
#include "util/log.h"
#include "util/random.h"
#include "util/text.h"

namespace xxs {

namespace {

// Request keywords of the protocol that this server does not handle yet: they
// are answered with a notice so that the player sees why nothing happened.
const std::unordered_set<std::string_view>& pending_keywords() {
  // clang-format off
  static const std::unordered_set<std::string_view> k = {
      "hdsd_goumai",
      "get_zhekou",
      "shuaxin_zhekou",
      "liulian",
      "wuqi_xianqing",
      "suoding_send",
      "xilian",
      "chuan_xie",
      "dazao_zhuansheng",
      "jineng_shiyong",
      "jineng_shengji",
      "get_tian",
      "zt_send",
      "shouhuo",
      "liandan_send",
      "get_liandan",
      "get_fabao",
      "fabao_xq",
      "fabao_cn",
      "chuandai_fabao",
      "pifu_dianji",
      "pifu_chuanxie",
      "pifu_cname",
      "tunshi",
      "get_tunshi",
      "dele_tunshi",
      "shiyong",
      "wupin_chushou",
      "wuqi_chushou",
      "wuqi_duanzao",
      "dazao",
      "dazao_fb",
      "fabao_shengji",
      "fabao_fenjie",
      "shengji_sx",
      "shuaxin_pf",
      "xingxiang_sx",
      "fenjie_pifu",
      "xuexi_jineng",
      "chongzhi_jineng",
      "xianmeng_get",
      "chuangjian_xianmeng",
      "jiaru_xianmeng",
      "lmxq_get",
      "tuichu_xm",
      "get_xm_fb",
      "xm_jn_xuexi",
      "daolv_get",
      "daolv_xq",
      "jiaotan",
      "songli",
      "duxiu",
      "paiyoujienan",
      "shuangxiu",
      "paihang",
      "youjian_get",
      "lingqu_youjian",
  };
  // clang-format on
  return k;
}

constexpr std::string_view kNotOpen = "此功能尚未开放";

}  // namespace

// Takes over the loaded players. players_ owns them by id, while by_tapid_ and by_name_ hold plain
// pointers into it, so a player's name or key must not change without its index entry.
Game::Game(const Clock& clock, GameOptions options, std::vector<PlayerData> players)
    : clock_(clock),
      options_(std::move(options)),
      routes_(std::make_unique<Routes>()),
      limits_({rules::kLoginBurst, rules::kLoginsPerSecond},
              {rules::kNewAccountBurst, rules::kNewAccountsPerSecond}),
      social_(std::make_unique<SocialState>()) {
  register_domains(*routes_);
  if (!options_.make_credential) options_.make_credential = new_session_credential;
  // by_tapid_ is keyed by what this function returns, not by the raw identifier. Loaded players
  // are therefore found again only under the function that made their stored keys; the default
  // draws a new random one for each Game.
  if (!options_.account_key)
    options_.account_key = [key = AccountKey::random()](std::string_view id) { return key.of(id); };
  std::uint64_t seed = 0;
  if (options_.seed) {
    seed = *options_.seed;
  } else {
    unsigned char b[8];
    secure_random_bytes(b, sizeof b);
    // Packs the eight bytes with the first one on top: 01 02 ... 08 becomes 0x0102030405060708.
    for (const unsigned char x : b) seed = (seed << 8) | x;
  }
  rng_.seed(seed);
  for (auto& d : players) {
    auto p = std::make_unique<Player>();
    p->data = std::move(d);
    p->id_text = std::to_string(p->data.id);
    // Keeps new ids above the loaded ones: with players 3 and 7 loaded, the next id is at least 8.
    next_player_id_ = std::max(next_player_id_, p->data.id + 1);
    // The pointer outlives the move into players_ below, which hands over ownership and leaves the
    // Player where it is.
    by_tapid_[p->data.tapid] = p.get();
    by_name_[p->data.name] = p.get();
    const std::int64_t id = p->data.id;
    players_[id] = std::move(p);
  }
  // Comes last, so that it is given a game whose players and indexes are complete.
  social_init(*this);
}

Game::~Game() = default;

// A new connection has no player; until handle_login gives it one, on_message rejects everything
// but logins.
void Game::on_connect(ConnId conn, std::string address) {
  auto c = std::make_unique<Conn>();
  c->id = conn;
  c->address = std::move(address);
  conns_[conn] = std::move(c);
}

void Game::on_disconnect(ConnId conn) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  // The session must end while the connection is still in conns_, because end_session may look
  // this very id up there.
  end_session(*it->second);
  conns_.erase(it);
}

// Stamps the last-seen time of players with a session and queues them for saving. The sessions
// stay open and nothing is written here, so the caller has to take the dirty players afterwards.
void Game::on_shutdown() {
  const std::int64_t now = clock_.now_ms();
  for (const ConnId cid : session_conns_) {
    Player* p = conns_.at(cid)->player;
    p->data.last_seen_ms = now;
    mark_dirty(*p, kDirtyCore);
  }
}

// Detaches the player and leaves the connection open. A connection without a player returns at
// once, so a second call does no harm.
void Game::end_session(Conn& c) {
  if (c.player == nullptr) return;
  Player& p = *c.player;
  p.conn = 0;
  p.data.last_seen_ms = clock_.now_ms();
  mark_dirty(p, kDirtyCore);
  // Swap-remove from the session list.
  const std::size_t i = c.session_index;
  const ConnId last = session_conns_.back();
  session_conns_[i] = last;
  // With sessions [5, 8, 9], ending 5 moves 9 into slot 0 and sets its index to 0, leaving [9, 8].
  // Ending the last entry just writes it over itself before the pop.
  conns_.at(last)->session_index = i;
  session_conns_.pop_back();
  // A battle still being sent has nobody to watch it.
  p.battle_out.clear();
  // The cached due time may have come from the queue just cleared. The player stays in sending_
  // with its flag set until the next tick drops it, so a battle started before then does not list
  // it twice.
  due_known_ = false;
  // Gives up this player's share only; in a shared battle the other watchers still hold theirs.
  p.battle.reset();
  c.player = nullptr;
  c.credential.clear();
  c.offline_ms = -1;
}

namespace {
// A keyword as the log may show it: never with the session's credential in it, whatever a
// peer puts in the keyword's place.
std::string shown_keyword(std::string_view credential, std::string_view keyword) {
  // The empty check is needed because an empty string is found in every keyword, which would hide
  // them all.
  if (!credential.empty() && keyword.find(credential) != std::string_view::npos) return "***";
  return log_safe(keyword, 40);
}
}  // namespace

// Counts and logs only; the client gets no answer.
void Game::reject(Conn& c, std::string_view keyword, std::string_view reason) {
  ++c.rejected;
  // The first few in full, then one line per hundred, so a flood cannot fill the log.
  if (c.rejected <= 10 || c.rejected % 100 == 0) {
    LOG_WARN("conn ", c.id, ": ignored request '", shown_keyword(c.credential, keyword),
             "': ", reason, " (", c.rejected, " ignored on this connection)");
  }
}

// Marks a change that a reply may have to wait for, by noting the batch that will carry it. Use
// mark_progress alone where a reply need not wait for the commit.
void Game::mark_dirty(Player& p, unsigned parts) {
  ++changes_;
  // The number the next non-empty take will get. After 4 batches a change belongs to batch 5, and
  // further changes before that take find 5 already set and do not list the player again.
  const std::uint64_t next = batches_taken_ + 1;
  if (p.change_batch != next) {
    p.change_batch = next;
    changed_.push_back(&p);
  }
  mark_progress(p, parts);
}

// Queues the player for saving without touching change_batch. Parts add up until the next take, so
// two marks with different parts give one save that holds both.
void Game::mark_progress(Player& p, unsigned parts) {
  social_player_changed(*this, p);
  p.dirty |= parts;
  if (!p.queued) {
    p.queued = true;
    dirty_.push_back(&p);
  }
}

// Empties the changed players alone or the whole dirty list. Either way a player is saved with all
// parts marked so far, progress included, so a changes-only take leaves nothing of that player
// behind.
std::vector<PlayerSave> Game::take_dirty(bool changes_only) {
  std::vector<PlayerSave> out;
  std::vector<Player*>& list = changes_only ? changed_ : dirty_;
  out.reserve(list.size());
  for (Player* p : list) {
    if (!p->queued) continue;  // listed twice, or taken with the changes alone meanwhile
    // The snapshot needs the mask, so it is taken before the mask is cleared.
    out.push_back({snapshot_of(p->data, p->dirty), p->dirty});
    p->dirty = 0;
    p->queued = false;
  }
  list.clear();
  // The changed players were covered as well, since mark_dirty also puts them on the dirty list
  // through mark_progress.
  if (!changes_only) changed_.clear();
  // An empty take gets no number, so the count stays in step with the numbers mark_dirty gives
  // out.
  if (!out.empty()) ++batches_taken_;
  return out;
}

// The batch holding the latest change of the connection's player, or 0 without a session. Progress
// alone does not move it.
std::uint64_t Game::change_batch(ConnId conn) const {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second->player == nullptr) return 0;
  return it->second->player->change_batch;
}

std::optional<Game::SessionView> Game::session(ConnId conn) const {
  auto it = conns_.find(conn);
  if (it == conns_.end() || it->second->player == nullptr) return std::nullopt;
  return SessionView{it->second->credential, it->second->player->data.id};
}

bool Game::has_session(ConnId conn) const {
  auto it = conns_.find(conn);
  return it != conns_.end() && it->second->player != nullptr;
}

const PlayerData* Game::find_player(std::int64_t id) const {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : &it->second->data;
}

Game::Player* Game::find_by_name(std::string_view name) {
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : it->second;
}

std::int32_t Game::roll(std::int32_t lo, std::int32_t hi) {
  // Both ends are included. A range of one value or an inverted one gives lo without drawing from
  // the generator, so roll(1, 1) leaves the later rolls as they were.
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng_);
}

// Also finds players who are offline; conn is 0 for those.
Game::Player* Game::find_live_player(std::int64_t id) {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : it->second.get();
}

// The old entry has to go while p still carries the old name. Checking that the new name is free
// and marking the player for saving are left to the caller: a name in use would have its index
// entry taken over.
void Game::set_name(Player& p, std::string name) {
  by_name_.erase(p.data.name);
  p.data.name = std::move(name);
  by_name_[p.data.name] = &p;
}

// The raw identifier goes through account_key first, as the index knows only the derived keys.
const PlayerData* Game::find_player_by_tapid(std::string_view tapid) const {
  auto it = by_tapid_.find(options_.account_key(tapid));
  return it == by_tapid_.end() ? nullptr : &it->second->data;
}

// The key is the derived one from account_key, as handle_login passes it, never the raw
// identifier.
Game::Player& Game::create_player(std::string key) {
  const std::int64_t id = next_player_id_++;
  auto p = std::make_unique<Player>();
  p->data = rules::new_player(id, std::move(key), clock_.now_ms());
  // A generated name is reserved for renames, so it can only clash with an account made by
  // an older rule set; keep it unique all the same.
  for (int k = 2; by_name_.count(p->data.name) != 0; ++k)
    p->data.name = rules::generated_name(id) + "_" + std::to_string(k);
  // on_message compares this text with the id field of each request, so it must be set before the
  // player can hold a session.
  p->id_text = std::to_string(id);
  Player& ref = *p;
  by_tapid_[ref.data.tapid] = &ref;
  by_name_[ref.data.name] = &ref;
  players_[id] = std::move(p);
  // Nothing of a new player is stored yet, so its first save carries every part.
  mark_dirty(ref, kDirtyAll);
  return ref;
}

void Game::on_message(ConnId conn, std::string_view text, std::vector<Outbound>& out) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  Conn& c = *it->second;
  const Fields f = split(text, '|');
  const std::string_view keyword = f[0];
  const std::int64_t now = clock_.now_ms();

  const double burst = options_.fast ? rules::kFastRequestBurst : rules::kRequestBurst;
  const double rate = options_.fast ? rules::kFastRequestsPerSecond : rules::kRequestsPerSecond;
  // The allowance is filled per millisecond, hence the division: 20 requests a second would be
  // 0.02. It is charged before anything else is looked at, so logins and malformed requests use it
  // up too.
  if (!c.requests.take(now, rate / 1000.0, burst)) {
    // Dropped messages get no reply, and the log shows drops 1, 2, 3, 1000, 2000 and so on.
    ++c.flooded;
    if (c.flooded <= 3 || c.flooded % 1000 == 0)
      LOG_WARN("conn ", c.id, ": too many requests, dropped ", c.flooded, " so far");
    return;
  }

  // Logins come before the session checks because they are what creates a session.
  if (keyword == "login" || keyword == "login2") {
    handle_login(c, f, keyword == "login2", out);
    return;
  }

  // Every other request: keyword, at least one own field, credential, player id.
  if (c.player == nullptr) return reject(c, keyword, "no session on this connection");
  // "shouhuo|7|credential|12" is the shortest form, with four fields. The check must precede the
  // indexing from the end below: with a single field, f.size() - 2 would wrap around.
  if (f.size() < 4) return reject(c, keyword, "too few fields");
  // The comparison's time does not show how much of the credential matched. The id is compared as
  // text, so "012" does not pass for 12.
  if (!constant_time_equal(f[f.size() - 2], c.credential) || f[f.size() - 1] != c.player->id_text) {
    return reject(c, keyword, "credential or player id does not match the session");
  }
  Player& p = *c.player;
  LOG_DEBUG("conn ", c.id, " player ", p.data.id, ": ", shown_keyword(c.credential, keyword));

  // Routes are asked first, so the "not open" notice goes only to keywords that have no handler.
  if (const RequestHandler h = routes_->find(keyword)) {
    Request r{*this, c, p, f, out};
    h(r);
    return;
  }
  if (pending_keywords().count(keyword) != 0) {
    LOG_INFO("player ", p.data.id, ": request '", keyword, "' is not handled yet");
    out.push_back({c.id, xinxi(kNotOpen)});
    return;
  }
  reject(c, keyword, "unknown keyword");
}

// Unsent messages are what counts: the outcome is settled from the start, but the player is busy
// until the queue is empty.
bool Game::battle_in_progress(const Player& p) const {
  return !p.battle_out.empty();
}

// A battle while its messages are being sent: what it takes to fight the rest of it again.
struct Game::LiveBattle {
  battle::Setup setup;  // with the casts taken so far
  // Fighting again from this seed repeats the same random draws, so the part before a new cast
  // comes out as it was sent.
  std::uint64_t seed = 0;
  bool victory = false;                     // the outcome the feature paid
  std::optional<std::string> line1, line2;  // the feature's result lines, else the battle's
  bool spaced = true;  // extras go one step apart after "ss_js", else together with it
  // The whole battle stays here, sent messages included, because cast_skill counts positions from
  // its start.
  std::vector<battle::TimedMessage> messages;  // as sent, result lines written
  std::vector<battle::Turn> turns;
  struct Watcher {
    Player* player = nullptr;
    std::size_t fighter = 0;          // on side 0
    std::vector<std::string> extras;  // this watcher's messages after the battle's own
  };
  std::vector<Watcher> watchers;
};

namespace {
// A result line as a field may carry it.
std::string field_safe(std::string_view text) {
  // Drops the protocol's separators instead of escaping them: "a|b;c" becomes "abc", so a line
  // cannot add fields to the message that carries it.
  std::string out;
  for (const char ch : text)
    if (ch != '|' && ch != ';' && ch != '[' && ch != ']' && ch != '^') out.push_back(ch);
  return out;
}

// Writes the feature's result lines into the closing "ss_js".
void write_lines(std::vector<battle::TimedMessage>& messages,
                 const std::optional<std::string>& line1, const std::optional<std::string>& line2) {
  // Changes only a closing four-field "ss_js"; an unset line keeps the battle's own text, and a
  // battle that ends otherwise is left alone.
  if (messages.empty() || (!line1 && !line2)) return;
  battle::TimedMessage& js = messages.back();
  // The fields point into js.text, so the new text is built in full before it replaces the old.
  const std::vector<std::string_view> f = split(js.text, '|');
  if (f.size() == 4 && f[0] == "ss_js")
    js.text = (Msg("ss_js") << f[1] << (line1 ? field_safe(*line1) : std::string(f[2]))
                            << (line2 ? field_safe(*line2) : std::string(f[3])))
                  .s;
}

// Field i of the closing "ss_js", or "".
std::string result_line(const battle::Result& r, std::size_t i) {
  if (r.messages.empty()) return {};
  const auto f = split(r.messages.back().text, '|');
  return f.size() > i ? std::string(f[i]) : std::string();
}
}  // namespace

// Queues the messages from index `from` on, and then the extras, for each watcher. `base` is the
// clock time of the battle's moment 0: with base 50000, a message at 600 is due at 50600. Given
// `out`, messages at moment 0 leave at once; with nullptr everything waits for tick.
void Game::queue_battle(LiveBattle& b, std::size_t from, std::int64_t base,
                        std::vector<Outbound>* out) {
  const std::int64_t end_ms = b.messages.empty() ? 0 : b.messages.back().at_ms;
  for (LiveBattle::Watcher& w : b.watchers) {
    Player& p = *w.player;
    auto put = [&](std::int64_t at_ms, std::string text) {
      if (out != nullptr && at_ms <= 0)
        out->push_back({p.conn, std::move(text)});
      else
        p.battle_out.push_back({base + at_ms, std::move(text)});
      due_known_ = false;
    };
    for (std::size_t k = from; k < b.messages.size(); ++k)
      put(b.messages[k].at_ms, b.messages[k].text);
    // Extras follow the last message. After an end at 9000, two spaced extras are due one and two
    // steps later; unspaced ones are both due at 9000, behind the result.
    std::int64_t at = end_ms;
    for (const std::string& text : w.extras) put(b.spaced ? at += battle::kStepMs : at, text);
    // The flag keeps a player in sending_ once, even when a cast queues the battle anew.
    if (!p.battle_out.empty() && !p.sending) {
      p.sending = true;
      sending_.push_back(&p);
    }
  }
}

// Fights the whole battle now and lets the messages out over time. When the player is offline or
// still watching a battle it returns false before a seed is drawn, so on_end has not run and
// nothing was paid.
bool Game::start_battle(Player& p, const battle::Setup& setup, std::vector<Outbound>& out,
                        std::uint64_t* seed_out, const OnBattleEnd& on_end) {
  if (p.conn == 0 || battle_in_progress(p)) return false;
  const std::uint64_t seed = options_.make_seed ? options_.make_seed() : rng_();
  if (seed_out != nullptr) *seed_out = seed;
  battle::Result r = battle::fight(setup, seed);
  BattleEnd e;
  // Runs before anything is queued, because its lines go into the closing message and its extra
  // messages behind it.
  if (on_end) on_end(r, e);
  LOG_INFO("player ", p.data.id, ": battle ", log_safe(setup.kind, 20), " seed ", seed, ", ",
           r.rounds, " rounds, ", r.actions, " actions, ", r.victory ? "won" : "lost", ", ",
           r.messages.empty() ? 0 : r.messages.back().at_ms, " ms");
  auto b = std::make_shared<LiveBattle>();
  b->setup = setup;
  b->seed = seed;
  b->victory = r.victory;
  if (!e.line1.empty()) b->line1 = std::move(e.line1);
  if (!e.line2.empty()) b->line2 = std::move(e.line2);
  write_lines(r.messages, b->line1, b->line2);
  b->messages = std::move(r.messages);
  b->turns = std::move(r.turns);
  b->watchers.push_back({&p, 0, std::move(e.after)});
  const std::int64_t now = clock_.now_ms();
  // Must come before the queueing. After a clock step back, the next tick would otherwise shift
  // these messages too, although they are already on the new time.
  follow_clock(now);
  queue_battle(*b, 0, now, &out);
  // With nothing left to send there is no turn to cast in, so the battle is not kept.
  if (!p.battle_out.empty()) p.battle = std::move(b);
  return true;
}

// All or nothing: one watcher who is offline or busy stops the battle before it is fought. The
// watchers' order must be that of the fighters on side 0, since watcher i is taken for fighter i.
bool Game::start_shared_battle(const std::vector<Player*>& watchers, const battle::Setup& setup,
                               std::vector<Outbound>& out, const BattleSettle& settle) {
  if (watchers.empty()) return false;
  for (const Player* p : watchers)
    if (p->conn == 0 || battle_in_progress(*p)) return false;
  const std::uint64_t seed = options_.make_seed ? options_.make_seed() : rng_();
  battle::Result r = battle::fight(setup, seed);
  LOG_INFO("player ", watchers.front()->data.id, ": shared battle ", log_safe(setup.kind, 20),
           " seed ", seed, ", ", watchers.size(), " watching, ", r.rounds, " rounds, ", r.actions,
           " actions, ", r.victory ? "won" : "lost");
  auto b = std::make_shared<LiveBattle>();
  b->setup = setup;
  b->seed = seed;
  b->victory = r.victory;
  b->spaced = false;
  std::vector<Outbound> with_result;
  if (settle && !r.messages.empty()) {
    // "ss_js" is the last message: its two lines are the settlement's to write. A line left
    // as it was stays the battle's own, should the rest be fought again.
    const std::string own1 = result_line(r, 2);
    const std::string own2 = result_line(r, 3);
    std::string line1 = own1;
    std::string line2 = own2;
    settle(r, line1, line2, with_result);
    if (line1 != own1) b->line1 = std::move(line1);
    if (line2 != own2) b->line2 = std::move(line2);
  }
  write_lines(r.messages, b->line1, b->line2);
  b->messages = std::move(r.messages);
  b->turns = std::move(r.turns);
  for (std::size_t i = 0; i < watchers.size(); ++i) {
    LiveBattle::Watcher w{watchers[i], i, {}};
    // The settlement's messages are sorted out by connection and held back until after the result;
    // one addressed to anyone but a watcher is not sent.
    for (Outbound& o : with_result)
      if (o.to == watchers[i]->conn) w.extras.push_back(std::move(o.text));
    b->watchers.push_back(std::move(w));
  }
  const std::int64_t now = clock_.now_ms();
  follow_clock(now);
  queue_battle(*b, 0, now, &out);
  // The watchers share one LiveBattle, so a cast by one of them changes the rest of the battle for
  // all.
  for (Player* p : watchers)
    if (!p->battle_out.empty()) p->battle = b;
  return true;
}

namespace {
constexpr std::string_view kCastNoBattle = "当前不在战斗中";
constexpr std::string_view kCastNotOnBar = "此技能不在技能栏中";
constexpr std::string_view kCastNotCastable = "此技能无法主动施放";
constexpr std::string_view kCastCooling = "技能冷却中";
constexpr std::string_view kCastNoRage = "怒气不足";
constexpr std::string_view kCastUseless = "无人需要治疗";
constexpr std::string_view kCastDecided = "胜负已分";
}  // namespace

// Puts a skill into a battle being sent by fighting it again from the same seed with the cast
// added. The new course is taken only if the winner and the messages already sent stay the same.
// Returns an empty text on success, else the reason for the player; a refusal leaves the queues as
// they were.
std::string_view Game::cast_skill(Player& p, std::int32_t jid) {
  if (!p.battle || p.battle_out.empty()) return kCastNoBattle;
  LiveBattle& b = *p.battle;
  // Watchers who logged out or whose battle ended no longer take its messages.
  std::erase_if(b.watchers, [&](const LiveBattle::Watcher& w) {
    return w.player->battle.get() != &b || w.player->battle_out.empty();
  });
  const auto me = std::find_if(b.watchers.begin(), b.watchers.end(),
                               [&](const LiveBattle::Watcher& w) { return w.player == &p; });
  if (me == b.watchers.end()) return kCastNoBattle;
  const std::size_t fighter = me->fighter;
  const std::vector<battle::Skill>& bar = b.setup.sides[0].at(fighter).bar;
  // Only the first kBarSlots skills of the bar can be cast.
  const std::size_t slots = std::min(bar.size(), battle::kBarSlots);
  if (std::none_of(bar.begin(), bar.begin() + static_cast<std::ptrdiff_t>(slots),
                   [&](const battle::Skill& s) { return s.jid == jid; }))
    return kCastNotOnBar;

  // Messages no longer queued have left; the cast takes the fighter's first turn after them.
  auto sent_of = [&](const LiveBattle::Watcher& w) {
    // What is no longer queued has been sent: 40 messages and 2 extras with 30 still waiting make
    // 12 sent.
    return b.messages.size() + w.extras.size() - w.player->battle_out.size();
  };
  const std::size_t mine_sent = sent_of(*me);
  std::size_t sent = mine_sent;
  // The watcher who is furthest along decides, as a message anyone has received can no longer
  // change.
  for (const LiveBattle::Watcher& w : b.watchers) sent = std::max(sent, sent_of(w));
  const auto turn = std::find_if(b.turns.begin(), b.turns.end(), [&](const battle::Turn& t) {
    // With 12 messages sent and this fighter's turns starting at messages 9 and 14, the cast goes
    // to the one at 14.
    return t.side == 0 && t.fighter == fighter && t.message >= sent;
  });
  if (turn == b.turns.end()) return kCastDecided;
  const int turn_number = turn->turn;  // b.turns is replaced below

  battle::Setup setup = b.setup;
  // A second cast for the same turn replaces the first, so a player can change the choice until
  // the turn is sent.
  std::erase_if(setup.casts, [&](const battle::Cast& c) {
    return c.side == 0 && c.fighter == fighter && c.turn == turn_number;
  });
  setup.casts.push_back({0, fighter, turn_number, jid});
  battle::Result r = battle::fight(setup, b.seed);
  // The cast was added last, so its outcome is read from the end of the list.
  switch (r.casts.back()) {
    case battle::CastOutcome::kCast:
      break;
    case battle::CastOutcome::kNotOnBar:
      return kCastNotOnBar;
    case battle::CastOutcome::kNotCastable:
      return kCastNotCastable;
    case battle::CastOutcome::kCooling:
      return kCastCooling;
    case battle::CastOutcome::kNoRage:
      return kCastNoRage;
    case battle::CastOutcome::kUseless:
      return kCastUseless;
    case battle::CastOutcome::kNotReached:
      return kCastDecided;
  }
  // The outcome was paid when the battle was fought: a cast may change how, not who, wins.
  if (r.victory != b.victory) return kCastDecided;
  // The new fight closes with its own result text, so the feature's lines, which tell what was
  // paid, are written in again.
  write_lines(r.messages, b.line1, b.line2);
  for (std::size_t k = 0; k < sent; ++k)
    if (k >= r.messages.size() || r.messages[k].text != b.messages[k].text) {
      LOG_ERROR("player ", p.data.id, ": a cast would change a battle message already sent");
      return kCastDecided;
    }

  const std::int64_t now = clock_.now_ms();
  follow_clock(now);
  // The queue is due on the battle's own timeline; a remainder that would now be late starts
  // now instead, so that it does not arrive in a burst.
  std::int64_t base = p.battle_out.front().at_ms - b.messages[mine_sent].at_ms;
  // If the next message was due at 50600 and stood at 600, base is 50000. When the new next
  // message stands at 400 and it is already 51000, base becomes 50600 and the message is due right
  // now.
  base = std::max(base, now - r.messages[sent].at_ms);
  b.setup = std::move(setup);
  b.messages = std::move(r.messages);
  b.turns = std::move(r.turns);
  // Drops the extras along with the old messages; queue_battle adds them again behind the new
  // ending.
  for (LiveBattle::Watcher& w : b.watchers) w.player->battle_out.clear();
  due_known_ = false;
  queue_battle(b, sent, base, nullptr);
  LOG_INFO("player ", p.data.id, ": casts skill ", jid, " at turn ", turn_number, " of battle ",
           log_safe(b.setup.kind, 20), " seed ", b.seed);
  return {};
}

// A wall clock stepped back would hold the battles being sent for as long: their times move
// back with it.
void Game::follow_clock(std::int64_t now) {
  // A clock going from 10000 back to 7000 moves a message due at 10600 to 7600, still 600 ms away.
  // Steps forward change nothing; the messages passed over are simply due.
  if (now < battle_clock_ms_) due_known_ = false;
  if (now < battle_clock_ms_)
    for (Player* p : sending_)
      for (Player::Due& d : p->battle_out) d.at_ms -= battle_clock_ms_ - now;
  battle_clock_ms_ = now;
}

void Game::tick(std::vector<Outbound>& out) {
  due_known_ = false;
  const std::int64_t now = clock_.now_ms();
  follow_clock(now);
  std::size_t kept = 0;
  for (Player* p : sending_) {
    // Each queue is in order of time, so the first message not yet due ends the loop.
    while (!p->battle_out.empty() && p->battle_out.front().at_ms <= now) {
      out.push_back({p->conn, std::move(p->battle_out.front().text)});
      p->battle_out.pop_front();
    }
    if (p->battle_out.empty()) {
      p->sending = false;
      p->battle.reset();
    } else {
      // Closes the gaps in place: [A, B, C] with B finished becomes [A, C]. Players whose session
      // ended have an empty queue and drop out here too.
      sending_[kept++] = p;
    }
  }
  sending_.resize(kept);
}

// The earliest moment tick has something to send, or nothing when no battle is being sent. The
// answer is cached, so whatever changes a battle queue must clear due_known_.
std::optional<std::int64_t> Game::next_due_ms() const {
  if (due_known_) return due_;
  std::optional<std::int64_t> next;
  for (const Player* p : sending_)
    if (!p->battle_out.empty() && (!next || p->battle_out.front().at_ms < *next))
      next = p->battle_out.front().at_ms;
  due_ = next;
  due_known_ = true;
  return next;
}

void Game::told_login(std::string_view outcome) const {
  if (options_.on_login) options_.on_login(outcome);
}

std::vector<std::string> Game::keywords() const {
  // The two logins are handled before the routes and so are missing from their list.
  auto k = routes_->keywords();
  k.push_back("login");
  k.push_back("login2");
  return k;
}

// Checks form, identifier, version, allowances and ban in that order before any session is
// touched, so a refused login leaves a running session alone. Each way out reports one outcome
// through told_login.
void Game::handle_login(Conn& c, const Fields& f, bool reconnect, std::vector<Outbound>& out) {
  const std::string_view kw = reconnect ? "login2" : "login";
  if (f.size() != 3) {
    LOG_WARN("conn ", c.id, ": ", kw, " refused: ", f.size(), " fields instead of 3");
    out.push_back({c.id, xinxi("登录失败:请求格式不正确")});
    return told_login("malformed");
  }
  const std::string_view tapid = f[1];
  const std::string_view version = f[2];
  if (tapid.empty() || !rules::valid_tapid(tapid)) {
    LOG_WARN("conn ", c.id, ": ", kw, " refused: empty or malformed account identifier");
    out.push_back({c.id, xinxi("登录失败:账号标识无效")});
    return told_login("bad_identifier");
  }
  if (version != rules::kClientVersion) {
    LOG_WARN("conn ", c.id, ": ", kw, " refused: client version '", log_safe(version, 20), "'");
    out.push_back({c.id, xinxi(std::string("客户端版本不受支持,请更新到") +
                               std::string(rules::kClientVersion))});
    return told_login("client_version");
  }

  const std::int64_t now = clock_.now_ms();
  // Only well-formed logins count. While the login allowance is empty the identifier is not
  // even looked up, so the refusal cannot tell a known identifier from an unknown one.
  const auto refuse = [&](std::string_view what, const char* text) {
    // Refusals are counted by address, not by connection, so reconnecting does not start the log
    // count again.
    const std::uint64_t n = limits_.refused(c.address);
    if (n <= 3 || n % 1000 == 0)
      LOG_WARN("conn ", c.id, ": ", kw, " refused: too many ", what, " from this address (", n,
               " refused)");
    out.push_back({c.id, xinxi(text)});
    told_login("rate_limited");
  };
  if (!limits_.take_login(c.address, now)) return refuse("logins", "登录过于频繁,请稍后再试");
  std::string key = options_.account_key(tapid);
  auto found = by_tapid_.find(key);
  const bool created = found == by_tapid_.end();
  // A miss (a new identifier) also takes a new account.
  if (created && !limits_.take_account(c.address, now))
    return refuse("new accounts", "创建账号过于频繁,请稍后再试");
  if (!created) {
    if (const auto banned = ban_notice(found->second->data, now); !banned.empty()) {
      LOG_INFO("conn ", c.id, ": ", kw, " refused: player ", found->second->data.id, " is banned");
      out.push_back({c.id, xinxi(banned)});
      return told_login("banned");
    }
  }
  Player& p = created ? create_player(std::move(key)) : *found->second;

  // One session per player: a login elsewhere ends the older one.
  if (p.conn != 0 && p.conn != c.id) {
    // The older connection loses its session but stays open, which is why it can still be sent the
    // notice.
    Conn& old = *conns_.at(p.conn);
    end_session(old);
    out.push_back({old.id, xinxi("账号已在别处登录")});
    LOG_INFO("conn ", old.id, ": session of player ", p.data.id, " ended by a login elsewhere");
  }
  // This connection may have held another player's session, or this one's.
  if (c.player != nullptr) end_session(c);

  // Must be read before last_seen_ms is set to now below. Two hours away give 7200000, which the
  // "lixian" request turns into offline gains; a clock stepped back counts as no absence.
  const std::int64_t absent = created ? 0 : std::max<std::int64_t>(0, now - p.data.last_seen_ms);
  c.player = &p;
  c.credential = options_.make_credential();
  c.session_index = session_conns_.size();
  // -1 means nothing to grant, so a reconnect earns no offline gains.
  c.offline_ms = reconnect ? -1 : absent;
  session_conns_.push_back(c.id);
  p.conn = c.id;
  p.data.last_seen_ms = now;
  p.last_cycle_ms = now;  // the client arms its timer on this reply
  p.bottleneck_told = false;
  mark_dirty(p, kDirtyCore);
  LOG_INFO("conn ", c.id, ": ", kw, " player ", p.data.id, created ? " (new account)" : "");

  out.push_back({c.id, (Msg("login") << c.credential << p.data.name << p.data.level << p.id_text
                                     << p.data.jy << (p.data.autobattle ? 1 : 0))
                           .s});
  // A reconnecting client keeps its mirrors: only the login reply.
  if (!reconnect) send_inventory(p, out);
  told_login(created ? "new" : "ok");
}

}  // namespace xxs

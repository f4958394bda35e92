#include "game/game.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

#include "game/rules.h"
#include "util/log.h"
#include "util/random.h"
#include "util/text.h"

namespace xxs {

namespace {

// Request keywords of the protocol that this server does not handle yet: they
// are answered with a notice so that the player sees why nothing happened.
const std::unordered_set<std::string_view>& pending_keywords() {
  static const std::unordered_set<std::string_view> k = {
      "linggen_get",     "linggen_send",     "shuxing_get",
      "dujie_send",      "addxl_get",        "zhuansheng_get",
      "liji_zhuansheng", "qiandao",          "renwu_lingqu",
      "get_zengyi",      "zengyi_sx",        "get_lingchi",
      "shengji_lingchi", "sousuo_xianfu",    "hdsd_goumai",
      "get_zhekou",      "shuaxin_zhekou",   "liulian",
      "wuqi_xianqing",   "suoding_send",     "xilian",
      "chuan_xie",       "dazao_zhuansheng", "jineng_send",
      "jineng_shiyong",  "jineng_shengji",   "get_tian",
      "zt_send",         "shouhuo",          "liandan_send",
      "get_liandan",     "get_fabao",        "fabao_xq",
      "fabao_cn",        "chuandai_fabao",   "pifu_dianji",
      "pifu_chuanxie",   "pifu_cname",       "tunshi",
      "get_tunshi",      "dele_tunshi",      "shiyong",
      "wupin_chushou",   "wuqi_chushou",     "wuqi_duanzao",
      "dazao",           "dazao_fb",         "fabao_shengji",
      "fabao_fenjie",    "shengji_sx",       "shuaxin_pf",
      "xingxiang_sx",    "fenjie_pifu",      "xuexi_jineng",
      "chongzhi_jineng", "xianmeng_get",     "chuangjian_xianmeng",
      "jiaru_xianmeng",  "lmxq_get",         "tuichu_xm",
      "get_xm_fb",       "xm_jn_xuexi",      "daolv_get",
      "daolv_xq",        "jiaotan",          "songli",
      "duxiu",           "paiyoujienan",     "shuangxiu",
      "paihang",         "youjian_get",      "lingqu_youjian",
      "getmijing",       "mijing_chushi",    "xinmobat",
      "jjc_get",         "pipei_battle",     "tuoguan",
      "mojieBoss_get",   "mojie_cjroom",     "tuichu_cjroom",
      "jinru_mjroom",    "mojiebat",         "send_mjlevel",
      "qiuyuan_ph",      "lmfb_bat",
  };
  return k;
}

constexpr std::string_view kNotOpen = "此功能尚未开放";

// Joins the parts of a message with '|'.
struct Msg {
  std::string s;
  explicit Msg(std::string_view keyword) : s(keyword) {}
  Msg& operator<<(std::string_view v) {
    s.push_back('|');
    s.append(v);
    return *this;
  }
  Msg& operator<<(const std::string& v) { return *this << std::string_view(v); }
  Msg& operator<<(const char* v) { return *this << std::string_view(v); }
  template <typename T>
  requires std::is_integral_v<T> Msg& operator<<(T v) {
    s.push_back('|');
    s.append(std::to_string(v));
    return *this;
  }
};

struct TokenBucket {
  double tokens = 0;
  std::int64_t last_ms = 0;
  bool started = false;
  // Takes one token; refills `per_ms` tokens per millisecond up to `burst`.
  bool take(std::int64_t now_ms, double per_ms, double burst) {
    if (!started) {
      started = true;
      tokens = burst;
      last_ms = now_ms;
    }
    if (now_ms > last_ms) {
      tokens = std::min(burst, tokens + static_cast<double>(now_ms - last_ms) * per_ms);
    }
    last_ms = now_ms;  // also when the clock was stepped back, so refills go on from here
    if (tokens < 1.0) return false;
    tokens -= 1.0;
    return true;
  }
};

std::string xinxi(std::string_view text) {
  return (Msg("xinxi") << text).s;
}

}  // namespace

struct Game::Player {
  PlayerData data;
  std::string id_text;
  unsigned dirty = 0;
  bool queued = false;
  ConnId conn = 0;  // the connection holding this player's session, 0 when offline
  std::int64_t last_cycle_ms = std::numeric_limits<std::int64_t>::min();
  TokenBucket chat;
  bool bottleneck_told = false;
};

struct Game::Conn {
  ConnId id = 0;
  Player* player = nullptr;  // set while the connection holds a session
  std::string credential;
  std::size_t session_index = 0;  // position in session_conns_
  std::int64_t offline_ms = -1;   // absence measured at "login", until "lixian" takes it
  TokenBucket requests;
  std::uint64_t rejected = 0;
  std::uint64_t flooded = 0;
};

Game::Game(const Clock& clock, GameOptions options, std::vector<PlayerData> players)
    : clock_(clock), options_(std::move(options)) {
  if (!options_.make_credential) options_.make_credential = new_session_credential;
  for (auto& d : players) {
    auto p = std::make_unique<Player>();
    p->data = std::move(d);
    p->id_text = std::to_string(p->data.id);
    next_player_id_ = std::max(next_player_id_, p->data.id + 1);
    by_tapid_[p->data.tapid] = p.get();
    by_name_[p->data.name] = p.get();
    const std::int64_t id = p->data.id;
    players_[id] = std::move(p);
  }
}

Game::~Game() = default;

void Game::on_connect(ConnId conn) {
  auto c = std::make_unique<Conn>();
  c->id = conn;
  conns_[conn] = std::move(c);
}

void Game::on_disconnect(ConnId conn) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  end_session(*it->second);
  conns_.erase(it);
}

void Game::on_shutdown() {
  const std::int64_t now = clock_.now_ms();
  for (const ConnId cid : session_conns_) {
    Player* p = conns_.at(cid)->player;
    p->data.last_seen_ms = now;
    mark_dirty(*p, kDirtyCore);
  }
}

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
  conns_.at(last)->session_index = i;
  session_conns_.pop_back();
  c.player = nullptr;
  c.credential.clear();
  c.offline_ms = -1;
}

namespace {
// A keyword as the log may show it: never with the session's credential in it, whatever a
// peer puts in the keyword's place.
std::string shown_keyword(std::string_view credential, std::string_view keyword) {
  if (!credential.empty() && keyword.find(credential) != std::string_view::npos) return "***";
  return log_safe(keyword, 40);
}
}  // namespace

void Game::reject(Conn& c, std::string_view keyword, std::string_view reason) {
  ++c.rejected;
  // The first few in full, then one line per hundred, so a flood cannot fill the log.
  if (c.rejected <= 10 || c.rejected % 100 == 0) {
    LOG_WARN("conn ", c.id, ": ignored request '", shown_keyword(c.credential, keyword),
             "': ", reason, " (", c.rejected, " ignored on this connection)");
  }
}

void Game::mark_dirty(Player& p, unsigned parts) {
  p.dirty |= parts;
  if (!p.queued) {
    p.queued = true;
    dirty_.push_back(&p);
  }
}

std::vector<PlayerSave> Game::take_dirty() {
  std::vector<PlayerSave> out;
  out.reserve(dirty_.size());
  for (Player* p : dirty_) {
    out.push_back({p->data, p->dirty});
    p->dirty = 0;
    p->queued = false;
  }
  dirty_.clear();
  return out;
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

const PlayerData* Game::find_player_by_tapid(std::string_view tapid) const {
  auto it = by_tapid_.find(std::string(tapid));
  return it == by_tapid_.end() ? nullptr : &it->second->data;
}

Game::Player& Game::create_player(std::string_view tapid) {
  const std::int64_t id = next_player_id_++;
  auto p = std::make_unique<Player>();
  p->data = rules::new_player(id, std::string(tapid), clock_.now_ms());
  // A generated name is reserved for renames, so it can only clash with an account made by
  // an older rule set; keep it unique all the same.
  for (int k = 2; by_name_.count(p->data.name) != 0; ++k)
    p->data.name = rules::generated_name(id) + "_" + std::to_string(k);
  p->id_text = std::to_string(id);
  Player& ref = *p;
  by_tapid_[ref.data.tapid] = &ref;
  by_name_[ref.data.name] = &ref;
  players_[id] = std::move(p);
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
  if (!c.requests.take(now, rate / 1000.0, burst)) {
    ++c.flooded;
    if (c.flooded <= 3 || c.flooded % 1000 == 0)
      LOG_WARN("conn ", c.id, ": too many requests, dropped ", c.flooded, " so far");
    return;
  }

  if (keyword == "login" || keyword == "login2") {
    handle_login(c, f, keyword == "login2", out);
    return;
  }

  // Every other request: keyword, at least one own field, credential, player id.
  if (c.player == nullptr) return reject(c, keyword, "no session on this connection");
  if (f.size() < 4) return reject(c, keyword, "too few fields");
  if (!constant_time_equal(f[f.size() - 2], c.credential) || f[f.size() - 1] != c.player->id_text) {
    return reject(c, keyword, "credential or player id does not match the session");
  }
  Player& p = *c.player;
  LOG_DEBUG("conn ", c.id, " player ", p.data.id, ": ", shown_keyword(c.credential, keyword));

  if (keyword == "xiulian") return on_xiulian(c, p, out);
  if (keyword == "getwuqi") return send_equipment(p, out);
  if (keyword == "getjineng") return send_skills(p, out);
  if (keyword == "getpifu") return send_skins(p, out);
  if (keyword == "zhuxian") return on_zhuxian(p, out);
  if (keyword == "lixian") return on_lixian(c, p, out);
  if (keyword == "change_name") return on_change_name(c, p, f, out);
  if (keyword == "touxiang_xz") return on_touxiang(c, p, f, out);
  if (keyword == "lt_send") return on_chat(c, p, f, out);
  if (pending_keywords().count(keyword) != 0) {
    LOG_INFO("player ", p.data.id, ": request '", keyword, "' is not handled yet");
    out.push_back({c.id, xinxi(kNotOpen)});
    return;
  }
  reject(c, keyword, "unknown keyword");
}

void Game::handle_login(Conn& c, const Fields& f, bool reconnect, std::vector<Outbound>& out) {
  const std::string_view kw = reconnect ? "login2" : "login";
  if (f.size() != 3) {
    LOG_WARN("conn ", c.id, ": ", kw, " refused: ", f.size(), " fields instead of 3");
    out.push_back({c.id, xinxi("登录失败:请求格式不正确")});
    return;
  }
  const std::string_view tapid = f[1];
  const std::string_view version = f[2];
  if (tapid.empty() || !rules::valid_tapid(tapid)) {
    LOG_WARN("conn ", c.id, ": ", kw, " refused: empty or malformed account identifier");
    out.push_back({c.id, xinxi("登录失败:账号标识无效")});
    return;
  }
  if (version != rules::kClientVersion) {
    LOG_WARN("conn ", c.id, ": ", kw, " refused: client version '", log_safe(version, 20), "'");
    out.push_back({c.id, xinxi(std::string("客户端版本不受支持,请更新到") +
                               std::string(rules::kClientVersion))});
    return;
  }

  auto found = by_tapid_.find(std::string(tapid));
  const bool created = found == by_tapid_.end();
  Player& p = created ? create_player(tapid) : *found->second;
  const std::int64_t now = clock_.now_ms();

  // One session per player: a login elsewhere ends the older one.
  if (p.conn != 0 && p.conn != c.id) {
    Conn& old = *conns_.at(p.conn);
    end_session(old);
    out.push_back({old.id, xinxi("账号已在别处登录")});
    LOG_INFO("conn ", old.id, ": session of player ", p.data.id, " ended by a login elsewhere");
  }
  // This connection may have held another player's session, or this one's.
  if (c.player != nullptr) end_session(c);

  const std::int64_t absent = created ? 0 : std::max<std::int64_t>(0, now - p.data.last_seen_ms);
  c.player = &p;
  c.credential = options_.make_credential();
  c.session_index = session_conns_.size();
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
}

void Game::send_inventory(const Player& p, std::vector<Outbound>& out) const {
  Msg m("getwupin");
  for (const auto& s : p.data.items) {
    m << (std::to_string(s.id) + "[" + std::to_string(s.wid) + "[" + std::to_string(s.count) + "[" +
          std::to_string(s.level));
  }
  out.push_back({p.conn, std::move(m.s)});
}

// The equipment, skill and skin lists end with a field that the client does not read; it
// carries the number of records.
void Game::send_equipment(const Player& p, std::vector<Outbound>& out) const {
  Msg m("getwuqi");
  for (const auto& e : p.data.equipment) {
    m << (std::to_string(e.id) + "[" + std::to_string(e.level) + "[" + std::to_string(e.suo) + "[" +
          std::to_string(e.style) + "[" + std::to_string(e.shiyong) + "[" + std::to_string(e.zs));
  }
  m << p.data.equipment.size();
  out.push_back({p.conn, std::move(m.s)});
}

void Game::send_skills(const Player& p, std::vector<Outbound>& out) const {
  Msg m("getjineng");
  for (const auto& s : p.data.skills) {
    m << (std::to_string(s.jid) + "[" + std::to_string(s.level) + "[" + std::to_string(s.jieduan) +
          "[" + std::to_string(s.shiyong));
  }
  m << p.data.skills.size();
  out.push_back({p.conn, std::move(m.s)});
}

void Game::send_skins(const Player& p, std::vector<Outbound>& out) const {
  Msg m("getpifu");
  for (const auto& s : p.data.skins) {
    m << (std::to_string(s.id) + "[" + std::to_string(s.pid) + "[" + std::to_string(s.shiyong) +
          "[" + s.pname);
  }
  m << p.data.skins.size();
  out.push_back({p.conn, std::move(m.s)});
}

void Game::send_quest(const Player& p, std::vector<Outbound>& out) const {
  const auto& line = rules::quest_line();
  const auto step = static_cast<std::size_t>(std::max(0, p.data.quest_step));
  if (step >= line.size()) {
    out.push_back({p.conn, (Msg("zhuxian") << "主线已完成"
                                           << "更多主线任务敬请期待"
                                           << "完成")
                               .s});
    return;
  }
  const auto& q = line[step];
  const std::string progress =
      std::to_string(rules::quest_progress(q, p.data)) + "/" + std::to_string(q.target);
  out.push_back({p.conn, (Msg("zhuxian") << q.title << q.description << progress).s});
}

void Game::add_item(Player& p, std::int32_t wid, std::int32_t level, std::int32_t amount,
                    std::vector<Outbound>& out) {
  if (amount <= 0) return;
  for (auto& s : p.data.items) {
    if (s.wid == wid && s.level == level) {
      const std::int64_t n = std::min<std::int64_t>(std::numeric_limits<std::int32_t>::max(),
                                                    static_cast<std::int64_t>(s.count) + amount);
      const auto added = static_cast<std::int32_t>(n - s.count);
      s.count = static_cast<std::int32_t>(n);
      mark_dirty(p, kDirtyItems);
      out.push_back({p.conn, (Msg("wupin_add2") << wid << added << level).s});
      return;
    }
  }
  const ItemStack s{p.data.next_item_id++, wid, amount, level};
  p.data.items.push_back(s);
  mark_dirty(p, kDirtyItems | kDirtyCore);
  out.push_back(
      {p.conn, (Msg("wupin_add") << (std::to_string(s.id) + "[" + std::to_string(wid) + "[" +
                                     std::to_string(amount) + "[" + std::to_string(level))
                                 << 0)
                   .s});
}

void Game::check_quests(Player& p, std::vector<Outbound>& out) {
  const auto& line = rules::quest_line();
  bool advanced = false;
  while (p.data.quest_step >= 0 && static_cast<std::size_t>(p.data.quest_step) < line.size()) {
    const auto& q = line[static_cast<std::size_t>(p.data.quest_step)];
    if (rules::quest_progress(q, p.data) < q.target) break;
    std::string note = "完成主线【" + std::string(q.title) + "】,获得";
    if (q.reward_stones > 0) {
      add_item(p, 0, 0, q.reward_stones, out);
      note += "灵石X" + std::to_string(q.reward_stones);
    }
    if (q.reward_iron > 0) {
      add_item(p, 1, 0, q.reward_iron, out);
      note += " 玄铁X" + std::to_string(q.reward_iron);
    }
    out.push_back({p.conn, xinxi(note)});
    ++p.data.quest_step;
    mark_dirty(p, kDirtyCore);
    advanced = true;
  }
  if (advanced) send_quest(p, out);
}

void Game::cultivate(Player& p, std::int64_t gain, std::vector<Outbound>& out) {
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
  mark_dirty(p, kDirtyCore);
}

void Game::on_xiulian(Conn& c, Player& p, std::vector<Outbound>& out) {
  const std::int64_t now = clock_.now_ms();
  const std::int64_t min_gap = options_.fast ? 0 : rules::kCycleMinMs;
  const std::int64_t since = now - p.last_cycle_ms;
  // A negative gap is a clock stepped back, not an early request: credit it and go on from now.
  if (since >= 0 && since < min_gap) {
    // Too early for a cycle: nothing gained; "bushi" re-arms the client's timer.
    LOG_DEBUG("player ", p.data.id, ": cycle ", since, " ms after the last, early");
    out.push_back({c.id, "bushi"});
    return;
  }
  p.last_cycle_ms = now;
  p.data.last_seen_ms = now;
  ++p.data.cycles;
  const rules::Speed s = rules::speed(p.data);
  const std::int64_t gain = s.gain();
  cultivate(p, gain, out);
  out.push_back({c.id, (Msg("xiulian") << p.data.jy << gain << s.bonus_percent).s});
  check_quests(p, out);
}

void Game::on_lixian(Conn& c, Player& p, std::vector<Outbound>& out) {
  std::int64_t seconds = c.offline_ms < 0 ? 0 : c.offline_ms / 1000;
  c.offline_ms = -1;  // granted once per login
  seconds = std::min(seconds, rules::kOfflineCapSeconds);
  if (seconds < rules::kOfflineMinSeconds) seconds = 0;
  const std::int64_t cycles = rules::offline_whole_cycles(seconds);
  const std::int32_t before = p.data.level;
  const std::int64_t jy_before = p.data.jy;
  for (std::int64_t i = 0; i < cycles; ++i) {
    rules::add_cultivation(p.data, rules::speed(p.data).gain());
    if (rules::at_cap(p.data)) break;  // the rest of the absence adds nothing
  }
  // What the player actually took in: a bottleneck keeps the excess out of the reply.
  std::int64_t gained = p.data.jy - jy_before;
  for (std::int32_t l = before; l < p.data.level; ++l) gained += rules::need_jy(l);
  if (cycles > 0) mark_dirty(p, kDirtyCore);
  out.push_back({c.id, (Msg("lixian") << 0 << 0 << 0 << 0 << rules::offline_cycles_text(seconds)
                                      << gained << 0 << 0)
                           .s});
  if (p.data.level != before) out.push_back({c.id, (Msg("jingjie") << p.data.level).s});
  if (cycles > 0) {
    LOG_INFO("player ", p.data.id, ": offline ", seconds, " s, ", cycles, " cycles, +", gained,
             " (level ", before, " -> ", p.data.level, ", jy ", jy_before, " -> ", p.data.jy, ")");
    check_quests(p, out);
  }
}

void Game::on_zhuxian(Player& p, std::vector<Outbound>& out) {
  const std::int32_t before = p.data.quest_step;
  check_quests(p, out);  // sends the quest itself when a step was completed
  if (p.data.quest_step == before) send_quest(p, out);
}

void Game::on_change_name(Conn& c, Player& p, const Fields& f, std::vector<Outbound>& out) {
  if (f.size() != 4) return reject(c, f[0], "change_name needs exactly one own field");
  const std::string_view name = f[1];
  if (auto why = rules::check_name(name)) {
    out.push_back({c.id, xinxi("改名失败:" + *why)});
    return;
  }
  if (name == p.data.name) {
    out.push_back({c.id, xinxi("改名失败:新名字与当前名字相同")});
    return;
  }
  const std::string key(name);
  if (by_name_.count(key) != 0) {
    out.push_back({c.id, xinxi("改名失败:此名字已被使用")});
    return;
  }
  by_name_.erase(p.data.name);
  p.data.name = key;
  by_name_[key] = &p;
  p.data.flags |= kFlagRenamed;
  mark_dirty(p, kDirtyCore);
  LOG_INFO("player ", p.data.id, ": renamed");
  out.push_back({c.id, (Msg("change_name") << p.data.name).s});
  check_quests(p, out);
}

void Game::on_touxiang(Conn& c, Player& p, const Fields& f, std::vector<Outbound>& out) {
  const auto k = parse_i32(f[1]);
  if (!k || *k < 0 || *k >= rules::kPortraitCount) {
    out.push_back({c.id, xinxi("无效的头像")});
    return reject(c, f[0], "portrait number out of range or not a number");
  }
  p.data.touxiang = *k;
  p.data.flags |= kFlagPortrait;
  mark_dirty(p, kDirtyCore);
  out.push_back({c.id, (Msg("touxiang_xz") << *k).s});
  check_quests(p, out);
}

void Game::on_chat(Conn& c, Player& p, const Fields& f, std::vector<Outbound>& out) {
  if (f.size() != 4) return reject(c, f[0], "lt_send needs exactly one own field");
  // Rich-text brackets become full-width so that chat cannot restyle other players' screens;
  // control characters are dropped.
  std::string text;
  text.reserve(f[1].size());
  std::size_t count = 0;
  for (const char32_t cp : code_points(f[1])) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
    ++count;
    if (count > rules::kChatMaxCodePoints) break;
    append_utf8(text, cp == '<' ? U'＜' : cp == '>' ? U'＞' : cp);
  }
  if (text.empty()) {
    out.push_back({c.id, xinxi("聊天内容不能为空")});
    return;
  }
  if (count > rules::kChatMaxCodePoints) {
    out.push_back({c.id, xinxi("发言过长,最多100个字")});
    return;
  }
  if (!p.chat.take(clock_.now_ms(), 1.0 / static_cast<double>(rules::kChatRefillMs),
                   rules::kChatBurst)) {
    out.push_back({c.id, xinxi("发言太频繁,请稍后再试")});
    return;
  }
  LOG_DEBUG("player ", p.data.id, ": chat of ", count, " characters");
  // The sender's copy goes out at once; the others may be batched by the network side.
  std::string chat = (Msg("chat") << p.data.name << text << p.data.level).s;
  out.push_back({c.id, chat});
  out.push_back({kBroadcast, std::move(chat), c.id});
  if ((p.data.flags & kFlagChatted) == 0) {
    p.data.flags |= kFlagChatted;
    mark_dirty(p, kDirtyCore);
    check_quests(p, out);
  }
}

}  // namespace xxs

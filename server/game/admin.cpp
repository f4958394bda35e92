/*
 * Runs one operator command, already split into words, against the live game. list and broadcast
 * are answered first; the other commands look up their player, then report on, disconnect or
 * sanction that player. Notices are queued in `out`, and connections to be closed are only listed
 * in the result, so the caller has to act on both. Ban and mute ends are UTC milliseconds since
 * 1970, and an end at or before now means no sanction.
 */
#include "game/admin.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "game/message.h"
#include "game/session.h"
#include "util/text.h"

namespace xxs {

namespace {

// Later than any real clock value, so the ordinary comparison with now keeps such a ban in force.
// It is no printable date, so code that shows a ban's end tests for it before calling utc_text.
constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();

AdminResult fail(std::string text) {
  return {false, std::move(text), {}};
}
AdminResult done(std::string text) {
  return {true, std::move(text), {}};
}

// Cuts to the whole minute: 90061000 ms is 90061 s, shown as "1970-01-02 01:01 UTC".
std::string utc_text(std::int64_t ms) {
  const std::time_t s = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d UTC", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min);
  return buf;
}

bool parse_id(const std::string& text, std::int64_t& id) {
  // Eighteen digits stay below 10^18, so the sum cannot overflow 64 bits. Signs, spaces and zero
  // are refused, while leading zeros pass: "007" gives 7.
  if (text.empty() || text.size() > 18) return false;
  id = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    id = id * 10 + (c - '0');
  }
  return id > 0;
}

// What an operator sees of a player: everything stored but the account identifier, which
// would log the account in.
nlohmann::json player_json(const PlayerData& p) {
  using nlohmann::json;
  // Explicit arrays make an empty list print as [], where a default json value would print null.
  json items = json::array(), equipment = json::array(), skills = json::array(),
       skins = json::array(), mails = json::array();
  for (const auto& i : p.items)
    items.push_back({{"id", i.id}, {"wid", i.wid}, {"count", i.count}, {"level", i.level}});
  for (const auto& e : p.equipment)
    equipment.push_back({{"id", e.id},
                         {"level", e.level},
                         {"style", e.style},
                         {"worn", e.shiyong},
                         {"zs", e.zs},
                         {"attr", e.attr}});
  // The same field name, shiyong, is shown as "slot" for skills but as "worn" for equipment and
  // skins.
  for (const auto& k : p.skills)
    skills.push_back({{"jid", k.jid}, {"level", k.level}, {"jieduan", k.jieduan}, {"slot", k.shiyong}});
  for (const auto& k : p.skins)
    skins.push_back({{"id", k.id}, {"pid", k.pid}, {"worn", k.shiyong}, {"name", k.pname}});
  for (const auto& m : p.social.mails)
    mails.push_back({{"id", m.id}, {"text", m.text}, {"wid", m.wid}, {"amount", m.amount}});
  return {{"id", p.id},
          {"name", p.name},
          {"level", p.level},
          {"jy", p.jy},
          {"quest_step", p.quest_step},
          {"cycles", p.cycles},
          {"zs_count", p.zs_count},
          {"created_ms", p.created_ms},
          {"last_seen_ms", p.last_seen_ms},
          {"banned_until_ms", p.banned_until_ms},
          {"muted_until_ms", p.muted_until_ms},
          {"points", p.social.points},
          {"sect_id", p.social.sect_id},
          {"sect_name", p.social.sect_name},
          {"items", items},
          {"equipment", equipment},
          {"skills", skills},
          {"skins", skins},
          {"mails", mails}};
}

}  // namespace

// Accepts a date alone (midnight), or a date and time ending in Z, with or without seconds. ms is
// written only on success.
bool parse_utc_time(const std::string& text, std::int64_t& ms) {
  std::tm tm{};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  int n = 0;
  // %n stores how many characters were read and is not counted in the result. Comparing it with
  // the size refuses trailing text: "2027-01-05x" fills three fields but stops at 10 of 11.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3 &&
      static_cast<std::size_t>(n) == text.size()) {
  } else if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &y, &mo, &d, &h, &mi, &s,
                         &tail, &n) == 7 &&
             tail == 'Z' && static_cast<std::size_t>(n) == text.size()) {
  } else if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c%n", &y, &mo, &d, &h, &mi, &tail,
                         &n) == 6 &&
             tail == 'Z' && static_cast<std::size_t>(n) == text.size()) {
    s = 0;
  } else {
    return false;
  }
  if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
      s > 60)
    return false;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm reads the fields as UTC, where mktime would apply the local zone. It also normalises tm
  // in place, which the day check below relies on.
  const std::time_t t = timegm(&tm);
  if (t < 0 || tm.tm_mday != d) return false;  // 2027-02-30 rolls over: refused
  ms = static_cast<std::int64_t>(t) * 1000;
  return true;
}

// An empty result means not banned, which includes the very millisecond the ban ends.
std::string ban_notice(const PlayerData& p, std::int64_t now_ms) {
  if (p.banned_until_ms <= now_ms) return {};
  if (p.banned_until_ms == kForever) return "账号已被封禁";
  return "账号已被封禁,解封时间:" + utc_text(p.banned_until_ms);
}

// No permanent case is needed, because the mute command always sets a finite end.
std::string mute_notice(const PlayerData& p, std::int64_t now_ms) {
  if (p.muted_until_ms <= now_ms) return {};
  return "你已被禁言,解禁时间:" + utc_text(p.muted_until_ms);
}

AdminResult run_admin_command(Game& game, const std::vector<std::string>& args,
                              std::vector<Outbound>& out) {
  // args must hold at least the command word; at() throws std::out_of_range on an empty list.
  const std::string& cmd = args.at(0);
  const std::int64_t now = game.clock().now_ms();
  // Returns an error text, or an empty one once p points at the player.
  auto player_arg = [&](Game::Player*& p) -> std::string {
    std::int64_t id = 0;
    if (args.size() < 2 || !parse_id(args[1], id)) return cmd + " needs a player id";
    p = game.find_live_player(id);
    return p ? "" : "no player " + args[1];
  };
  // Does nothing for an offline player, so ban can call it either way. The player sees the reason
  // only if `out` is delivered before the connection is closed.
  auto kick = [&](Game::Player& p, AdminResult& r, std::string_view why) {
    if (p.conn == 0) return;
    out.push_back({p.conn, xinxi(why)});
    r.close.push_back(p.conn);
  };

  if (cmd == "list") {
    if (args.size() != 1) return fail("list takes no arguments");
    std::string text;
    std::size_t n = 0;
    game.for_each_session([&](ConnId c) {
      const auto s = game.session(c);
      const PlayerData* p = s ? game.find_player(s->player_id) : nullptr;
      // Sessions with no player found are neither listed nor counted.
      if (!p) return;
      ++n;
      text += std::to_string(p->id) + "\t" + log_safe(p->name, 64) + "\t" +
              std::to_string(p->level) + "\n";
    });
    return done(std::to_string(n) + " online\n" + text);
  }
  if (cmd == "broadcast") {
    if (args.size() < 2) return fail("broadcast needs a text");
    std::string text;
    for (std::size_t i = 1; i < args.size(); ++i) text += (i > 1 ? " " : "") + args[i];
    // The protocol's separators and control characters cannot ride in a notice.
    std::string clean;
    for (const char32_t cp : code_points(text))
      if (cp >= 0x20 && cp != '|' && cp != ';' && (cp < 0x7F || cp > 0x9F)) append_utf8(clean, cp);
    // Checked again after filtering: "|;" loses both characters and would otherwise go out as an
    // empty notice.
    if (clean.empty()) return fail("broadcast needs a text");
    out.push_back({kBroadcast, xinxi(clean)});
    return done("sent to " + std::to_string(game.session_count()) + " players\n");
  }

  Game::Player* p = nullptr;
  if (cmd == "show" || cmd == "kick" || cmd == "ban" || cmd == "unban" || cmd == "mute") {
    // The player is looked up before the argument count is checked, so a bad id is reported first.
    if (const auto err = player_arg(p); !err.empty()) return fail(err);
  } else {
    return fail("unknown command '" + log_safe(cmd, 32) +
                       "' (list, show, kick, ban, unban, mute, broadcast, backup)");
  }
  AdminResult r{true, {}, {}};
  if (cmd == "show") {
    if (args.size() != 2) return fail("show takes one player id");
    r.text = player_json(p->data).dump(2) + "\n";
  } else if (cmd == "kick") {
    if (args.size() != 2) return fail("kick takes one player id");
    if (p->conn == 0) return fail("player " + args[1] + " is not online");
    kick(*p, r, "你已被管理员请出游戏");
    r.text = "kicked " + args[1] + "\n";
  } else if (cmd == "ban") {
    // Stays permanent unless --until replaces it.
    std::int64_t until = kForever;
    if (args.size() == 4 && args[2] == "--until") {
      if (!parse_utc_time(args[3], until))
        return fail("--until needs a UTC time: YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ");
      if (until <= now) return fail("--until is in the past");
    } else if (args.size() != 2) {
      return fail("ban takes a player id and optionally --until TIME");
    }
    p->data.banned_until_ms = until;
    game.mark_dirty(*p, kDirtySanctions);
    // Must follow the assignment above: ban_notice reads the stored end and would return an empty
    // text for a player not yet banned.
    kick(*p, r, ban_notice(p->data, now));
    r.text = "banned " + args[1] + (until == kForever ? "" : " until " + utc_text(until)) + "\n";
  } else if (cmd == "unban") {
    if (args.size() != 2) return fail("unban takes one player id");
    // Zero is never after now, so ban_notice treats it as no ban.
    p->data.banned_until_ms = 0;
    game.mark_dirty(*p, kDirtySanctions);
    r.text = "unbanned " + args[1] + "\n";
  } else {  // mute
    std::int64_t minutes = -1;
    // parse_id refuses 0, so "0" is parsed as "1" and set back to 0 below. The cap of 10,000,000
    // minutes is 6 * 10^11 ms, about 19 years, which keeps the sum with now far from overflow.
    if (args.size() != 3 || !parse_id(args[2] == "0" ? "1" : args[2], minutes) ||
        minutes > 10'000'000)
      return fail("mute takes a player id and a number of minutes (0 lifts it)");
    if (args[2] == "0") minutes = 0;
    p->data.muted_until_ms = minutes == 0 ? 0 : now + minutes * 60'000;
    game.mark_dirty(*p, kDirtySanctions);
    // Sent after the new end is stored, since mute_notice reads it. Lifting a mute sends the
    // player nothing.
    if (minutes > 0 && p->conn != 0) out.push_back({p->conn, xinxi(mute_notice(p->data, now))});
    r.text = minutes == 0 ? "unmuted " + args[1] + "\n"
                          : "muted " + args[1] + " until " + utc_text(p->data.muted_until_ms) + "\n";
  }
  return r;
}

}  // namespace xxs

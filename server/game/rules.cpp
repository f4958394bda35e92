/*
 * Computes the progress rules from a player's data: root points, cultivation speed, level gains,
 * offline cycles, name checks, quest steps and the starting state of a new player. Of these
 * functions only add_cultivation changes the player it is given, and saving that change is up to
 * the caller. speed adds up the separate bonus functions, while quest_at hands out the steps that
 * quest_progress measures. Names built by generated_name are refused to players by check_name,
 * through is_generated_name.
 */
#include "game/rules.h"

#include <algorithm>

#include "gamedata/formulas.h"
#include "util/text.h"

namespace xxs::rules {

std::int64_t need_jy(std::int32_t level) {
  return gamedata::need_jy(level);
}

std::string realm_name(std::int32_t level) {
  return gamedata::realm_name(level);
}

std::int64_t root_points_total(const PlayerData& p) {
  return static_cast<std::int64_t>(std::max(0, p.zs_count)) * kRootPointsPerRebirth +
         static_cast<std::int64_t>(std::max(1, p.level)) * kRootPointsPerLevel;
}

// Points left are derived on each call, not stored. The result is not clamped at 0, because a
// rebirth lowers the level while linggen stays; on_linggen_send refuses at 0 or below.
std::int64_t root_points_left(const PlayerData& p) {
  std::int64_t spent = 0;
  for (const auto v : p.linggen) spent += std::max(0, v);
  return root_points_total(p) - spent;
}

// The end is exclusive: at boost_until_ms itself the bonus is already 0. boost_percent may stay
// set after that, so read it through this function.
std::int32_t pill_bonus(const PlayerData& p, std::int64_t at_ms) {
  return at_ms < p.boost_until_ms ? p.boost_percent : 0;
}

std::int32_t pool_speed_percent(const PlayerData& p) {
  return std::clamp(p.services.pool_level, 0, 100) * kPoolSpeedPercent;
}

std::int32_t sect_speed_percent(const PlayerData& p) {
  return p.social.sect_id > 0 ? kSectSpeedPercent : 0;
}

// The base is ten per level plus one per wood point: level 7 with 3 wood points gives 73.
Speed speed(const PlayerData& p, std::int64_t at_ms) {
  Speed s;
  s.base =
      10 * static_cast<std::int64_t>(p.level < 1 ? 1 : p.level) + std::max(0, p.linggen[kRootWood]);
  // The percentages are added together, not multiplied. The sum is 64-bit and capped before it is
  // narrowed to 32 bits.
  const std::int64_t bonus =
      static_cast<std::int64_t>(std::max(0, p.zs_count)) * kRebirthSpeedPercent +
      pool_speed_percent(p) + sect_speed_percent(p) + pill_bonus(p, at_ms);
  s.bonus_percent = static_cast<std::int32_t>(std::min<std::int64_t>(bonus, 1'000'000));
  return s;
}

// Returns how many levels were gained. One large gain can pass several levels, as each turn of the
// loop pays the need of the current level and carries the rest over.
std::int32_t add_cultivation(PlayerData& p, std::int64_t gain) {
  if (gain > 0) p.jy += gain;
  std::int32_t gained = 0;
  for (;;) {
    const std::int64_t need = need_jy(p.level);
    if (p.jy < need) break;
    // At the top level or before a tribulation the level stays and jy is held at exactly the need,
    // so any surplus is lost. Later calls end here again until something else raises the level.
    if (p.level >= kMaxLevel || is_tribulation_level(p.level)) {
      p.jy = need;
      break;
    }
    p.jy -= need;
    ++p.level;
    ++gained;
  }
  return gained;
}

// For 5 seconds, hundredths is (11 * 1000 + 48) / 96 = 115, so the text is "1.15"; the client's
// 1.15 * 4.8 = 5.52 truncates back to 5. A trailing zero is dropped, and whole numbers have no
// point.
std::string offline_cycles_text(std::int64_t seconds) {
  if (seconds <= 0) return "0";
  // (seconds + 0.5) / 4.8 rounded to two decimals: the client's truncated product with 4.8
  // lands in the middle of the right second, far from single-precision error.
  const std::int64_t hundredths = ((2 * seconds + 1) * 1000 + 48) / 96;
  std::string out = std::to_string(hundredths / 100);
  const std::int64_t frac = hundredths % 100;
  if (frac != 0) {
    out.push_back('.');
    out.push_back(static_cast<char>('0' + frac / 10));
    if (frac % 10 != 0) out.push_back(static_cast<char>('0' + frac % 10));
  }
  return out;
}

// A cycle here is 4.8 seconds, kept in integers as 48 tenths and rounded down: 4 seconds give 0
// cycles, 5 give 1.
std::int64_t offline_whole_cycles(std::int64_t seconds) {
  return seconds <= 0 ? 0 : seconds * 10 / 48;
}

bool valid_tapid(std::string_view tapid) {
  if (tapid.empty() || tapid.size() > 64) return false;
  for (const char c : tapid) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == '+' || c == '=' || c == '/';
    if (!ok) return false;
  }
  return true;
}

namespace {
bool is_space(char32_t cp) {
  return cp == ' ' || cp == 0x3000 || cp == 0x00A0;
}
}  // namespace

// Returns the message to show the player, or nullopt when the name is accepted. The encoding is
// checked before code_points decodes the name, and the length limit counts code points, not bytes.
std::optional<std::string> check_name(std::string_view name) {
  if (name.empty()) return "名字不能为空";
  if (!valid_utf8(name)) return "名字编码无效";
  const auto cps = code_points(name);
  if (cps.size() > kNameMaxCodePoints) return "名字最长12个字";
  bool all_space = true;
  for (const char32_t cp : cps) {
    if (is_control(cp)) return "名字不能包含控制字符";
    if (is_invisible(cp)) return "名字不能包含不可见字符";
    // These characters separate fields, records and messages in the protocol, so a name holding
    // one would break up the messages that carry it.
    if (cp == '<' || cp == '>' || cp == '[' || cp == ']' || cp == '^' || cp == '|' || cp == ';')
      return "名字不能包含符号 < > [ ] ^";
    if (!is_space(cp)) all_space = false;
  }
  if (all_space) return "名字不能全是空格";
  if (is_space(cps.front()) || is_space(cps.back())) return "名字首尾不能是空格";
  if (is_generated_name(name)) return "此名字为系统保留";
  return std::nullopt;
}

// The prefix alone, or a prefix followed by anything but ASCII digits, is not reserved.
bool is_generated_name(std::string_view name) {
  if (!name.starts_with(kGeneratedNamePrefix)) return false;
  const std::string_view rest = name.substr(kGeneratedNamePrefix.size());
  if (rest.empty()) return false;
  for (const char c : rest)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string generated_name(std::int64_t player_id) {
  return std::string(kGeneratedNamePrefix) + std::to_string(player_id);
}

// quest_at uses the position in this list as the step number, so inserting or removing a row
// shifts every later step, computed ones included. The last row must stay a level step, because
// quest_at continues from its target as a level.
const std::vector<QuestStep>& quest_line() {
  using K = QuestKind;
  static const std::vector<QuestStep> steps = {
      {K::cycles, 1, "初入仙途", "静心打坐,完成一次修炼.", 100, 0},
      {K::level, 2, "引气入体", "修为突破至凡人二阶.", 200, 0},
      {K::rename, 1, "自立道号", "在个人信息中修改一次名字.", 200, 0},
      {K::chat, 1, "以文会友", "在聊天频道发言一次.", 100, 0},
      {K::level, 3, "初窥门径", "修为突破至凡人三阶.", 300, 0},
      {K::portrait, 1, "改换形象", "选择一次头像.", 100, 0},
      {K::cycles, 30, "勤修不辍", "累计修炼30次.", 300, 0},
      {K::level, 4, "渐入佳境", "修为突破至凡人四阶.", 400, 50},
      {K::level, 5, "凡人五阶", "修为突破至凡人五阶.", 500, 50},
      {K::cycles, 100, "百炼成钢", "累计修炼100次.", 500, 50},
      {K::level, 6, "凡人六阶", "修为突破至凡人六阶.", 600, 100},
      {K::level, 7, "凡人七阶", "修为突破至凡人七阶.", 700, 100},
      {K::cycles, 200, "持之以恒", "累计修炼200次.", 800, 100},
      {K::level, 8, "凡人八阶", "修为突破至凡人八阶.", 800, 100},
      {K::level, 9, "凡人九阶", "修为突破至凡人九阶.", 900, 150},
      {K::level, 10, "凡人巅峰", "修为达到凡人巅峰,准备渡劫.", 1000, 200},
      {K::cycles, 500, "心如止水", "累计修炼500次.", 1000, 200},
      {K::level, 11, "出世", "渡过天劫,踏入出世境界.", 2000, 300},
      {K::level, 13, "出世三阶", "修为突破至出世三阶.", 2000, 300},
      {K::level, 15, "出世五阶", "修为突破至出世五阶.", 2500, 300},
      {K::cycles, 1000, "千锤百炼", "累计修炼1000次.", 3000, 400},
      {K::level, 18, "出世八阶", "修为突破至出世八阶.", 3000, 400},
      {K::level, 20, "出世巅峰", "修为达到出世巅峰.", 4000, 500},
      {K::level, 21, "练气", "渡过天劫,踏入练气境界.", 5000, 600},
      {K::level, 25, "练气五阶", "修为突破至练气五阶.", 5000, 600},
      {K::cycles, 2000, "道心坚定", "累计修炼2000次.", 6000, 800},
      {K::level, 30, "练气巅峰", "修为达到练气巅峰.", 8000, 1000},
      {K::level, 31, "筑基", "渡过天劫,踏入筑基境界.", 10000, 1200},
      {K::level, 40, "筑基巅峰", "修为达到筑基巅峰.", 15000, 1500},
      {K::level, 41, "金丹", "渡过天劫,凝结金丹.", 20000, 2000},
      {K::level, 50, "金丹巅峰", "修为达到金丹巅峰.", 30000, 2500},
      {K::level, 51, "元婴", "渡过天劫,元婴出窍.", 50000, 3000},
  };
  return steps;
}

// Steps past the written line are computed, so only a negative index gives nullopt. With 32
// written rows, index 32 is the first computed step, k = 1.
std::optional<QuestStep> quest_at(std::int32_t i) {
  const auto& line = quest_line();
  if (i < 0) return std::nullopt;
  if (static_cast<std::size_t>(i) < line.size()) return line[static_cast<std::size_t>(i)];
  const std::int64_t k = i - static_cast<std::int64_t>(line.size()) + 1;  // 1, 2, ...
  const auto clamp32 = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, 2'000'000'000));
  };
  QuestStep q{QuestKind::level,
              0,
              "",
              "",
              clamp32(kQuestStonesBase + kQuestStonesPerStep * k),
              clamp32(kQuestIronBase + kQuestIronPerStep * k)};
  // The written line ends at the first level of a realm; the next multiple of the stride follows.
  const std::int64_t last = line.back().target;
  // Integer division makes this the first multiple strictly above last: from 51, a stride of 10
  // would give 60. level_steps then counts the multiples up to kMaxLevel, both ends included.
  const std::int64_t first = (last / kQuestLevelStride + 1) * kQuestLevelStride;
  const std::int64_t level_steps = (kMaxLevel - first) / kQuestLevelStride + 1;
  if (k <= level_steps) {
    q.target = first + (k - 1) * kQuestLevelStride;
    const std::string realm = realm_name(static_cast<std::int32_t>(q.target));
    q.title = "精进·" + realm;
    q.description = "修为突破至" + realm + ".";
    return q;
  }
  // Past the top level: every kQuestCyclesStride cycles in all, a step.
  q.kind = QuestKind::cycles;
  // Cycle targets count from the player's lifetime total, and k restarts at 1 after the level
  // steps. The cap keeps the target bounded.
  q.target = std::min<std::int64_t>((k - level_steps) * kQuestCyclesStride, std::int64_t{1} << 50);
  q.title = "道无止境";
  q.description = "累计修炼" + std::to_string(q.target) + "次.";
  return q;
}

// The result lies between 0 and the target, so a step is complete when it equals the target.
// One-off flags count as 0 or 1, matching the target of 1 in their rows.
std::int64_t quest_progress(const QuestStep& step, const PlayerData& p) {
  std::int64_t v = 0;
  switch (step.kind) {
    case QuestKind::cycles:
      v = p.cycles;
      break;
    case QuestKind::level:
      v = p.level;
      break;
    case QuestKind::rename:
      v = (p.flags & kFlagRenamed) ? 1 : 0;
      break;
    case QuestKind::chat:
      v = (p.flags & kFlagChatted) ? 1 : 0;
      break;
    case QuestKind::portrait:
      v = (p.flags & kFlagPortrait) ? 1 : 0;
      break;
  }
  if (v < 0) v = 0;
  return v > step.target ? step.target : v;
}

PlayerData new_player(std::int64_t id, std::string tapid, std::int64_t now_ms) {
  PlayerData p;
  p.id = id;
  p.tapid = std::move(tapid);
  p.name = generated_name(id);
  p.level = 1;
  p.jy = 0;
  p.created_ms = now_ms;
  p.last_seen_ms = now_ms;
  // Stacks, pieces and skins share this counter: the five stacks take ids 1 to 5, the sword 6 and
  // the skin 7, leaving next_item_id at 8. Skills take no id, being known by jid.
  auto next = [&p] { return p.next_item_id++; };
  // Starter kit: spirit stones, black iron, three grade-1 cultivation pills, a tribulation pill,
  // a blueprint.
  p.items.push_back({next(), 0, 1000, 0});
  p.items.push_back({next(), 1, 100, 0});
  p.items.push_back({next(), 12, 3, 1});
  p.items.push_back({next(), 14, 1, 0});
  p.items.push_back({next(), 3, 1, 0});  // a sword blueprint of the first tier
  // A worn sword of the first realm tier with fixed modest attributes.
  EquipmentPiece sword{next(), 0, 0, kStyleSword, 1, 0};
  // The values follow the order of PieceAttr, from kSudu to kMdf.
  sword.attr = {2, 3, 3, 3, 1, 1, 1, 3, 3};
  p.equipment.push_back(sword);
  // One skill (神罚, level 1, tier 1, on the skill bar) and one worn skin, 5 % on each bonus.
  p.skills.push_back({0, 1, 1, 1});
  Skin skin{next(), 1, 1, "青衫"};
  skin.base = {5, 5, 5, 5, 5};
  p.skins.push_back(skin);
  return p;
}

}  // namespace xxs::rules

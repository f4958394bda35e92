#include "game/battle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "game/message.h"
#include "gamedata/catalogue.h"
#include "gamedata/number_text.h"

namespace xxs::battle {

namespace {

// Skill numbers of the catalogue.
constexpr std::int32_t kShenfa = 0;       // spell damage
constexpr std::int32_t kQiangji = 1;      // physical damage
constexpr std::int32_t kFusu = 2;         // heals all allies
constexpr std::int32_t kShenshu = 3;      // damage from the target's lost hit points
constexpr std::int32_t kQiangdun = 4;     // shields all allies against plain attacks
constexpr std::int32_t kYongqi = 5;       // true damage from both defences
constexpr std::int32_t kShihuo = 6;       // plain attacks carry true spell damage
constexpr std::int32_t kQingnang = 7;     // + hit points
constexpr std::int32_t kManji = 8;        // + attack
constexpr std::int32_t kFaji = 9;         // + spell
constexpr std::int32_t kShuangfang = 10;  // + both defences
constexpr std::int32_t kDaoji = 11;       // per cast: + attack
constexpr std::int32_t kYuanji = 12;      // per cast: + spell
constexpr std::int32_t kLingyu = 13;      // per cast: + both defences

constexpr std::int32_t kJidPlain = -1;        // an action without a skill
constexpr std::int32_t kJidShieldBreak = -2;  // a plain hit that removes the shield mark

constexpr std::int32_t kCriPlain = 0;
constexpr std::int32_t kCriDouble = 1;
constexpr std::int32_t kCriTriple = -1;
constexpr std::int32_t kCriSixfold = -2;

constexpr int kRageMax = 100;
constexpr int kRagePerAttack = 20;  // a plain attack
constexpr int kRagePerHit = 10;     // taking damage
constexpr double kHealBelow = 0.7;  // the heal is cast when an ally is below this share

struct CatalogueSkill {
  std::int32_t nq = 0;
  float lq = 0;
};

// The skill catalogue's rage and cool-down figures, copied once.
const std::vector<CatalogueSkill>& catalogue() {
  static const std::vector<CatalogueSkill> c = [] {
    std::vector<CatalogueSkill> out;
    for (const jineng_gouzao& j : gamedata::skills()) out.push_back({j.nq, j.lq});
    return out;
  }();
  return c;
}

// The effect factor of a skill's tier: +10 % per tier above the first.
double tier_factor(std::int32_t tier) {
  return 1.0 + 0.1 * (std::max(tier, 1) - 1);
}

std::int32_t column(std::int32_t cell) {
  return cell % 4;
}
std::int32_t row(std::int32_t cell) {
  return cell / 4;
}
int sign(double v) {
  return (v > 0) - (v < 0);
}

struct BarSkill {
  Skill s;
  std::int32_t nq = 0;
  std::int64_t cooldown_steps = 0;
  std::int64_t ready_at = 0;  // the step from which the next cast may be taken in
};

struct Unit {
  int side = 0;
  std::size_t index = 0;    // within its side
  int turns = 0;            // actions chosen so far
  std::int32_t number = 0;  // combatant number: index in the roster
  std::int32_t cell = 0;
  std::int64_t hp = 0;
  std::int64_t max_hp = 1;
  std::int64_t attack = 0, defence = 0, spell = 0, spell_defence = 0;
  std::int64_t base_attack = 0, base_defence = 0, base_spell = 0, base_spell_defence = 0;
  int rage = 0;
  int lifesteal = 0, double_strike = 0, triple_strike = 0, speed = 0;
  std::int64_t shield = 0;
  double shihuo = 0;  // share of spell dealt as true damage with each plain attack
  std::vector<BarSkill> bar;
  // Steps: when the board ends this panel's own action and its slide into a new cell, and the
  // last hit on it already sent. It acts only once all are past, so that no hit snaps it back
  // in the middle of its wind-up; it is hit only after its own action's hit. A sliding panel
  // may be hit: the board places it by the slide again on the next step.
  std::int64_t busy_until = 0;
  std::int64_t slide_until = 0;
  std::int64_t hit_until = 0;
  std::int64_t ready() const { return std::max({busy_until, slide_until, hit_until + 1}); }
  bool alive() const { return hp > 0; }
};

// Values far beyond any the game reaches are held here, so that no product overflows.
constexpr double kValueCap = 1e12;

std::int64_t scaled(std::int64_t v, double f) {
  return static_cast<std::int64_t>(
      std::clamp(std::floor(static_cast<double>(v) * f), 0.0, kValueCap));
}

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

std::string share(const Unit& u) {
  return hp_share(u.hp, u.max_hp);
}

std::string clean(std::string_view text) {
  std::string out;
  for (const char ch : text)
    if (ch != '|' && ch != ';' && ch != '[' && ch != ']' && ch != '^') out.push_back(ch);
  return out;
}

class Fight {
 public:
  Fight(const Setup& setup, std::uint64_t seed) : setup_(setup), rng_(seed) {}

  Result run();

 private:
  int roll(int below) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(below)); }
  bool chance(int percent) { return percent > 0 && roll(100) < percent; }

  void add_unit(int side, std::size_t i, const Fighter& f);
  void emit(std::int64_t step, std::string text);
  bool side_alive(int side) const;
  Unit* pick_target(const Unit& u);
  int choose_skill(const Unit& u, const Unit& target, std::int64_t earliest) const;
  int forced_skill(const Unit& u, int turn, std::int64_t earliest);
  bool heal_of_use(const Unit& u, const BarSkill& b) const;
  void act(Unit& u);
  void plain_attack(Unit& u, Unit& t);
  void damage_skill(Unit& u, Unit& t, BarSkill& b);
  void support_skill(Unit& u, BarSkill& b);
  void send_action(Unit& u, Unit& t, std::int64_t sh, std::int32_t cri, std::int64_t rehp,
                   std::int32_t jid, bool starts_cooldown);
  std::int64_t take_damage(Unit& t, std::int64_t amount);
  void after_death(Unit& dead, std::int64_t hit_step);
  void finish_at_round_limit();

  const Setup& setup_;
  std::mt19937_64 rng_;
  std::vector<Unit> units_;
  Result result_;
  std::int64_t last_send_ = 1;  // "ss_a2" at step 0, "ss_a" at step 1
  std::int64_t last_beat_ = kFirstActionStep - kBeatSteps;
  bool decided_ = false;
};

void Fight::add_unit(int side, std::size_t i, const Fighter& f) {
  Unit u;
  u.side = side;
  u.index = i;
  u.number = static_cast<std::int32_t>(units_.size());
  u.cell = f.cell >= 0 ? f.cell : cell_of(side, i);
  const Attributes& a = f.attr;
  double hp_f = 1, atk_f = 1, spl_f = 1, def_f = 1;
  for (const Skill& p : f.passives) {
    const double v = 0.01 * std::max(p.level, 0) * tier_factor(p.tier);
    if (p.jid == kQingnang) hp_f += v;
    if (p.jid == kManji) atk_f += v;
    if (p.jid == kFaji) spl_f += v;
    if (p.jid == kShuangfang) def_f += v;
    if (p.jid == kShihuo) u.shihuo += 0.02 * std::max(p.level, 0) * tier_factor(p.tier);
  }
  u.max_hp = std::max<std::int64_t>(1, scaled(a.hp, hp_f));
  u.hp = u.max_hp;
  u.base_attack = u.attack = std::max<std::int64_t>(0, scaled(a.atk, atk_f));
  u.base_spell = u.spell = std::max<std::int64_t>(0, scaled(a.mat, spl_f));
  u.base_defence = u.defence = std::max<std::int64_t>(0, scaled(a.def, def_f));
  u.base_spell_defence = u.spell_defence = std::max<std::int64_t>(0, scaled(a.mdf, def_f));
  u.rage = std::clamp(a.rage, 0, kRageMax);
  u.lifesteal = std::clamp(a.xixue, 0, 100);
  u.double_strike = std::clamp(a.shuangbei, 0, 100);
  u.triple_strike = std::clamp(a.sibei, 0, 100);
  u.speed = f.speed;
  for (const Skill& s : f.bar) {
    if (u.bar.size() >= kBarSlots) break;
    BarSkill b;
    b.s = s;
    float lq = 0;
    if (!skill_costs(s.jid, b.nq, lq)) b.nq = kRageMax + 1;  // never cast
    b.cooldown_steps = static_cast<std::int64_t>(std::ceil(lq * 1000.0f / kStepMs));
    u.bar.push_back(b);
  }
  units_.push_back(std::move(u));
}

void Fight::emit(std::int64_t step, std::string text) {
  last_send_ = std::max(last_send_, step);
  result_.messages.push_back({step * kStepMs, std::move(text)});
}

bool Fight::side_alive(int side) const {
  return std::any_of(units_.begin(), units_.end(),
                     [&](const Unit& u) { return u.side == side && u.alive(); });
}

// The nearest row of the other side first, then the nearest column, then the lowest number.
Unit* Fight::pick_target(const Unit& u) {
  Unit* best = nullptr;
  auto key = [&](const Unit& t) {
    return std::array<std::int32_t, 3>{std::abs(row(t.cell) - row(u.cell)),
                                       std::abs(column(t.cell) - column(u.cell)), t.number};
  };
  for (Unit& t : units_) {
    if (t.side == u.side || !t.alive()) continue;
    if (best == nullptr || key(t) < key(*best)) best = &t;
  }
  return best;
}

// The skill to cast: first a ready, affordable support skill of use now, in bar order; else
// the ready damage skill that has waited longest (bar order on a tie), when its rage is there
// (else the rage is saved up for it), so that every damage skill comes round. -1 for none: a
// plain attack.
int Fight::choose_skill(const Unit& u, const Unit& target, std::int64_t earliest) const {
  int damage = -1;
  for (std::size_t i = 0; i < u.bar.size(); ++i) {
    const BarSkill& b = u.bar[i];
    const int found = static_cast<int>(i);
    if (b.s.level < 1 || b.nq > kRageMax || b.ready_at > earliest) continue;
    const bool affordable = b.nq <= u.rage;
    switch (b.s.jid) {
      case kDaoji:
      case kYuanji:
      case kLingyu:
        if (affordable) return found;
        break;
      case kFusu:
        if (affordable && heal_of_use(u, b)) return found;
        break;
      case kQiangdun:
        if (!affordable) break;
        for (const Unit& a : units_)
          if (a.side == u.side && a.alive() && a.shield == 0) return found;
        break;
      case kShenshu:
        if ((target.max_hp - target.hp) * 5 < target.max_hp) break;
        [[fallthrough]];
      case kShenfa:
      case kQiangji:
      case kYongqi:
        if (damage < 0 || b.ready_at < u.bar[static_cast<std::size_t>(damage)].ready_at)
          damage = found;
        break;
      default:
        break;  // passive skills on the bar are not cast
    }
  }
  if (damage >= 0 && u.bar[static_cast<std::size_t>(damage)].nq > u.rage) return -1;
  return damage;
}

// 复苏 is of use when an ally below kHealBelow of its hit points would regain at least 1.
bool Fight::heal_of_use(const Unit& u, const BarSkill& b) const {
  for (const Unit& a : units_) {
    if (a.side != u.side || !a.alive()) continue;
    const double lost = static_cast<double>(a.max_hp - a.hp);
    if (static_cast<double>(a.hp) < kHealBelow * static_cast<double>(a.max_hp) &&
        lost * 0.01 * b.s.level * tier_factor(b.s.tier) >= 1)
      return true;
  }
  return false;
}

// The bar index of the skill cast at this turn by the fighter's own choice, -1 for none (the
// engine chooses). Records what became of the cast.
int Fight::forced_skill(const Unit& u, int turn, std::int64_t earliest) {
  const auto& casts = setup_.casts;
  for (std::size_t c = 0; c < casts.size(); ++c) {
    if (casts[c].side != u.side || casts[c].fighter != u.index || casts[c].turn != turn) continue;
    CastOutcome& outcome = result_.casts[c];
    outcome = CastOutcome::kNotOnBar;
    for (std::size_t i = 0; i < u.bar.size(); ++i) {
      const BarSkill& b = u.bar[i];
      if (b.s.jid != casts[c].jid) continue;
      const bool active = b.s.jid == kShenfa || b.s.jid == kQiangji || b.s.jid == kFusu ||
                          b.s.jid == kShenshu || b.s.jid == kQiangdun || b.s.jid == kYongqi ||
                          b.s.jid == kDaoji || b.s.jid == kYuanji || b.s.jid == kLingyu;
      if (!active || b.s.level < 1 || b.nq > kRageMax)
        outcome = CastOutcome::kNotCastable;
      else if (b.ready_at > earliest)
        outcome = CastOutcome::kCooling;
      else if (b.nq > u.rage)
        outcome = CastOutcome::kNoRage;
      else if (b.s.jid == kFusu && !heal_of_use(u, b))
        outcome = CastOutcome::kUseless;
      else
        outcome = CastOutcome::kCast;
      return outcome == CastOutcome::kCast ? static_cast<int>(i) : -1;
    }
    return -1;
  }
  return -1;
}

std::int64_t Fight::take_damage(Unit& t, std::int64_t amount) {
  const std::int64_t removed = std::min(t.hp, std::max<std::int64_t>(0, amount));
  t.hp -= removed;
  if (removed > 0) t.rage = std::min(kRageMax, t.rage + kRagePerHit);
  return removed;
}

// Critical, triple and sixfold hits: a double roll and a triple roll; both make sixfold.
std::int32_t hit_kind(bool dbl, bool tri) {
  if (dbl && tri) return kCriSixfold;
  if (tri) return kCriTriple;
  if (dbl) return kCriDouble;
  return kCriPlain;
}
std::int64_t hit_multiplier(std::int32_t cri) {
  switch (cri) {
    case kCriDouble:
      return 2;
    case kCriTriple:
      return 3;
    case kCriSixfold:
      return 6;
    default:
      return 1;
  }
}

// Damage of `raw` against `def`: raw² / (raw + def), at least 1.
std::int64_t mitigated(std::int64_t raw, std::int64_t def) {
  if (raw <= 0) return 1;
  const double r = std::min(static_cast<double>(raw), kValueCap);
  const double d = std::clamp(static_cast<double>(def), 0.0, kValueCap);
  return static_cast<std::int64_t>(std::clamp(std::floor(r * r / (r + d)), 1.0, kValueCap));
}

void Fight::plain_attack(Unit& u, Unit& t) {
  const int spread = 90 + roll(21);
  const std::int32_t cri = hit_kind(chance(u.double_strike), chance(u.triple_strike));
  std::int64_t dmg = std::max<std::int64_t>(1, mitigated(u.attack, t.defence) * spread / 100) *
                     hit_multiplier(cri);
  std::int32_t jid = kJidPlain;
  if (t.shield > 0) {
    const std::int64_t absorbed = std::min(t.shield, dmg);
    t.shield -= absorbed;
    dmg -= absorbed;
    if (t.shield == 0) jid = kJidShieldBreak;
  }
  dmg += scaled(u.spell, u.shihuo);
  u.rage = std::min(kRageMax, u.rage + kRagePerAttack);
  const std::int64_t removed = take_damage(t, dmg);
  const std::int64_t heal = std::min(u.max_hp - u.hp, removed * u.lifesteal / 100);
  u.hp += heal;
  send_action(u, t, dmg, cri, heal, jid, false);
}

void Fight::damage_skill(Unit& u, Unit& t, BarSkill& b) {
  const double k = tier_factor(b.s.tier);
  const double lv = b.s.level;
  std::int64_t dmg = 1;
  switch (b.s.jid) {
    case kShenfa:
      dmg = mitigated(scaled(u.spell, (1 + 0.1 * lv) * k), t.spell_defence);
      break;
    case kQiangji:
      dmg = mitigated(scaled(u.attack, (1 + 0.1 * lv) * k), t.defence);
      break;
    case kShenshu:
      dmg = std::max<std::int64_t>(1, scaled(t.max_hp - t.hp, 0.04 * lv * k));
      break;
    case kYongqi:
      dmg = std::max<std::int64_t>(1, scaled(u.defence + u.spell_defence, 0.1 * lv * k));
      break;
    default:
      break;
  }
  const int spread = 90 + roll(21);
  const std::int32_t cri = hit_kind(chance(u.double_strike), chance(u.triple_strike));
  dmg = std::max<std::int64_t>(1, dmg * spread / 100) * hit_multiplier(cri);
  u.rage -= b.nq;
  const std::int64_t removed = take_damage(t, dmg);
  const std::int64_t heal = std::min(u.max_hp - u.hp, removed * u.lifesteal / 100);
  u.hp += heal;
  send_action(u, t, dmg, cri, heal, b.s.jid, b.cooldown_steps > 0);
}

void Fight::send_action(Unit& u, Unit& t, std::int64_t sh, std::int32_t cri, std::int64_t rehp,
                        std::int32_t jid, bool cooldown) {
  const std::int64_t d = hit_steps(u.cell, t.cell);
  const std::int64_t send = std::max({last_send_ + 1, u.ready(), t.busy_until - d - kLatencySteps,
                                      last_beat_ + kBeatSteps - d - kLatencySteps});
  const std::int64_t hit = send + kLatencySteps + d;
  last_beat_ = hit;
  u.busy_until = hit + 1;
  t.hit_until = std::max(t.hit_until, hit);
  const bool mine = u.number == 0 && cooldown;
  for (BarSkill& b : u.bar)
    if (b.s.jid == jid) b.ready_at = send + kLatencySteps + b.cooldown_steps;
  const std::string values = std::to_string(clamp32(sh)) + "]" + share(u) + "]" + share(t) + "]" +
                             std::to_string(cri) + "]" + std::to_string(clamp32(rehp)) + "]" +
                             std::to_string(u.rage) + "]" + std::to_string(t.rage) + "]" +
                             std::to_string(jid);
  emit(send, (Msg("ss_b") << u.number << t.number << values << (mine ? 1 : 0)).s);
  ++result_.actions;
  if (u.side == 0) result_.damage_dealt += sh;
  if (t.side == 0) result_.damage_taken += sh;
  if (!t.alive()) after_death(t, hit);
}

void Fight::support_skill(Unit& u, BarSkill& b) {
  const double k = tier_factor(b.s.tier);
  const double lv = b.s.level;
  u.rage -= b.nq;
  // Shown after the last hit, without a beat of its own: the board shows it at once.
  const std::int64_t send = std::max({last_send_ + 1, u.ready(), last_beat_ + 1 - kLatencySteps});
  b.ready_at = send + kLatencySteps + b.cooldown_steps;
  const int cd = (u.number == 0 && b.cooldown_steps > 0) ? 1 : 0;
  Msg m("ss_rep");
  auto event = [](const std::string& wsz, const std::string& bfb, std::int64_t rehp, int nq,
                  int cd_flag, std::int32_t style) {
    return wsz + "]" + bfb + "]" + std::to_string(clamp32(rehp)) + "]" + std::to_string(nq) + "]" +
           std::to_string(cd_flag) + "]" + std::to_string(style);
  };
  if (b.s.jid == kFusu) {
    // One event per healed ally: each carries its own amount and rage.
    bool first = true;
    for (Unit& a : units_) {
      if (a.side != u.side || !a.alive()) continue;
      const std::int64_t heal = std::min(a.max_hp - a.hp, scaled(a.max_hp - a.hp, 0.01 * lv * k));
      if (heal < 1) continue;
      a.hp += heal;
      m << event(std::to_string(a.number), share(a), heal, a.rage, first ? cd : 0, 0);
      first = false;
    }
  } else if (b.s.jid == kQiangdun) {
    const std::int64_t amount = std::max<std::int64_t>(1, scaled(u.defence, 0.1 * lv * k));
    std::string wsz;
    for (Unit& a : units_) {
      if (a.side != u.side || !a.alive()) continue;
      a.shield = std::max(a.shield, amount);
      if (!wsz.empty()) wsz.push_back('[');
      wsz += std::to_string(a.number);
    }
    m << event(wsz, share(u), 0, u.rage, cd, 1);
  } else {
    const double gain = 0.005 * lv * k;
    if (b.s.jid == kDaoji) u.attack += scaled(u.base_attack, gain);
    if (b.s.jid == kYuanji) u.spell += scaled(u.base_spell, gain);
    if (b.s.jid == kLingyu) {
      u.defence += scaled(u.base_defence, gain);
      u.spell_defence += scaled(u.base_spell_defence, gain);
    }
    m << event(std::to_string(u.number), share(u), 0, u.rage, cd, b.s.jid);
  }
  u.busy_until = std::max(u.busy_until, send + kLatencySteps + 1);
  emit(send, std::move(m.s));
}

// The fighter behind a fallen one in the same column steps up into its cell, and those behind
// follow, one row each.
void Fight::after_death(Unit& dead, std::int64_t hit_step) {
  if (decided_ || !side_alive(0) || !side_alive(1)) return;  // decided: nobody moves
  const std::int32_t back = dead.side == 0 ? 4 : -4;         // one row further from the enemy
  std::int32_t vacant = dead.cell;
  for (;;) {
    Unit* behind = nullptr;
    for (Unit& u : units_)
      if (u.side == dead.side && u.alive() && u.cell == vacant + back) behind = &u;
    if (behind == nullptr) return;
    const std::int64_t send =
        std::max({last_send_ + 1, hit_step + kDeathPauseSteps, behind->ready()});
    const std::int32_t from = behind->cell;
    behind->cell = vacant;
    behind->slide_until = send + kLatencySteps + kMoveSteps;
    emit(send, (Msg("ss_aw") << behind->number << vacant).s);
    vacant = from;
  }
}

void Fight::act(Unit& u) {
  Unit* t = pick_target(u);
  if (t == nullptr) return;
  const std::int64_t earliest = std::max(last_send_ + 1, u.ready()) + kLatencySteps;
  const int turn = u.turns++;
  result_.turns.push_back({u.side, u.index, turn, result_.messages.size()});
  int chosen = forced_skill(u, turn, earliest);
  if (chosen < 0) chosen = choose_skill(u, *t, earliest);
  if (chosen < 0) return plain_attack(u, *t);
  BarSkill& b = u.bar[static_cast<std::size_t>(chosen)];
  switch (b.s.jid) {
    case kFusu:
    case kQiangdun:
    case kDaoji:
    case kYuanji:
    case kLingyu:
      return support_skill(u, b);
    default:
      return damage_skill(u, *t, b);
  }
}

// At the round limit the side with the larger share of its hit points left wins (the
// defending side on a tie), and the winners strike down the losers still standing: the board
// ends a battle only at a death shown after the result is known.
void Fight::finish_at_round_limit() {
  result_.round_limit = true;
  decided_ = true;
  double left[2] = {0, 0};
  double total[2] = {0, 0};
  for (const Unit& u : units_) {
    left[u.side] += static_cast<double>(std::max<std::int64_t>(0, u.hp));
    total[u.side] += static_cast<double>(u.max_hp);
  }
  const int winner = left[0] / total[0] > left[1] / total[1] ? 0 : 1;
  for (Unit& loser : units_) {
    if (loser.side == winner || !loser.alive()) continue;
    Unit* striker = nullptr;
    for (Unit& w : units_)
      if (w.side == winner && w.alive() && (striker == nullptr || w.ready() < striker->ready()))
        striker = &w;
    const std::int64_t sh = loser.hp;
    const std::int32_t jid = loser.shield > 0 ? kJidShieldBreak : kJidPlain;
    loser.shield = 0;
    take_damage(loser, sh);
    send_action(*striker, loser, sh, kCriPlain, 0, jid, false);
  }
}

Result Fight::run() {
  for (int side = 0; side < 2; ++side) {
    const auto& fs = setup_.sides[static_cast<std::size_t>(side)];
    if (fs.empty() || fs.size() > kMaxPerSide)
      throw std::invalid_argument("a battle side needs 1 to 12 fighters");
    for (std::size_t i = 0; i < fs.size(); ++i) add_unit(side, i, fs[i]);
  }
  result_.casts.assign(setup_.casts.size(), CastOutcome::kNotReached);
  result_.messages.push_back({0, (Msg("ss_a2") << clean(setup_.kind)).s});
  Msg roster("ss_a");
  for (std::size_t side = 0; side < 2; ++side)
    for (std::size_t i = 0; i < setup_.sides[side].size(); ++i) {
      const Fighter& f = setup_.sides[side][i];
      const Unit& u = units_[side == 0 ? i : setup_.sides[0].size() + i];
      roster << (Rec() << u.cell << share(u) << clean(f.name) << clean(f.pic)).s;
    }
  result_.messages.push_back({kStepMs, std::move(roster.s)});
  for (Unit& u : units_) u.busy_until = kFirstActionStep;

  std::vector<std::size_t> order(units_.size());
  while (side_alive(0) && side_alive(1)) {
    if (result_.rounds == kMaxRounds) {
      finish_at_round_limit();
      break;
    }
    ++result_.rounds;
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return units_[a].speed > units_[b].speed;
    });
    for (const std::size_t i : order) {
      if (!side_alive(0) || !side_alive(1)) break;
      if (units_[i].alive()) act(units_[i]);
    }
  }
  result_.victory = side_alive(0);
  std::string line1 = setup_.line1;
  std::string line2 = setup_.line2;
  if (line1.empty())
    line1 = (result_.round_limit ? std::to_string(kMaxRounds) + "回合未分胜负,按剩余血量判定"
                                 : "共战斗" + std::to_string(result_.rounds) + "回合");
  if (line2.empty())
    line2 = "造成伤害:" + std::to_string(result_.damage_dealt) +
            " 承受伤害:" + std::to_string(result_.damage_taken);
  // Right after the last action: known before the last death is shown.
  emit(last_send_ + 1,
       (Msg("ss_js") << (result_.victory ? 2 : 1) << clean(line1) << clean(line2)).s);
  return std::move(result_);
}

}  // namespace

std::string hp_share(std::int64_t hp, std::int64_t max) {
  if (hp <= 0 || max <= 0) return "0";
  double f = std::floor(static_cast<double>(hp) / static_cast<double>(max) * 10000.0) / 10000.0;
  f = std::clamp(f, 0.0001, 1.0);
  return gamedata::format_float(static_cast<float>(f));
}

std::int32_t cell_of(int side, std::size_t i) {
  static constexpr std::int32_t kColumns[4] = {1, 2, 0, 3};
  const auto r = static_cast<std::int32_t>(i / 4);
  // Side 0 on rows 4, 5, 6 (front first), side 1 on rows 2, 1, 0.
  const std::int32_t board_row = side == 0 ? 4 + r : 2 - r;
  return board_row * 4 + kColumns[i % 4];
}

std::int64_t hit_steps(std::int32_t from, std::int32_t to) {
  auto x = [](std::int32_t c) { return static_cast<double>(column(c)) * 250.0; };
  auto y = [](std::int32_t c) { return -static_cast<double>(row(c)) * 250.0; };
  const int ox = column(from) < column(to) ? -2 : column(from) > column(to) ? 2 : 0;
  const int oy = row(from) < row(to) ? 2 : row(from) > row(to) ? -2 : 0;
  double sx = x(from) + 25.0 * ox;
  double sy = y(from) + 25.0 * oy;
  const double tx = x(to);
  const double ty = y(to);
  for (std::int64_t k = 0; k < 1000; ++k) {
    const double dx = sx - tx;
    const double dy = sy - ty;
    if (std::abs(dx) <= 120 || std::abs(dx) > 800 || std::abs(dy) > 800) return 25 + k;
    sx -= 10.0 * sign(dx);
    sy -= 10.0 * sign(dy);
  }
  return 1025;
}

bool skill_costs(std::int32_t jid, std::int32_t& nq, float& lq) {
  const auto& c = catalogue();
  if (jid < 0 || static_cast<std::size_t>(jid) >= c.size()) return false;
  nq = c[static_cast<std::size_t>(jid)].nq;
  lq = c[static_cast<std::size_t>(jid)].lq;
  return true;
}

Result fight(const Setup& setup, std::uint64_t seed) {
  return Fight(setup, seed).run();
}

std::vector<std::string> battle_messages(const Setup& setup, std::uint64_t seed) {
  std::vector<std::string> out;
  for (TimedMessage& m : fight(setup, seed).messages) out.push_back(std::move(m.text));
  return out;
}

Fighter fighter_of(const PlayerData& p) {
  Fighter f;
  f.name = p.name;
  std::int32_t look = p.touxiang + 1;
  for (const Skin& s : p.skins)
    if (s.shiyong == 1) look = s.pid;
  f.pic = "juese0" + std::to_string(look);
  // attributes_of holds the passive skills that raise attributes; 弑火 acts in battle.
  f.attr = attributes_of(p);
  f.attr.shuangbei += kBaseDoubleStrike;
  f.attr.sibei += kBaseTripleStrike;
  f.speed = 100 + std::clamp(p.level, 1, 180);
  for (const OwnedSkill& s : p.skills) {
    const Skill k{s.jid, s.level, s.jieduan};
    if (s.jid == kShihuo) f.passives.push_back(k);
    if (s.shiyong == 1 && f.bar.size() < kBarSlots) f.bar.push_back(k);
  }
  return f;
}

Setup test_setup(const PlayerData& p) {
  Setup s;
  s.kind = "xmbat";
  s.sides[0].push_back(fighter_of(p));
  Fighter demon;
  demon.name = "心魔";
  demon.pic = "guai_xinmo";
  const Attributes& a = s.sides[0][0].attr;
  demon.attr = a;
  demon.attr.hp = a.hp * 25 / 100;
  demon.attr.atk = a.atk * 25 / 100;
  demon.attr.def = a.def * 25 / 100;
  demon.attr.mat = a.mat * 25 / 100;
  demon.attr.mdf = a.mdf * 25 / 100;
  demon.speed = s.sides[0][0].speed - 1;
  for (int i = 0; i < 3; ++i) s.sides[1].push_back(demon);
  return s;
}

}  // namespace xxs::battle

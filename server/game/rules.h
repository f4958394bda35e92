// The game rules of the reference server: rates, caps, the quest table, the starter kit.
// docs/server-rules.md describes the same numbers for people; keep the two in step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/player.h"

namespace xxs::rules {

inline constexpr std::string_view kClientVersion = "1.2";
inline constexpr std::int32_t kMaxLevel = 180;

// Cultivation pace: the client sends "xiulian" 250 fixed steps after each reply, 5 s at
// 50 steps/s. A request at least kCycleMinMs after the last credited one is credited; an
// earlier one gains nothing and is answered "bushi" so that the client re-arms.
inline constexpr std::int64_t kCycleMs = 5000;
inline constexpr std::int64_t kCycleMinMs = 4500;

// Offline gains: one offline cycle per 4.8 s (the client shows cycles x 4.8 as seconds),
// counted from the last activity, at most 12 hours, nothing under a minute.
inline constexpr double kOfflineCycleSeconds = 4.8;
inline constexpr std::int64_t kOfflineCycleMs = 4800;
inline constexpr std::int64_t kOfflineCapSeconds = 12 * 3600;
inline constexpr std::int64_t kOfflineMinSeconds = 60;

// Chat.
inline constexpr std::size_t kChatMaxCodePoints = 100;
inline constexpr int kChatBurst = 5;                 // messages that may be sent at once
inline constexpr std::int64_t kChatRefillMs = 2000;  // one more message allowed per 2 s

// Names.
inline constexpr std::size_t kNameMaxCodePoints = 12;
inline constexpr std::string_view kGeneratedNamePrefix = "修士";

// Portraits offered by the scene: numbers 0 to kPortraitCount - 1 (sprites juese01 ...).
inline constexpr std::int32_t kPortraitCount = 9;

// Requests per connection: a token bucket against floods (the real client sends a few per
// second at most).
inline constexpr double kRequestBurst = 40;
inline constexpr double kRequestsPerSecond = 20;
inline constexpr double kFastRequestBurst = 2000;
inline constexpr double kFastRequestsPerSecond = 1000;

// Per address (an IPv4 address, or the /64 of an IPv6 one): logins, and among them logins that
// create an account. A login with an identifier nobody has made yet creates one, so guessing
// identifiers is held to the account rate.
inline constexpr double kLoginBurst = 30;
inline constexpr double kLoginsPerSecond = 1;
inline constexpr double kNewAccountBurst = 5;
inline constexpr double kNewAccountsPerSecond = 1.0 / 60;

// Cultivation points needed at level L : the client's own formula (data/formulas.h).
std::int64_t need_jy(std::int32_t level);

// Levels 10, 20, ... wait for a tribulation: cultivation stops at need_jy until it passes.
inline bool is_tribulation_level(std::int32_t level) {
  return level % 10 == 0;
}

// The tribulation: 60 % in every realm (the figure the client shows), +10 points per
// tribulation pill (item 14, 寂灭丹), at most 3 pills; a failure costs need_jy / 2.
inline constexpr std::int32_t kTribulationPillWid = 14;
inline constexpr std::int32_t kTribulationMaxPills = 3;
inline constexpr std::int32_t kTribulationBaseChance = 60;
inline constexpr std::int32_t kTribulationChancePerPill = 10;
inline std::int32_t tribulation_chance(std::int32_t /*level*/, std::int32_t pills) {
  return std::min(100, kTribulationBaseChance + kTribulationChancePerPill * pills);
}
inline std::int64_t tribulation_loss(std::int32_t level) {
  return need_jy(level) / 2;
}

// Cultivation is held at need_jy: a tribulation level or the top level is full.
inline bool at_cap(const PlayerData& p) {
  return p.jy >= need_jy(p.level) && (is_tribulation_level(p.level) || p.level >= kMaxLevel);
}

// Realm name of a level 1 to 180; empty outside.
std::string realm_name(std::int32_t level);

// Spirit roots: two points per level, and 360 more for every reincarnation (the points of a
// whole life, levels 1 to 180, are kept). One point in the wood root adds 1 to the base
// cultivation; one point in another root adds 0.2 % (2 per mille) to its attributes.
inline constexpr std::size_t kRootCount = 5;
inline constexpr std::int32_t kRootHealth = 0;
inline constexpr std::int32_t kRootWood = 1;
inline constexpr std::int32_t kRootWater = 2;
inline constexpr std::int32_t kRootFire = 3;
inline constexpr std::int32_t kRootEarth = 4;
inline constexpr std::int32_t kRootPointsPerLevel = 2;
inline constexpr std::int32_t kRootPointsPerRebirth = 360;
inline constexpr std::int32_t kRootPermillePerPoint = 2;
std::int64_t root_points_total(const PlayerData& p);
std::int64_t root_points_left(const PlayerData& p);

// Reincarnation: open at the top level (180, whatever the cultivation); back to level 1 with no
// cultivation, one reincarnation skill point, and 10 % more cultivation per cycle for every
// reincarnation, for good.
inline constexpr std::int32_t kRebirthLevel = kMaxLevel;
inline constexpr std::int32_t kZsPointsPerRebirth = 1;
inline constexpr std::int32_t kRebirthSpeedPercent = 10;
inline constexpr std::int32_t kMaxRebirths = 1000;

// Lasting speed bonuses besides reincarnation: each level of the spirit pool adds
// kPoolSpeedPercent, membership of a sect kSectSpeedPercent (rows 3 and 4 of addxl_get).
inline constexpr std::int32_t kPoolSpeedPercent = 1;
inline constexpr std::int32_t kSectSpeedPercent = 10;
std::int32_t pool_speed_percent(const PlayerData& p);
std::int32_t sect_speed_percent(const PlayerData& p);

// Cultivation per cycle at game time `at_ms`: base by level plus the wood root, and the bonus
// in percent (reincarnations, the spirit pool, a sect, and the qi pill while it lasts).
struct Speed {
  std::int64_t base = 0;
  std::int32_t bonus_percent = 0;
  std::int64_t gain() const { return base * (100 + bonus_percent) / 100; }
};
Speed speed(const PlayerData& p, std::int64_t at_ms);
// The qi pill's bonus at game time `at_ms` (0 once it has run out).
std::int32_t pill_bonus(const PlayerData& p, std::int64_t at_ms);

// Adds cultivation and raises the level while it reaches need_jy, stopping at a tribulation
// level or at level 180 with the points held at need_jy. Returns the number of levels gained.
std::int32_t add_cultivation(PlayerData& p, std::int64_t gain);

// Offline cycles for an absence of `seconds` (already capped): the exact quotient, and the
// decimal text that the client turns back into the same whole seconds (cycles x 4.8).
std::string offline_cycles_text(std::int64_t seconds);
std::int64_t offline_whole_cycles(std::int64_t seconds);

// Account identifiers: 1 to 64 characters of A-Z a-z 0-9 . _ - + = / (the client makes eight
// digits; a store SDK gives an open identifier).
bool valid_tapid(std::string_view tapid);

// Rename checks; returns the refusal reason shown to the player, or nothing when acceptable.
// Uniqueness is checked by the caller.
std::optional<std::string> check_name(std::string_view name);
bool is_generated_name(std::string_view name);
std::string generated_name(std::int64_t player_id);

// The main quest line.
enum class QuestKind { cycles, level, rename, chat, portrait };
struct QuestStep {
  QuestKind kind;
  std::int64_t target;
  std::string title;
  std::string description;
  std::int32_t reward_stones;
  std::int32_t reward_iron;
};
// The written steps of the line; quest_at(i) goes on past them.
const std::vector<QuestStep>& quest_line();
// Step i (from 0) of a line that never runs out: after the written steps, one step per
// kQuestLevelStride levels up to the top level, then one for every kQuestCyclesStride
// cultivation cycles in all, with rewards growing by step; nothing for a negative i.
inline constexpr std::int32_t kQuestLevelStride = 5;
inline constexpr std::int64_t kQuestCyclesStride = 50000;
inline constexpr std::int64_t kQuestStonesBase = 50000, kQuestStonesPerStep = 10000;
inline constexpr std::int64_t kQuestIronBase = 3000, kQuestIronPerStep = 500;
std::optional<QuestStep> quest_at(std::int32_t i);
// Progress toward the step's target, clamped to [0, target].
std::int64_t quest_progress(const QuestStep& step, const PlayerData& p);

// A new account as it starts: level 1, no cultivation, the starter kit.
PlayerData new_player(std::int64_t id, std::string tapid, std::int64_t now_ms);

}  // namespace xxs::rules

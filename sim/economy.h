// The economy simulator: bots that play the reference server's real rules through its message
// entry point, on a simulated clock, one bot per kind of player, day by day.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace xxs {
struct PlayerData;
}

namespace xxs::sim {

// How a kind of player spends a day: it logs in once, stays online for `online_minutes`
// (cultivating every 5 s and doing its chores), then is offline until the next day's login.
struct Kind {
  std::string name;
  std::int32_t online_minutes = 0;
};
// idle (a few minutes), casual (an hour), active (six hours).
const std::vector<Kind>& kinds();
const Kind& kind_named(const std::string& name);  // throws std::invalid_argument

// The currencies and materials followed day by day, by item kind.
struct Currency {
  std::int32_t wid;
  const char* name;  // column name of the CSV
};
const std::vector<Currency>& currencies();

// The features whose first use is recorded, and the day (from 1) by which each kind of player
// is meant to have used each (the target table of docs/server-rules.md); 0: not within the
// first month.
struct Feature {
  const char* name;
  std::int32_t idle_day;
  std::int32_t casual_day;
  std::int32_t active_day;
  std::int32_t day_for(const std::string& kind) const {
    return kind == "idle" ? idle_day : kind == "active" ? active_day : casual_day;
  }
};
const std::vector<Feature>& features();

// One simulated day of one bot, as it stands at the end of the day's session.
struct Day {
  std::int32_t day = 0;  // from 1
  std::int32_t level = 0;
  std::string realm;
  std::vector<std::int64_t> held;       // per currencies(), in order
  std::vector<std::string> first_used;  // features used for the first time that day
  std::int32_t progress_actions = 0;    // wins, purchases, upgrades and claims that day
};

struct Run {
  Kind kind;
  std::vector<Day> days;
  std::map<std::string, std::int32_t> first_day;  // feature -> day first used
};

// Sees the bot's player at the end of each day's session (after its logout), e.g. to store it.
using DayHook = std::function<void(std::int32_t day, const PlayerData& player)>;

// Plays `days` days for one kind of player; the same seed gives the same run.
Run simulate(const Kind& kind, std::int32_t days, std::uint64_t seed = 1,
             const DayHook& after_day = {});

// The target rows a run of `days` days misses: "feature (day N, target M)" or "feature (never,
// target M)"; empty when the table holds.
std::vector<std::string> missed_targets(const Run& run);

// Day-by-day table for people, and the CSV (kind,day,level,realm,currencies...,first_used).
void print_table(const Run& run, std::ostream& out);
void write_csv_header(std::ostream& out);
void write_csv(const Run& run, std::ostream& out);

}  // namespace xxs::sim

// xiuxian-simulate [DAYS] [--csv FILE] [--kind NAME] [--save-db FILE --save-day N]: plays DAYS
// days (default 30) for each kind of player against the server's rules and prints the
// day-by-day table and the target rows missed. --save-db stores the player of the one kind
// asked for as it stands after day N in a server database (to look at it in the client).
// Exit 0 when every target holds, 3 when one is missed, 2 on a bad command line.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "game/player.h"
#include "sim/economy.h"
#include "store/store.h"
#include "util/log.h"

int main(int argc, char** argv) {
  using namespace xxs::sim;
  std::int32_t days = 30;
  std::string csv, save_db;
  std::int32_t save_day = 0;
  std::vector<Kind> which;
  const std::string usage =
      "usage: xiuxian-simulate [DAYS] [--csv FILE] [--kind idle|casual|active]";
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--help" || a == "-h") {
        std::cout << usage << "\n";
        return 0;
      }
      if (a == "--csv" && i + 1 < argc) {
        csv = argv[++i];
      } else if (a == "--save-db" && i + 1 < argc) {
        save_db = argv[++i];
      } else if (a == "--save-day" && i + 1 < argc) {
        save_day = std::stoi(argv[++i]);
      } else if (a == "--kind" && i + 1 < argc) {
        which.push_back(kind_named(argv[++i]));
      } else {
        std::size_t used = 0;
        const int n = std::stoi(a, &used);
        if (used != a.size() || n < 1 || n > 3650) throw std::invalid_argument("DAYS: 1 to 3650");
        days = n;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n" << usage << "\n";
    return 2;
  }
  if (!save_db.empty() && (which.size() != 1 || save_day < 1 || save_day > days)) {
    std::cerr << "--save-db needs one --kind and a --save-day from 1 to DAYS\n" << usage << "\n";
    return 2;
  }
  if (which.empty()) which = kinds();
  xxs::set_log_level(xxs::LogLevel::warn);
  std::ofstream file;
  if (!csv.empty()) {
    file.open(csv);
    if (!file) {
      std::cerr << "cannot write " << csv << "\n";
      return 1;
    }
    write_csv_header(file);
  }
  bool held = true;
  const auto started = std::chrono::steady_clock::now();
  for (const Kind& k : which) {
    DayHook hook;
    if (!save_db.empty())
      hook = [&](std::int32_t day, const xxs::PlayerData& p) {
        if (day != save_day) return;
        try {
          xxs::Store store(save_db);
          store.save({xxs::PlayerSave{p, xxs::kDirtyAll}});
        } catch (const std::exception& e) {
          std::cerr << "cannot store the player in " << save_db << ": " << e.what() << "\n";
          std::exit(1);
        }
      };
    const Run run = simulate(k, days, 1, hook);
    print_table(run, std::cout);
    if (file) write_csv(run, file);
    const auto missed = missed_targets(run);
    std::cout << "targets (" << k.name << "): " << (missed.empty() ? "all met" : "missed:");
    for (const auto& m : missed) std::cout << " " << m << ";";
    std::cout << "\n\n";
    held = held && missed.empty();
  }
  // The budget is 2 minutes for 30 days of the three kinds on one core.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double budget = 120.0 * days / 30 * static_cast<double>(which.size()) / 3;
  std::cout << "simulated " << days << " days x " << which.size() << " bots in " << seconds
            << " s (budget " << budget << " s; ratio " << seconds / budget << ")\n";
  return held ? 0 : 3;
}

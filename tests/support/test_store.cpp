/*
 * Chooses the store a test's server runs on: the given SQLite file, or a zone in the test cluster
 * when XIUXIAN_TEST_STORE is "postgres". with_store turns that choice into command-line arguments,
 * leaving out the zone and key when they have their defaults.
 */
#include "support/test_store.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>

#include "support/pg_test.h"

namespace support {

StoreSpec store_for(const std::filesystem::path& sqlite_file) {
  const char* kind = std::getenv("XIUXIAN_TEST_STORE");
  if (kind == nullptr || std::string(kind) != "postgres") return {sqlite_file.string(), "main", ""};
  char name[32];
  std::snprintf(name, sizeof name, "e%016zx", std::hash<std::string>{}(sqlite_file.string()));
  static std::mutex m;
  static std::set<std::string> emptied;
  std::lock_guard lock(m);
  // Only the first call for a file in this process empties its zone, so a server started again on
  // the same file finds its data.
  if (emptied.insert(name).second) {
    pg_drop_zone(name);
  }
  // The zone's account key stays with the test's files.
  return {pg_uri(), name, sqlite_file.string() + ".key"};
}

std::vector<std::string> with_store(std::vector<std::string> args,
                                    const std::filesystem::path& sqlite_file) {
  const StoreSpec s = store_for(sqlite_file);
  args.push_back("--db");
  args.push_back(s.db);
  if (s.zone != "main") {
    args.push_back("--zone");
    args.push_back(s.zone);
  }
  if (!s.key.empty()) {
    args.push_back("--account-key");
    args.push_back(s.key);
  }
  return args;
}

}  // namespace support

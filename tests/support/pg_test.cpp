/*
 * Finds or starts the PostgreSQL cluster the tests run on and gives a test a schema name of its
 * own there. The socket folder is settled on the first call of pg_uri and kept for the whole
 * process, while each drop opens and closes its own connection. Failing to start or reach the
 * cluster throws std::runtime_error.
 */
#include "support/pg_test.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace support {
namespace {

std::string script() {
  return std::string(XIUXIAN_SOURCE_DIR) + "/tests/support/pg_cluster.sh";
}

// Started for this process only; stopped when the process ends.
struct OwnCluster {
  std::string dir;
  OwnCluster() {
    char templ[] = "/tmp/xiuxian-pg-XXXXXX";
    if (::mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = templ;
    if (std::system((script() + " start " + dir).c_str()) != 0)
      throw std::runtime_error("could not start a PostgreSQL cluster in " + dir);
  }
  ~OwnCluster() { (void)std::system((script() + " stop " + dir).c_str()); }
};

std::string cluster_dir() {
  // An empty variable counts as unset. The static below is built only when control gets to it, so
  // a process that was given a folder neither starts nor stops a cluster.
  if (const char* d = std::getenv("XIUXIAN_TEST_PG_DIR"); d && *d) return d;
  static OwnCluster own;
  return own.dir;
}

}  // namespace

const std::string& pg_uri() {
  static const std::string uri = "postgresql:///postgres?host=" + cluster_dir() + "&user=postgres";
  return uri;
}

std::string pg_fresh_zone() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string full = info ? std::string(info->test_suite_name()) + "." + info->name() : "zone";
  char name[32];
  // The hash of "Suite.Test" gives "t" and 16 hex digits. The name repeats from run to run, so the
  // drop finds what an earlier run left; a second call within one test empties the zone again.
  std::snprintf(name, sizeof name, "t%016zx", std::hash<std::string>{}(full));
  pg_drop_zone(name);
  return name;
}

void pg_drop_zone(const std::string& zone) {
  PGconn* c = PQconnectdb(pg_uri().c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    const std::string msg = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("cannot reach the test cluster: " + msg);
  }
  char* quoted = PQescapeIdentifier(c, zone.c_str(), zone.size());
  PQclear(PQexec(c, ("SET client_min_messages=warning; DROP SCHEMA IF EXISTS " +
                     std::string(quoted ? quoted : "\"\"") + " CASCADE")
                        .c_str()));
  PQfreemem(quoted);
  PQfinish(c);
}

}  // namespace support

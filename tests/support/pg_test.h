// The throwaway PostgreSQL cluster of the tests. Under ctest the `pg` fixture starts one for
// the whole run (XIUXIAN_TEST_PG_DIR names its socket folder); a test binary started by hand
// starts its own on first use and stops it at exit.
#pragma once

#include <string>

namespace support {

// The connection URI of the cluster's `postgres` database (Unix socket, no password).
const std::string& pg_uri();
// A zone name of this test's own, emptied of anything an earlier run left in it.
std::string pg_fresh_zone();
// Drops the zone's schema with everything in it, if there is one.
void pg_drop_zone(const std::string& zone);

}  // namespace support

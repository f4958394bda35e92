// Where a test's server keeps its game: the SQLite file the test names or, when the run asks
// for the PostgreSQL store (XIUXIAN_TEST_STORE=postgres), a zone of the test cluster named
// after that file, so that the same tests play against both engines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

struct StoreSpec {
  std::string db;             // a SQLite path or a PostgreSQL URI
  std::string zone = "main";  // PostgreSQL's schema
  std::string key;            // the account key's file; empty: the default beside the file
};

// The same file gives the same zone for the life of the process (a server restarted on it
// finds its players); a zone is emptied the first time it is named.
StoreSpec store_for(const std::filesystem::path& sqlite_file);
// `args` followed by the server's arguments for that store: --db, and --zone and --account-key
// (kept in the test's own folder, beside the SQLite file it stands for) where there are.
std::vector<std::string> with_store(std::vector<std::string> args,
                                    const std::filesystem::path& sqlite_file);

}  // namespace support

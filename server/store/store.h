// SQLite storage of the players: a versioned schema with migrations, WAL, parameterised
// statements only. One Store is used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/player.h"
#include "util/account_key.h"

struct sqlite3;
struct sqlite3_stmt;

namespace xxs {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  // The schema version this build writes; a database of a newer version is refused.
  static constexpr int kSchemaVersion = 10;
  // The first version that stores accounts by their key rather than their identifier.
  static constexpr int kKeyedSchema = 10;

  // Opens (creating the file and its folder when missing) and migrates. The account key's
  // secret lives beside the file (account_key_path) and is made with a new database. Takes an exclusive
  // lock, so a second server on the same file fails here. Throws StoreError.
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  int schema_version() const;
  // The key that players' `tapid` holds: what a login's identifier is looked up by.
  const AccountKey& account_key() const { return *key_; }
  std::vector<PlayerData> load_all();
  // Writes the snapshots in one transaction; throws StoreError (and rolls back) on failure.
  void save(const std::vector<PlayerSave>& batch);

 private:
  void exec(const char* sql);
  void migrate();
  bool has_players();
  sqlite3_stmt* prepare(const char* sql);
  void save_social(const PlayerData& p);
  void save_services(const PlayerData& p);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::optional<AccountKey> key_;
  std::vector<sqlite3_stmt*> statements_;
  sqlite3_stmt* upsert_player_ = nullptr;
  sqlite3_stmt* delete_items_ = nullptr;
  sqlite3_stmt* insert_item_ = nullptr;
  sqlite3_stmt* delete_equipment_ = nullptr;
  sqlite3_stmt* insert_equipment_ = nullptr;
  sqlite3_stmt* delete_skills_ = nullptr;
  sqlite3_stmt* insert_skill_ = nullptr;
  sqlite3_stmt* delete_skins_ = nullptr;
  sqlite3_stmt* insert_skin_ = nullptr;
  sqlite3_stmt* delete_devours_ = nullptr;
  sqlite3_stmt* insert_devour_ = nullptr;
  sqlite3_stmt* upsert_social_ = nullptr;
  sqlite3_stmt* delete_mails_ = nullptr;
  sqlite3_stmt* insert_mail_ = nullptr;
  sqlite3_stmt* delete_companions_ = nullptr;
  sqlite3_stmt* insert_companion_ = nullptr;
  sqlite3_stmt* delete_plots_ = nullptr;
  sqlite3_stmt* insert_plot_ = nullptr;
  sqlite3_stmt* delete_treasures_ = nullptr;
  sqlite3_stmt* insert_treasure_ = nullptr;
  sqlite3_stmt* upsert_services_ = nullptr;
  sqlite3_stmt* delete_boosts_ = nullptr;
  sqlite3_stmt* insert_boost_ = nullptr;
  sqlite3_stmt* upsert_shop_ = nullptr;
};

// The default database path: $XDG_DATA_HOME/xiuxian/server.db, or
// ~/.local/share/xiuxian/server.db when XDG_DATA_HOME is unset or not absolute.
std::string default_db_path();

}  // namespace xxs

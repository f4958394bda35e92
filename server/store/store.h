// Storage of the players on SQLite or PostgreSQL (store/db.h): a versioned schema with
// numbered migrations, parameterised statements only. One Store is used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/player.h"
#include "store/db.h"
#include "util/account_key.h"

namespace xxs {

class Store {
 public:
  // The schema version this build writes; a database of a newer version is refused.
  static constexpr int kSchemaVersion = 11;
  // The first version that stores accounts by their key rather than their identifier.
  static constexpr int kKeyedSchema = 11;

  // Opens and migrates `spec`: a SQLite file (created with its folders when missing) or a
  // PostgreSQL URI whose tables live in the schema `zone`. A second server on the same file or
  // zone fails here. The account key's secret is read from `key_file` (default:
  // default_account_key_path), made there with a new database. Throws StoreError.
  explicit Store(const std::string& spec, const std::string& zone = "main",
                 const std::string& key_file = "");
  // Migrates `db` up to `target_version`. Below today's version the store can only do that
  // (tests make older databases this way): loads and saves need today's schema. Without a
  // `key_file` the store has no account key and cannot migrate past the keyed version.
  explicit Store(std::unique_ptr<Db> db, int target_version = kSchemaVersion,
                 const std::string& key_file = "");
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  int schema_version() const;
  // The key that players' `tapid` holds: what a login's identifier is looked up by. Throws
  // StoreError for a store opened without a key file.
  const AccountKey& account_key() const;
  std::vector<PlayerData> load_all();
  // Writes the snapshots in one transaction; throws StoreError (and rolls back) on failure.
  void save(const std::vector<PlayerSave>& batch);
  // How many rows each table holds, table by table.
  std::vector<std::pair<std::string, std::int64_t>> row_counts();
  // A consistent copy of the whole game into the new file `path` (SQLite; see Db::backup_to),
  // with a copy of the account key beside it (account_key_path): without it the copy could
  // log nobody in.
  void backup_to(const std::string& path);
  // What logs and errors call this database (a URI without its password).
  const std::string& label() const { return db_->label(); }

 private:
  void migrate(int target, const std::string& key_file);
  void key_accounts();
  bool has_players();
  DbStatement* prepare(const char* sql);
  void save_social(const PlayerData& p);
  void save_services(const PlayerData& p);

  std::unique_ptr<Db> db_;
  std::optional<AccountKey> key_;
  std::string key_file_;  // where key_ was read from
  std::vector<std::unique_ptr<DbStatement>> statements_;
  DbStatement* upsert_player_ = nullptr;
  DbStatement* delete_items_ = nullptr;
  DbStatement* insert_item_ = nullptr;
  DbStatement* delete_equipment_ = nullptr;
  DbStatement* insert_equipment_ = nullptr;
  DbStatement* delete_skills_ = nullptr;
  DbStatement* insert_skill_ = nullptr;
  DbStatement* delete_skins_ = nullptr;
  DbStatement* insert_skin_ = nullptr;
  DbStatement* delete_devours_ = nullptr;
  DbStatement* insert_devour_ = nullptr;
  DbStatement* upsert_social_ = nullptr;
  DbStatement* delete_mails_ = nullptr;
  DbStatement* insert_mail_ = nullptr;
  DbStatement* delete_companions_ = nullptr;
  DbStatement* insert_companion_ = nullptr;
  DbStatement* delete_plots_ = nullptr;
  DbStatement* insert_plot_ = nullptr;
  DbStatement* delete_treasures_ = nullptr;
  DbStatement* insert_treasure_ = nullptr;
  DbStatement* upsert_services_ = nullptr;
  DbStatement* delete_boosts_ = nullptr;
  DbStatement* insert_boost_ = nullptr;
  DbStatement* upsert_shop_ = nullptr;
  DbStatement* upsert_sanctions_ = nullptr;
};

// Copies every player of `from` into `to`, which must hold none, in one transaction, then
// checks that every table holds as many rows on both sides. Returns the players copied;
// throws StoreError on a refusal or a mismatch.
std::size_t copy_store(Store& from, Store& to);

// Where the account key's secret lives by default: beside a SQLite file ("FILE.key"); for a
// PostgreSQL zone, in the default database folder ("account-ZONE.key").
std::string default_account_key_path(const std::string& spec, const std::string& zone);

// The default database path, in the server's own data folder: $XDG_DATA_HOME/xiuxian-server/
// server.db, or ~/.local/share/xiuxian-server/server.db when XDG_DATA_HOME is unset or not
// absolute. The client keeps its settings in .../xiuxian, so resetting it keeps the players.
std::string default_db_path();
// Where earlier versions kept it by default: beside the client's settings.
std::string legacy_db_path();
// Moves the database at `from` (with its WAL files) to `to` when `to` does not exist yet and
// no other process holds `from`; `note` says what it did or why not, for the log.
struct Adoption {
  enum Kind { Nothing, Moved, InUse, Failed } kind;
  std::string note;
};
Adoption adopt_legacy_database(const std::string& from, const std::string& to);

}  // namespace xxs

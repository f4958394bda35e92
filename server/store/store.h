// Storage of the players on SQLite or PostgreSQL (store/db.h): a versioned schema with
// numbered migrations, parameterised statements only. One Store is used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/player.h"
#include "store/db.h"

namespace xxs {

class Store {
 public:
  // The schema version this build writes; a database of a newer version is refused.
  static constexpr int kSchemaVersion = 10;

  // Opens and migrates `spec`: a SQLite file (created with its folders when missing) or a
  // PostgreSQL URI whose tables live in the schema `zone`. A second server on the same file or
  // zone fails here. Throws StoreError.
  explicit Store(const std::string& spec, const std::string& zone = "main");
  // Migrates `db` up to `target_version`. Below today's version the store can only do that
  // (tests make older databases this way): loads and saves need today's schema.
  explicit Store(std::unique_ptr<Db> db, int target_version = kSchemaVersion);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  int schema_version() const;
  std::vector<PlayerData> load_all();
  // Writes the snapshots in one transaction; throws StoreError (and rolls back) on failure.
  void save(const std::vector<PlayerSave>& batch);
  // How many rows each table holds, table by table.
  std::vector<std::pair<std::string, std::int64_t>> row_counts();
  // A consistent copy of the whole game into the new file `path` (SQLite; see Db::backup_to).
  void backup_to(const std::string& path) { db_->backup_to(path); }
  // What logs and errors call this database (a URI without its password).
  const std::string& label() const { return db_->label(); }

 private:
  void migrate(int target);
  DbStatement* prepare(const char* sql);
  void save_social(const PlayerData& p);
  void save_services(const PlayerData& p);

  std::unique_ptr<Db> db_;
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

// The default database path: $XDG_DATA_HOME/xiuxian/server.db, or
// ~/.local/share/xiuxian/server.db when XDG_DATA_HOME is unset or not absolute.
std::string default_db_path();

}  // namespace xxs

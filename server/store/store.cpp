/*
 * Keeps the players in SQL tables through a Db and reads them back whole. The constructor migrates
 * the schema and loads the account key in one transaction, then prepares the write statements,
 * which save() reuses for each player through the Stmt wrapper. load_all() joins the tables in
 * memory: it reads players first, then attaches the rows of the other tables by player id. The
 * column positions there, the parameter numbers in save() and the SQL texts must agree, as nothing
 * checks them at compile time. The rest copies one store into another, chooses file paths and
 * moves a database between folders.
 */
#include "store/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "game/services.h"
#include "util/log.h"

namespace xxs {

namespace {

// Migration k brings the schema from version k to k + 1. Append only; never edit a shipped one.
const char* const kMigrations[] = {
    // 0 -> 1: players and their lists.
    R"sql(
    CREATE TABLE players (
      id            INTEGER PRIMARY KEY,
      tapid         TEXT    NOT NULL UNIQUE,
      name          TEXT    NOT NULL,
      level         INTEGER NOT NULL,
      jy            INTEGER NOT NULL,
      autobattle    INTEGER NOT NULL DEFAULT 0,
      touxiang      INTEGER NOT NULL DEFAULT 0,
      quest_step    INTEGER NOT NULL DEFAULT 0,
      cycles        INTEGER NOT NULL DEFAULT 0,
      flags         INTEGER NOT NULL DEFAULT 0,
      next_item_id  INTEGER NOT NULL DEFAULT 1,
      created_ms    INTEGER NOT NULL,
      last_seen_ms  INTEGER NOT NULL
    );
    -- Names are unique in the game's memory; not a UNIQUE index, so that two renames that
    -- swap names in one save cannot fail halfway.
    CREATE INDEX players_name ON players(name);
    CREATE TABLE items (
      player_id INTEGER NOT NULL REFERENCES players(id),
      id        INTEGER NOT NULL,
      wid       INTEGER NOT NULL,
      count     INTEGER NOT NULL,
      level     INTEGER NOT NULL,
      PRIMARY KEY (player_id, id)
    ) WITHOUT ROWID;
    CREATE TABLE equipment (
      player_id INTEGER NOT NULL REFERENCES players(id),
      id        INTEGER NOT NULL,
      level     INTEGER NOT NULL,
      suo       INTEGER NOT NULL,
      style     INTEGER NOT NULL,
      shiyong   INTEGER NOT NULL,
      zs        INTEGER NOT NULL,
      PRIMARY KEY (player_id, id)
    ) WITHOUT ROWID;
    CREATE TABLE skills (
      player_id INTEGER NOT NULL REFERENCES players(id),
      seq       INTEGER NOT NULL,
      jid       INTEGER NOT NULL,
      level     INTEGER NOT NULL,
      jieduan   INTEGER NOT NULL,
      shiyong   INTEGER NOT NULL,
      PRIMARY KEY (player_id, seq)
    ) WITHOUT ROWID;
    CREATE TABLE skins (
      player_id INTEGER NOT NULL REFERENCES players(id),
      id        INTEGER NOT NULL,
      pid       INTEGER NOT NULL,
      shiyong   INTEGER NOT NULL,
      pname     TEXT    NOT NULL,
      PRIMARY KEY (player_id, id)
    ) WITHOUT ROWID;
    )sql",
    // 1 -> 2: rolled attributes of pieces and skins, devouring, skill points, the qi pill.
    // Skins from before get 5 % on each bonus.
    R"sql(
    ALTER TABLE players ADD COLUMN zs_points INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN zs_points_spent INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN boost_percent INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN boost_cycles INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE equipment ADD COLUMN sudu INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE equipment ADD COLUMN hp INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE equipment ADD COLUMN atk INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE equipment ADD COLUMN def INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE equipment ADD COLUMN xixue INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE equipment ADD COLUMN shuangbei INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE equipment ADD COLUMN sibei INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE equipment ADD COLUMN mat INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE equipment ADD COLUMN mdf INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE skins ADD COLUMN b0 INTEGER NOT NULL DEFAULT 5;
    ALTER TABLE skins ADD COLUMN b1 INTEGER NOT NULL DEFAULT 5;
    ALTER TABLE skins ADD COLUMN b2 INTEGER NOT NULL DEFAULT 5;
    ALTER TABLE skins ADD COLUMN b3 INTEGER NOT NULL DEFAULT 5;
    ALTER TABLE skins ADD COLUMN b4 INTEGER NOT NULL DEFAULT 5;
    CREATE TABLE skin_devours (
      player_id INTEGER NOT NULL REFERENCES players(id),
      skin_id   INTEGER NOT NULL,
      attr      INTEGER NOT NULL,
      seq       INTEGER NOT NULL,
      amount    INTEGER NOT NULL,
      PRIMARY KEY (player_id, skin_id, attr, seq)
    ) WITHOUT ROWID;
    )sql",
    // 2 -> 3: mail, ranking points, sect membership and companions. The sect's name, leader
    // and boss level are kept with each member; a sect is the players who share its id.
    R"sql(
    CREATE TABLE social (
      player_id       INTEGER PRIMARY KEY REFERENCES players(id),
      points          INTEGER NOT NULL DEFAULT 0,
      next_mail_id    INTEGER NOT NULL DEFAULT 1,
      mailed_realm    INTEGER NOT NULL DEFAULT -1,
      sect_id         INTEGER NOT NULL DEFAULT 0,
      sect_name       TEXT    NOT NULL DEFAULT '',
      sect_leader     INTEGER NOT NULL DEFAULT 0,
      sect_boss_level INTEGER NOT NULL DEFAULT 1,
      contribution    INTEGER NOT NULL DEFAULT 0,
      sect_joined_ms  INTEGER NOT NULL DEFAULT 0,
      sect_left_ms    INTEGER NOT NULL DEFAULT 0,
      dungeon_day     INTEGER NOT NULL DEFAULT -1,
      dungeon_used    INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE mails (
      player_id INTEGER NOT NULL REFERENCES players(id),
      id        INTEGER NOT NULL,
      text      TEXT    NOT NULL,
      wid       INTEGER NOT NULL,
      level     INTEGER NOT NULL,
      amount    INTEGER NOT NULL,
      PRIMARY KEY (player_id, id)
    ) WITHOUT ROWID;
    CREATE TABLE companions (
      player_id INTEGER NOT NULL REFERENCES players(id),
      cid       INTEGER NOT NULL,
      intimacy  INTEGER NOT NULL,
      level     INTEGER NOT NULL,
      jy        INTEGER NOT NULL,
      day       INTEGER NOT NULL,
      talks     INTEGER NOT NULL,
      gifts     INTEGER NOT NULL,
      duxiu     INTEGER NOT NULL,
      helps     INTEGER NOT NULL,
      shuangxiu INTEGER NOT NULL,
      PRIMARY KEY (player_id, cid)
    ) WITHOUT ROWID;
    )sql",
    // 3 -> 4: alchemy, herb plots and magic treasures.
    R"sql(
    ALTER TABLE players ADD COLUMN alchemist_rank INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN alchemist_exp INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN last_brew_ms INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN herb_boy_level INTEGER NOT NULL DEFAULT 1;
    ALTER TABLE players ADD COLUMN herb_boy_exp INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN lingqi INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN lingqi_ms INTEGER NOT NULL DEFAULT 0;
    CREATE TABLE plots (
      player_id  INTEGER NOT NULL REFERENCES players(id),
      id         INTEGER NOT NULL,
      zid        INTEGER NOT NULL,
      planted_ms INTEGER NOT NULL,
      PRIMARY KEY (player_id, id)
    ) WITHOUT ROWID;
    CREATE TABLE treasures (
      player_id INTEGER NOT NULL REFERENCES players(id),
      id        INTEGER NOT NULL,
      name      TEXT    NOT NULL,
      shiyong   INTEGER NOT NULL,
      level     INTEGER NOT NULL,
      t0 INTEGER NOT NULL, t1 INTEGER NOT NULL, t2 INTEGER NOT NULL, t3 INTEGER NOT NULL,
      v0 INTEGER NOT NULL, v1 INTEGER NOT NULL, v2 INTEGER NOT NULL, v3 INTEGER NOT NULL,
      PRIMARY KEY (player_id, id)
    ) WITHOUT ROWID;
    )sql",
    // 4 -> 5: the daily sign-in, the spirit pool and the spirit-energy boost slots. Players
    // from before have never signed in, a pool of level 0 and empty slots.
    R"sql(
    CREATE TABLE services (
      player_id  INTEGER PRIMARY KEY REFERENCES players(id),
      signin_day INTEGER NOT NULL DEFAULT -1,
      pool_level INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE boosts (
      player_id INTEGER NOT NULL REFERENCES players(id),
      slot      INTEGER NOT NULL,
      code      INTEGER NOT NULL,
      PRIMARY KEY (player_id, slot)
    ) WITHOUT ROWID;
    )sql",
    // 5 -> 6: the event shop's day (discounts, purchases) and the turntable's points. A player
    // without a row has never opened the shop.
    R"sql(
    CREATE TABLE shop (
      player_id INTEGER PRIMARY KEY REFERENCES players(id),
      day       INTEGER NOT NULL DEFAULT -1,
      z0 INTEGER NOT NULL, z1 INTEGER NOT NULL, z2 INTEGER NOT NULL, z3 INTEGER NOT NULL,
      z4 INTEGER NOT NULL, z5 INTEGER NOT NULL, z6 INTEGER NOT NULL, z7 INTEGER NOT NULL,
      b0 INTEGER NOT NULL, b1 INTEGER NOT NULL, b2 INTEGER NOT NULL, b3 INTEGER NOT NULL,
      b4 INTEGER NOT NULL, b5 INTEGER NOT NULL, b6 INTEGER NOT NULL, b7 INTEGER NOT NULL,
      zp_points INTEGER NOT NULL DEFAULT 0
    );
    )sql",
    // 6 -> 7: the arena's daily battles.
    R"sql(
    ALTER TABLE social ADD COLUMN arena_day INTEGER NOT NULL DEFAULT -1;
    ALTER TABLE social ADD COLUMN arena_used INTEGER NOT NULL DEFAULT 0;
    )sql",
    // 7 -> 8: the secret realm's record floor and the heart-demon trial's rewarded level.
    R"sql(
    ALTER TABLE players ADD COLUMN mijing_floor INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN xinmo_level INTEGER NOT NULL DEFAULT 0;
    )sql",
    // 8 -> 9: spirit roots, reincarnations, and the qi pill's bonus kept as the time it ends.
    // A bonus that was counted in cycles ends that many 5 s cycles after the player was last
    // seen (offline cycles used it up at the same pace).
    R"sql(
    ALTER TABLE players ADD COLUMN lg0 INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN lg1 INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN lg2 INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN lg3 INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN lg4 INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN zs_count INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE players ADD COLUMN boost_until_ms INTEGER NOT NULL DEFAULT 0;
    UPDATE players SET boost_until_ms = last_seen_ms + boost_cycles * 5000 WHERE boost_cycles > 0;
    UPDATE players SET boost_cycles = 0;
    )sql",
    // 9 -> 10: an operator's bans and mutes. A player without a row has neither.
    R"sql(
    CREATE TABLE sanctions (
      player_id       INTEGER PRIMARY KEY REFERENCES players(id),
      banned_until_ms INTEGER NOT NULL DEFAULT 0,
      muted_until_ms  INTEGER NOT NULL DEFAULT 0
    );
    )sql",
    // 10 -> 11: accounts are found by the keyed hash of their identifier, never by the
    // identifier; the rows are rewritten by key_accounts().
    "",
};
// A forgotten migration or version bump fails to compile: eleven entries lead from version 0 to
// 11, and kMigrations[v] is in range for each v from 0 up to, but not including, kSchemaVersion.
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == Store::kSchemaVersion);

// A result row, read by column.
struct Row {
  // Borrowed from query() in load_all() and valid only while the row callback runs; the statement
  // moves on after it.
  const DbStatement& s;
  std::int64_t i64(int i) const { return s.column_int(i); }
  // Narrows without a range check, so times, player ids and other 64-bit fields must go through
  // i64().
  std::int32_t i32(int i) const { return static_cast<std::int32_t>(s.column_int(i)); }
  std::string text(int i) const { return s.column_text(i); }
};

// One run of a kept statement: binds, runs, and leaves it ready for the next run.
class Stmt {
 public:
  explicit Stmt(DbStatement* s) : s_(s) {}
  // Resets when it goes out of scope, also when step() threw, so a failed save does not leave old
  // parameters or results in the shared statement. Two Stmt objects over one statement must not be
  // alive together.
  ~Stmt() { s_->reset(); }
  Stmt& bind(int i, std::int64_t v) {
    s_->bind(i, v);
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    s_->bind(i, v);
    return *this;
  }
  // Runs a statement that returns no rows.
  void done() {
    // The first step() both runs the write and reports errors by throwing; a row coming back means
    // the SQL was not a plain write.
    if (s_->step()) throw StoreError("a write returned rows");
  }

 private:
  // Not owned: Store::statements_ or a local unique_ptr keeps the statement alive.
  DbStatement* s_;
};

}  // namespace

// A PostgreSQL URI goes to that driver and any other text is taken as a SQLite path, for which
// zone is unused. An empty key_file is replaced by the default path for the database.
Store::Store(const std::string& spec, const std::string& zone, const std::string& key_file)
    : Store(is_postgres_uri(spec) ? open_postgres(spec, zone) : open_sqlite(spec), kSchemaVersion,
            key_file.empty() ? default_account_key_path(spec, zone) : key_file) {}

// Takes over an open connection. With an empty key_file no key is loaded, so account_key() throws,
// and a migration that crosses kKeyedSchema fails.
Store::Store(std::unique_ptr<Db> db, int target_version, const std::string& key_file)
    : db_(std::move(db)) {
  {
    // Must come first: the statements below name columns that exist only at the newest version,
    // and preparing them on an older schema would fail.
    migrate(target_version, key_file);
    // Held at an older version, the store is only a way to make an older database.
    if (target_version != kSchemaVersion) return;
    // Parameter 17 is out of sequence: it feeds boost_until_ms, while boost_cycles, left over from
    // before version 9, is inserted as a literal 0. The update half omits tapid and created_ms, so
    // those two are written once, when the row is made, and later saves cannot change them. save()
    // binds by these numbers, so a new column should take the next free one, 33.
    upsert_player_ = prepare(
        "INSERT INTO players (id, tapid, name, level, jy, autobattle, touxiang, quest_step,"
        " cycles, flags, next_item_id, created_ms, last_seen_ms, zs_points, zs_points_spent,"
        " boost_percent, boost_cycles, alchemist_rank, alchemist_exp, last_brew_ms,"
        " herb_boy_level, herb_boy_exp, lingqi, lingqi_ms, lg0, lg1, lg2, lg3, lg4, zs_count,"
        " boost_until_ms, mijing_floor, xinmo_level)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 0,"
        " ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?17, ?31, ?32)"
        " ON CONFLICT(id) DO UPDATE SET name=?3, level=?4, jy=?5, autobattle=?6, touxiang=?7,"
        " quest_step=?8, cycles=?9, flags=?10, next_item_id=?11, last_seen_ms=?13,"
        " zs_points=?14, zs_points_spent=?15, boost_percent=?16, boost_until_ms=?17,"
        " alchemist_rank=?18, alchemist_exp=?19, last_brew_ms=?20, herb_boy_level=?21,"
        " herb_boy_exp=?22, lingqi=?23, lingqi_ms=?24, lg0=?25, lg1=?26, lg2=?27, lg3=?28,"
        " lg4=?29, zs_count=?30, mijing_floor=?31, xinmo_level=?32");
    // Each list table has such a pair: save() deletes a player's rows and inserts the current
    // ones, so removed entries need no tracking.
    delete_items_ = prepare("DELETE FROM items WHERE player_id=?1");
    insert_item_ =
        prepare("INSERT INTO items (player_id, id, wid, count, level) VALUES (?1, ?2, ?3, ?4, ?5)");
    delete_equipment_ = prepare("DELETE FROM equipment WHERE player_id=?1");
    insert_equipment_ = prepare(
        "INSERT INTO equipment (player_id, id, level, suo, style, shiyong, zs, sudu, hp, atk,"
        " def, xixue, shuangbei, sibei, mat, mdf)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    delete_skills_ = prepare("DELETE FROM skills WHERE player_id=?1");
    insert_skill_ = prepare(
        "INSERT INTO skills (player_id, seq, jid, level, jieduan, shiyong)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    delete_skins_ = prepare("DELETE FROM skins WHERE player_id=?1");
    insert_skin_ = prepare(
        "INSERT INTO skins (player_id, id, pid, shiyong, pname, b0, b1, b2, b3, b4)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    delete_devours_ = prepare("DELETE FROM skin_devours WHERE player_id=?1");
    insert_devour_ = prepare(
        "INSERT INTO skin_devours (player_id, skin_id, attr, seq, amount)"
        " VALUES (?1, ?2, ?3, ?4, ?5)");
    // One row per player, so an upsert replaces the delete and insert pair; it also covers players
    // from before the table existed, who have no row yet.
    upsert_social_ = prepare(
        "INSERT INTO social (player_id, points, next_mail_id, mailed_realm, sect_id,"
        " sect_name, sect_leader, sect_boss_level, contribution, sect_joined_ms, sect_left_ms,"
        " dungeon_day, dungeon_used, arena_day, arena_used)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"
        " ON CONFLICT(player_id) DO UPDATE SET points=?2, next_mail_id=?3, mailed_realm=?4,"
        " sect_id=?5, sect_name=?6, sect_leader=?7, sect_boss_level=?8, contribution=?9,"
        " sect_joined_ms=?10, sect_left_ms=?11, dungeon_day=?12, dungeon_used=?13,"
        " arena_day=?14, arena_used=?15");
    delete_mails_ = prepare("DELETE FROM mails WHERE player_id=?1");
    insert_mail_ = prepare(
        "INSERT INTO mails (player_id, id, text, wid, level, amount)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    delete_companions_ = prepare("DELETE FROM companions WHERE player_id=?1");
    insert_companion_ = prepare(
        "INSERT INTO companions (player_id, cid, intimacy, level, jy, day, talks, gifts, duxiu,"
        " helps, shuangxiu) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    delete_plots_ = prepare("DELETE FROM plots WHERE player_id=?1");
    insert_plot_ =
        prepare("INSERT INTO plots (player_id, id, zid, planted_ms) VALUES (?1, ?2, ?3, ?4)");
    upsert_shop_ = prepare(
        "INSERT INTO shop (player_id, day, z0, z1, z2, z3, z4, z5, z6, z7, b0, b1, b2,"
        " b3, b4, b5, b6, b7, zp_points) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11,"
        " ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)"
        " ON CONFLICT(player_id) DO UPDATE SET day=?2, z0=?3, z1=?4, z2=?5, z3=?6, z4=?7,"
        " z5=?8, z6=?9, z7=?10, b0=?11, b1=?12, b2=?13, b3=?14, b4=?15, b5=?16, b6=?17,"
        " b7=?18, zp_points=?19");
    delete_treasures_ = prepare("DELETE FROM treasures WHERE player_id=?1");
    insert_treasure_ = prepare(
        "INSERT INTO treasures (player_id, id, name, shiyong, level, t0, t1, t2, t3, v0, v1, v2,"
        " v3) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    upsert_services_ = prepare(
        "INSERT INTO services (player_id, signin_day, pool_level) VALUES (?1, ?2, ?3)"
        " ON CONFLICT(player_id) DO UPDATE SET signin_day=?2, pool_level=?3");
    upsert_sanctions_ = prepare(
        "INSERT INTO sanctions (player_id, banned_until_ms, muted_until_ms) VALUES (?1, ?2, ?3)"
        " ON CONFLICT(player_id) DO UPDATE SET banned_until_ms=?2, muted_until_ms=?3");
    delete_boosts_ = prepare("DELETE FROM boosts WHERE player_id=?1");
    insert_boost_ = prepare("INSERT INTO boosts (player_id, slot, code) VALUES (?1, ?2, ?3)");
  }
}

Store::~Store() = default;

// The statements live in statements_ as unique_ptrs, so the raw pointers handed out stay valid
// when the vector grows.
DbStatement* Store::prepare(const char* sql) {
  statements_.push_back(db_->prepare(sql));
  return statements_.back().get();
}

int Store::schema_version() const {
  return db_->schema_version();
}

// The database is copied first, so a failed copy leaves no stray key file; then the account key
// goes beside it, because the keyed identifiers in the copy are of no use without it. With
// PostgreSQL the first call throws and nothing else runs.
void Store::backup_to(const std::string& path) {
  db_->backup_to(path);
  if (key_file_.empty()) return;
  try {
    share_account_key(key_file_, account_key_path(path));
  } catch (const std::runtime_error& e) {
    // Rethrown as a StoreError that names the backup; the database copy itself is already written
    // by then.
    throw StoreError(std::string("backup to ") + path + ": " + e.what());
  }
}

const AccountKey& Store::account_key() const {
  if (!key_) throw StoreError("database " + db_->label() + " was opened without an account key");
  return *key_;
}

// Brings the schema from its present version to target in one transaction, so a failure at any
// step leaves the database at the version it had. A target at or below the present version runs no
// migration, though the key is still loaded.
void Store::migrate(int target, const std::string& key_file) {
  // Rows a migration rewrites (identifiers replaced by their keys) leave no old bytes behind.
  db_->set_secure_delete(true);
  // Opened before the version is read, so that the check, the table changes and the new version
  // number belong to one transaction.
  db_->begin();
  int current = 0;
  try {
    current = db_->schema_version();
    if (current < 0) throw StoreError("cannot read the schema version of " + db_->label());
    // An older program must not write to a newer schema it does not know, so this is refused
    // before any table is changed.
    if (current > kSchemaVersion) {
      throw StoreError("database " + db_->label() + " has schema version " +
                       std::to_string(current) + ", newer than this server's " +
                       std::to_string(kSchemaVersion));
    }
    // The secret is made with the database, or for the migration that starts keying accounts;
    // a keyed database that lost it cannot log anyone in, so it is not silently replaced.
    if (!key_file.empty()) {
      try {
        // The order of the two tests matters: below kKeyedSchema the players table may not exist
        // yet (version 0), and the short circuit keeps has_players() from querying it.
        key_ = AccountKey::load(key_file, current < kKeyedSchema || !has_players());
        // Set only after the key has loaded, so backup_to() copies a key file only when there is
        // one.
        key_file_ = key_file;
      } catch (const std::runtime_error& e) {
        throw StoreError(e.what());
      }
    }
    // From version 9 to 11, v takes 9 and 10: the sanctions table is created, then
    // kMigrations[10], an empty text, is skipped and key_accounts() does the work of that step.
    // The version is recorded after each step, inside the same transaction.
    for (int v = current; v < target; ++v) {
      if (*kMigrations[v] != '\0') db_->exec(kMigrations[v]);
      // This may happen only once per database: it turns each identifier into its hash, and a
      // second pass would hash the hashes, which no longer match any account. Recording the
      // version in the same transaction prevents that.
      if (v + 1 == kKeyedSchema) key_accounts();
      db_->set_schema_version(v + 1);
      LOG_INFO("database: migrated schema ", v, " -> ", v + 1);
    }
    db_->commit();
  } catch (...) {
    // Rollback comes first because secure delete may be changed only outside a transaction; then
    // the error goes on to the caller, and the constructor fails.
    db_->rollback();
    db_->set_secure_delete(false);
    throw;
  }
  db_->set_secure_delete(false);
  // The log may still hold identifiers in pages the migration replaced.
  if (current < kKeyedSchema && target >= kKeyedSchema) db_->forget_replaced();
}

void Store::key_accounts() {
  if (!key_) throw StoreError("database " + db_->label() + ": keying accounts needs the key file");
  // The whole list is read before the first update, and the SELECT ends with its scope, so the
  // table is not changed under a running query.
  std::vector<std::pair<std::int64_t, std::string>> rows;
  {
    auto select = db_->prepare("SELECT id, tapid FROM players");
    while (select->step()) rows.emplace_back(select->column_int(0), select->column_text(1));
  }
  auto update = db_->prepare("UPDATE players SET tapid=?1 WHERE id=?2");
  for (const auto& [id, tapid] : rows) {
    // The temporary Stmt lives to the end of this statement and resets the prepared one there,
    // ready for the next player.
    Stmt(update.get()).bind(1, key_->of(tapid)).bind(2, id).done();
  }
}

bool Store::has_players() {
  auto s = db_->prepare("SELECT id FROM players LIMIT 1");
  return s->step();
}

std::vector<PlayerData> Store::load_all() {
  std::vector<PlayerData> players;
  // Maps a player id to its position in players, not to a pointer, because push_back may move the
  // elements while the vector grows.
  std::unordered_map<std::int64_t, std::size_t> index;
  // Runs one query from start to end and passes each row to the callback; the statement ends with
  // the call.
  auto query = [this](const char* sql, auto&& row) {
    const auto s = db_->prepare(sql);
    while (s->step()) row(Row{*s});
  };
  // Has to be the first query, since owner() can find only players already in index. Columns count
  // from 0 here but parameters from 1 in save(): lg0 is column 24 and parameter ?25.
  query(
      "SELECT id, tapid, name, level, jy, autobattle, touxiang, quest_step, cycles, flags,"
      " next_item_id, created_ms, last_seen_ms, zs_points, zs_points_spent, boost_percent,"
      " boost_until_ms, alchemist_rank, alchemist_exp, last_brew_ms, herb_boy_level,"
      " herb_boy_exp, lingqi, lingqi_ms, lg0, lg1, lg2, lg3, lg4, zs_count, mijing_floor,"
      " xinmo_level FROM players ORDER BY id",
      [&](Row s) {
        PlayerData p;
        p.id = s.i64(0);
        p.tapid = s.text(1);
        p.name = s.text(2);
        p.level = s.i32(3);
        p.jy = s.i64(4);
        p.autobattle = s.i32(5);
        p.touxiang = s.i32(6);
        p.quest_step = s.i32(7);
        p.cycles = s.i64(8);
        // Flags are unsigned 32-bit and stored widened to 64 bits, so a set top bit (2147483648)
        // comes back unchanged instead of turning negative.
        p.flags = static_cast<std::uint32_t>(s.i64(9));
        p.next_item_id = s.i32(10);
        p.created_ms = s.i64(11);
        p.last_seen_ms = s.i64(12);
        p.zs_points = s.i32(13);
        p.zs_points_spent = s.i32(14);
        p.boost_percent = s.i32(15);
        p.boost_until_ms = s.i64(16);
        p.alchemist_rank = s.i32(17);
        p.alchemist_exp = s.i32(18);
        p.last_brew_ms = s.i64(19);
        p.herb_boy_level = s.i32(20);
        p.herb_boy_exp = s.i32(21);
        p.lingqi = s.i64(22);
        p.lingqi_ms = s.i64(23);
        // Five columns, lg0 to lg4, fill 24 to 28; a longer linggen would run into zs_count at 29.
        for (std::size_t k = 0; k < p.linggen.size(); ++k)
          p.linggen[k] = s.i32(24 + static_cast<int>(k));
        p.zs_count = s.i32(29);
        p.mijing_floor = s.i32(30);
        p.xinmo_level = s.i32(31);
        index[p.id] = players.size();
        players.push_back(std::move(p));
      });
  // Finds the player a row belongs to by its first column, so each query must select player_id
  // first. A row whose player was not loaded gives null and the callbacks skip it. The pointers
  // hold because players no longer grows.
  auto owner = [&](Row s) -> PlayerData* {
    auto it = index.find(s.i64(0));
    return it == index.end() ? nullptr : &players[it->second];
  };
  // Sorting by id gives the items a fixed order from one start to the next. The braces fill the
  // item's fields by position, so the SELECT must keep their order.
  query("SELECT player_id, id, wid, count, level FROM items ORDER BY player_id, id",
        [&](Row s) {
          if (auto* p = owner(s))
            p->items.push_back(
                {s.i32(1), s.i32(2), s.i32(3), s.i32(4)});
        });
  query(
      "SELECT player_id, id, level, suo, style, shiyong, zs, sudu, hp, atk, def, xixue,"
      " shuangbei, sibei, mat, mdf FROM equipment ORDER BY player_id, id",
      [&](Row s) {
        if (auto* p = owner(s)) {
          EquipmentPiece e{s.i32(1), s.i32(2), s.i32(3),
                           s.i32(4), s.i32(5), s.i32(6)};
          // Attribute columns start at 7, so e.attr[0] is sudu and e.attr[8] is mdf at column 15,
          // the last one selected; a new attribute needs its column in this query and in the
          // insert.
          for (int i = 0; i < kPieceAttrCount; ++i)
            e.attr[static_cast<std::size_t>(i)] = s.i32(7 + i);
          p->equipment.push_back(e);
        }
      });
  // seq is not loaded: it only restores the order of the list, which save() numbers afresh from 0.
  query("SELECT player_id, jid, level, jieduan, shiyong FROM skills ORDER BY player_id, seq",
        [&](Row s) {
          if (auto* p = owner(s))
            p->skills.push_back(
                {s.i32(1), s.i32(2), s.i32(3), s.i32(4)});
        });
  query(
      "SELECT player_id, id, pid, shiyong, pname, b0, b1, b2, b3, b4 FROM skins"
      " ORDER BY player_id, id",
      [&](Row s) {
        if (auto* p = owner(s)) {
          Skin k{s.i32(1), s.i32(2), s.i32(3), s.text(4)};
          for (int i = 0; i < kSkinAttrCount; ++i)
            k.base[static_cast<std::size_t>(i)] = s.i32(5 + i);
          p->skins.push_back(std::move(k));
        }
      });
  // Must follow the skins query, because each amount is appended to a skin already in the list;
  // one whose skin is missing is dropped. Ordering by seq keeps the amounts in the order they were
  // saved.
  query(
      "SELECT player_id, skin_id, attr, amount FROM skin_devours"
      " ORDER BY player_id, skin_id, attr, seq",
      [&](Row s) {
        auto* p = owner(s);
        const std::int32_t attr = s.i32(2);
        // attr indexes a fixed set of lists, so a value outside it is skipped, not used as an
        // index.
        if (p == nullptr || attr < 0 || attr >= kSkinAttrCount) return;
        for (auto& k : p->skins)
          if (k.id == s.i32(1))
            k.devoured[static_cast<std::size_t>(attr)].push_back(s.i32(3));
      });
  query(
      "SELECT player_id, points, next_mail_id, mailed_realm, sect_id, sect_name, sect_leader,"
      " sect_boss_level, contribution, sect_joined_ms, sect_left_ms, dungeon_day, dungeon_used,"
      " arena_day, arena_used FROM social",
      [&](Row s) {
        if (auto* p = owner(s)) {
          SocialData& d = p->social;
          d.points = s.i64(1);
          d.next_mail_id = s.i32(2);
          d.mailed_realm = s.i32(3);
          d.sect_id = s.i64(4);
          d.sect_name = s.text(5);
          d.sect_leader = s.i64(6);
          d.sect_boss_level = s.i32(7);
          d.contribution = s.i64(8);
          d.sect_joined_ms = s.i64(9);
          d.sect_left_ms = s.i64(10);
          d.dungeon_day = s.i32(11);
          d.dungeon_used = s.i32(12);
          d.arena_day = s.i32(13);
          d.arena_used = s.i32(14);
        }
      });
  query("SELECT player_id, id, text, wid, level, amount FROM mails ORDER BY player_id, id",
        [&](Row s) {
          if (auto* p = owner(s))
            p->social.mails.push_back({s.i32(1), s.text(2), s.i32(3),
                                       s.i32(4), s.i32(5)});
        });
  query(
      "SELECT player_id, cid, intimacy, level, jy, day, talks, gifts, duxiu, helps, shuangxiu"
      " FROM companions",
      [&](Row s) {
        auto* p = owner(s);
        const std::int64_t cid = s.i64(1);
        // companions is indexed by cid, so a row outside its range is ignored. The test is on the
        // 64-bit value, before any narrowing could turn a large number into a valid index.
        if (!p || cid < 0 || cid >= static_cast<std::int64_t>(kCompanionCount)) return;
        CompanionState& c = p->social.companions[static_cast<std::size_t>(cid)];
        c.intimacy = s.i32(2);
        c.level = s.i32(3);
        c.jy = s.i64(4);
        c.day = s.i32(5);
        c.talks = s.i32(6);
        c.gifts = s.i32(7);
        c.duxiu = s.i32(8);
        c.helps = s.i32(9);
        c.shuangxiu = s.i32(10);
      });
  query("SELECT player_id, id, zid, planted_ms FROM plots ORDER BY player_id, id",
        [&](Row s) {
          if (auto* p = owner(s))
            p->plots.push_back({s.i32(1), s.i32(2), s.i64(3)});
        });
  query(
      "SELECT player_id, id, name, shiyong, level, t0, t1, t2, t3, v0, v1, v2, v3 FROM treasures"
      " ORDER BY player_id, id",
      [&](Row s) {
        if (auto* p = owner(s)) {
          Treasure t{s.i32(1), s.text(2), s.i32(3), s.i32(4)};
          for (std::size_t k = 0; k < 4; ++k) {
            t.tier[k] = s.i32(5 + static_cast<int>(k));
            t.class_level[k] = s.i32(9 + static_cast<int>(k));
          }
          p->treasures.push_back(std::move(t));
        }
      });
  query("SELECT player_id, signin_day, pool_level FROM services", [&](Row s) {
    if (auto* p = owner(s)) {
      p->services.signin_day = s.i32(1);
      p->services.pool_level = s.i32(2);
    }
  });
  query("SELECT player_id, slot, code FROM boosts ORDER BY player_id, slot", [&](Row s) {
    auto* p = owner(s);
    const std::int64_t slot = s.i64(1);
    if (p == nullptr || slot < 0 || slot >= services::kMaxBoostSlots) return;
    auto& b = p->services.boosts;
    // The list grows to the highest slot seen, and gaps become -1: rows for slots 0 and 3 give
    // four entries, with 1 and 2 empty.
    if (b.size() <= static_cast<std::size_t>(slot))
      b.resize(static_cast<std::size_t>(slot) + 1, -1);
    const std::int64_t code = s.i64(2);
    // A code the game cannot draw is an empty slot.
    b[static_cast<std::size_t>(slot)] =
        code >= 0 && code < services::kBoostCodes ? static_cast<std::int32_t>(code) : -1;
  });
  query("SELECT player_id, banned_until_ms, muted_until_ms FROM sanctions", [&](Row s) {
    if (auto* p = owner(s)) {
      p->banned_until_ms = s.i64(1);
      p->muted_until_ms = s.i64(2);
    }
  });
  query(
      "SELECT player_id, day, z0, z1, z2, z3, z4, z5, z6, z7, b0, b1, b2, b3, b4, b5, b6, b7,"
      " zp_points FROM shop",
      [&](Row s) {
        if (auto* p = owner(s)) {
          ShopState& sh = p->shop;
          sh.day = s.i32(1);
          // Eight goods fill columns 2 to 9 with zhekou and 10 to 17 with bought; the fixed 10 and
          // the 18 below both assume that kShopGoods is 8.
          for (std::size_t k = 0; k < kShopGoods; ++k) {
            sh.zhekou[k] = s.i32(2 + static_cast<int>(k));
            sh.bought[k] = s.i32(10 + static_cast<int>(k));
          }
          sh.zp_points = s.i64(18);
        }
      });
  return players;
}

// Writes the whole batch or none of it. Each player's core row is written whatever parts says; a
// list or group is written only when its kDirty bit is set, so a change made without its bit stays
// in memory alone.
void Store::save(const std::vector<PlayerSave>& batch) {
  if (batch.empty()) return;
  db_->begin();
  try {
    for (const auto& [p, parts] : batch) {
      // A new player's row must exist before its lists: always write the core row first.
      {
        Stmt s(upsert_player_);
        s.bind(1, p.id).bind(2, p.tapid).bind(3, p.name).bind(4, p.level).bind(5, p.jy);
        s.bind(6, p.autobattle).bind(7, p.touxiang).bind(8, p.quest_step).bind(9, p.cycles);
        s.bind(10, static_cast<std::int64_t>(p.flags)).bind(11, p.next_item_id);
        s.bind(12, p.created_ms).bind(13, p.last_seen_ms).bind(14, p.zs_points);
        s.bind(15, p.zs_points_spent).bind(16, p.boost_percent).bind(17, p.boost_until_ms);
        s.bind(18, p.alchemist_rank).bind(19, p.alchemist_exp).bind(20, p.last_brew_ms);
        s.bind(21, p.herb_boy_level).bind(22, p.herb_boy_exp).bind(23, p.lingqi);
        s.bind(24, p.lingqi_ms);
        for (std::size_t k = 0; k < p.linggen.size(); ++k)
          s.bind(25 + static_cast<int>(k), p.linggen[k]);
        s.bind(30, p.zs_count);
        s.bind(31, p.mijing_floor).bind(32, p.xinmo_level);
        s.done();
      }
      if (parts & kDirtyItems) {
        // Deleting first also avoids key clashes: an item that kept its id would otherwise collide
        // with its old row on (player_id, id). The enclosing transaction hides the moment when the
        // list is empty.
        Stmt(delete_items_).bind(1, p.id).done();
        for (const auto& it : p.items) {
          Stmt s(insert_item_);
          s.bind(1, p.id).bind(2, it.id).bind(3, it.wid).bind(4, it.count).bind(5, it.level);
          s.done();
        }
      }
      if (parts & kDirtyEquipment) {
        Stmt(delete_equipment_).bind(1, p.id).done();
        for (const auto& e : p.equipment) {
          Stmt s(insert_equipment_);
          s.bind(1, p.id).bind(2, e.id).bind(3, e.level).bind(4, e.suo).bind(5, e.style);
          s.bind(6, e.shiyong).bind(7, e.zs);
          // Attributes start at ?8, one above their column in load_all().
          for (int i = 0; i < kPieceAttrCount; ++i)
            s.bind(8 + i, e.attr[static_cast<std::size_t>(i)]);
          s.done();
        }
      }
      if (parts & kDirtySkills) {
        Stmt(delete_skills_).bind(1, p.id).done();
        // Skills are keyed by their place in the list, so two entries with the same jid can both
        // be kept and the order survives a reload.
        std::int64_t seq = 0;
        for (const auto& k : p.skills) {
          Stmt s(insert_skill_);
          s.bind(1, p.id).bind(2, seq++).bind(3, k.jid).bind(4, k.level).bind(5, k.jieduan);
          s.bind(6, k.shiyong);
          s.done();
        }
      }
      if (parts & kDirtySkins) {
        Stmt(delete_skins_).bind(1, p.id).done();
        // Devoured amounts hang on the skin's id, so both tables are rewritten together; otherwise
        // amounts of a removed skin would stay behind.
        Stmt(delete_devours_).bind(1, p.id).done();
        for (const auto& k : p.skins) {
          {
            Stmt s(insert_skin_);
            s.bind(1, p.id).bind(2, k.id).bind(3, k.pid).bind(4, k.shiyong).bind(5, k.pname);
            for (int i = 0; i < kSkinAttrCount; ++i)
              s.bind(6 + i, k.base[static_cast<std::size_t>(i)]);
            s.done();
          }
          for (int a = 0; a < kSkinAttrCount; ++a) {
            // Numbered afresh for each attribute: amounts 3 and 7 under attribute 2 become the
            // rows (2, 0, 3) and (2, 1, 7) in attr, seq and amount.
            std::int64_t seq = 0;
            for (const auto amount : k.devoured[static_cast<std::size_t>(a)]) {
              Stmt s(insert_devour_);
              s.bind(1, p.id).bind(2, k.id).bind(3, a).bind(4, seq++).bind(5, amount);
              s.done();
            }
          }
        }
      }
      if (parts & kDirtySocial) save_social(p);
      if (parts & kDirtyServices) save_services(p);
      if (parts & kDirtyCrafting) {
        // Plots and treasures share one bit, so a change to either rewrites both lists.
        Stmt(delete_plots_).bind(1, p.id).done();
        for (const auto& t : p.plots) {
          Stmt s(insert_plot_);
          s.bind(1, p.id).bind(2, t.id).bind(3, t.zid).bind(4, t.planted_ms);
          s.done();
        }
        Stmt(delete_treasures_).bind(1, p.id).done();
        for (const auto& t : p.treasures) {
          Stmt s(insert_treasure_);
          s.bind(1, p.id).bind(2, t.id).bind(3, t.name).bind(4, t.shiyong).bind(5, t.level);
          for (std::size_t k = 0; k < 4; ++k) {
            s.bind(6 + static_cast<int>(k), t.tier[k]);
            s.bind(10 + static_cast<int>(k), t.class_level[k]);
          }
          s.done();
        }
      }
      if (parts & kDirtySanctions) {
        Stmt(upsert_sanctions_)
            .bind(1, p.id)
            .bind(2, p.banned_until_ms)
            .bind(3, p.muted_until_ms)
            .done();
      }
      if (parts & kDirtyShop) {
        Stmt s(upsert_shop_);
        s.bind(1, p.id).bind(2, p.shop.day);
        // zhekou takes ?3 to ?10 and bought ?11 to ?18, which leaves ?19 for zp_points.
        for (std::size_t k = 0; k < kShopGoods; ++k) {
          s.bind(3 + static_cast<int>(k), p.shop.zhekou[k]);
          s.bind(11 + static_cast<int>(k), p.shop.bought[k]);
        }
        s.bind(19, p.shop.zp_points);
        s.done();
      }
    }
    db_->commit();
  } catch (...) {
    // Undoes all players of the batch, those already written too; PersistWorker then queues the
    // batch again unless it is stopping.
    db_->rollback();
    throw;
  }
}

void Store::save_services(const PlayerData& p) {
  const ServiceData& d = p.services;
  {
    Stmt s(upsert_services_);
    s.bind(1, p.id).bind(2, d.signin_day).bind(3, d.pool_level);
    s.done();
  }
  Stmt(delete_boosts_).bind(1, p.id).done();
  // The position in the vector becomes the slot, and empty slots are stored as -1 instead of being
  // skipped, so load_all() can rebuild a list of the same length.
  for (std::size_t k = 0; k < d.boosts.size(); ++k) {
    Stmt s(insert_boost_);
    s.bind(1, p.id).bind(2, static_cast<std::int64_t>(k)).bind(3, d.boosts[k]);
    s.done();
  }
}

// Called by save() inside its transaction, after the player's core row, which the foreign keys of
// these tables refer to.
void Store::save_social(const PlayerData& p) {
  const SocialData& d = p.social;
  {
    Stmt s(upsert_social_);
    s.bind(1, p.id).bind(2, d.points).bind(3, d.next_mail_id).bind(4, d.mailed_realm);
    s.bind(5, d.sect_id).bind(6, d.sect_name).bind(7, d.sect_leader).bind(8, d.sect_boss_level);
    s.bind(9, d.contribution).bind(10, d.sect_joined_ms).bind(11, d.sect_left_ms);
    s.bind(12, d.dungeon_day).bind(13, d.dungeon_used).bind(14, d.arena_day);
    s.bind(15, d.arena_used);
    s.done();
  }
  Stmt(delete_mails_).bind(1, p.id).done();
  for (const Mail& m : d.mails) {
    Stmt s(insert_mail_);
    s.bind(1, p.id).bind(2, m.id).bind(3, m.text).bind(4, m.wid).bind(5, m.level);
    s.bind(6, m.amount);
    s.done();
  }
  Stmt(delete_companions_).bind(1, p.id).done();
  for (std::size_t k = 0; k < d.companions.size(); ++k) {
    const CompanionState& c = d.companions[k];
    // Its old row, if any, went with the delete above, and load_all() then leaves that entry as
    // PlayerData constructs it, so these four values must match the constructed ones.
    if (c.intimacy == 0 && c.level == 1 && c.jy == 0 && c.day < 0) continue;  // untouched
    Stmt s(insert_companion_);
    s.bind(1, p.id).bind(2, static_cast<std::int64_t>(k)).bind(3, c.intimacy).bind(4, c.level);
    s.bind(5, c.jy).bind(6, c.day).bind(7, c.talks).bind(8, c.gifts).bind(9, c.duxiu);
    s.bind(10, c.helps).bind(11, c.shuangxiu);
    s.done();
  }
}

namespace {
// Both lists that copy_store() compares by position take their order from here. A new table has to
// be added to be counted.
const char* const kTables[] = {"players", "items",   "equipment",  "skills",    "skins",
                               "skin_devours", "social", "mails", "companions", "plots",
                               "treasures",    "services", "boosts", "shop", "sanctions"};
}  // namespace

std::vector<std::pair<std::string, std::int64_t>> Store::row_counts() {
  std::vector<std::pair<std::string, std::int64_t>> counts;
  for (const char* t : kTables) {
    const auto s = db_->prepare(std::string("SELECT COUNT(*) FROM ") + t);
    counts.emplace_back(t, s->step() ? s->column_int(0) : 0);
  }
  return counts;
}

// Copies the players of one store into an empty one, perhaps on another engine, and returns how
// many there were. Both must be open at the newest schema, since load_all() and save() need its
// columns.
std::size_t copy_store(Store& from, Store& to) {
  // Players are found by keys made with the source's secret; the target must hold the same.
  if (from.account_key().of("") != to.account_key().of(""))
    throw StoreError("database " + to.label() + " has another account key than " + from.label() +
                     "; give it a copy of the source's key file");
  if (!to.load_all().empty())
    throw StoreError("database " + to.label() + " already holds players; copy into an empty one");
  const auto players = from.load_all();
  std::vector<PlayerSave> batch;
  batch.reserve(players.size());
  for (const auto& p : players) batch.push_back({p, kDirtyAll});
  // One batch means one transaction: if any player fails, the target is still empty and the copy
  // can be started again.
  to.save(batch);
  const auto want = from.row_counts();
  const auto got = to.row_counts();
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i].second != got[i].second)
      throw StoreError("copy check failed: table " + want[i].first + " has " +
                       std::to_string(want[i].second) + " rows in " + from.label() + " but " +
                       std::to_string(got[i].second) + " in " + to.label());
  }
  return players.size();
}

// A SQLite game derives the key's path from the database's; a PostgreSQL game has no file for it
// to stand beside, so its key goes to the default data folder under the zone's name: zone main
// gives account-main.key.
std::string default_account_key_path(const std::string& spec, const std::string& zone) {
  if (!is_postgres_uri(spec)) return account_key_path(spec);
  return (std::filesystem::path(default_db_path()).parent_path() / ("account-" + zone + ".key"))
      .string();
}


namespace {

// XDG_DATA_HOME counts only as an absolute path, as its specification asks. Without it and without
// HOME the result is ./.local/share, under the working directory.
std::filesystem::path data_home() {
  namespace fs = std::filesystem;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".local" / "share";
}

// Whether another process holds a lock on the file (a server running on it).
bool locked_by_other(const std::string& path) {
  // Closing any descriptor of a file drops all POSIX locks this process holds on it, so this check
  // must not run while this process has the database open. F_GETLK does not report the process's
  // own locks either.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lk {};
  // Asking about a write lock finds both readers and writers, as either would block it. F_GETLK
  // takes no lock: it overwrites lk with the one in the way, or sets l_type to F_UNLCK when there
  // is none.
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;  // the whole file, SQLite's lock bytes included
  const bool held = ::fcntl(fd, F_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace

std::string default_db_path() {
  return (data_home() / "xiuxian-server" / "server.db").string();
}

std::string legacy_db_path() {
  return (data_home() / "xiuxian" / "server.db").string();
}

// Moves a database with its side files to a new place. When to exists already or from is not a
// regular file, it changes nothing and returns Nothing. The lock test precedes the first move, as
// a running server would keep writing to files renamed under it.
Adoption adopt_legacy_database(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(to, ec) || !fs::is_regular_file(from, ec)) return {Adoption::Nothing, ""};
  if (locked_by_other(from))
    return {Adoption::InUse, from + " is in use by another server; left where it is"};
  // Captures ec by reference, so the message gives the error of the call that has just failed.
  auto failed = [&](const std::string& what) {
    return Adoption{Adoption::Failed, what + ": " + ec.message() + "; " + from + " left"};
  };
  const fs::path dir = fs::path(to).parent_path();
  fs::create_directories(dir, ec);
  if (ec) return failed("cannot make " + dir.string());
  ::chmod(dir.c_str(), 0700);
  // The write-ahead log, its index and the account key go first: the database never arrives
  // without them.
  for (const char* side : {"-wal", "-shm", ".key"}) {
    const std::string f = from + side;
    // A side file that is absent leaves ec clear and is passed over. That also lets a run that
    // failed part-way be repeated: files already moved are gone from the old name, and the
    // database, moved last, is still there to be found.
    if (fs::exists(f, ec)) fs::rename(f, to + side, ec);
    if (ec) return failed("cannot move " + f);
  }
  // A rename does not copy between filesystems; there it fails with an error and the database
  // stays in its old place.
  fs::rename(from, to, ec);
  if (ec) return failed("cannot move " + from);
  return {Adoption::Moved, "moved the database " + from + " to " + to};
}

}  // namespace xxs

#include "store/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "game/services.h"
#include "util/log.h"
#include "util/text.h"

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
    // 9 -> 10: accounts are found by the keyed hash of their identifier, never by the identifier.
    R"sql(
    UPDATE players SET tapid = account_key(tapid);
    )sql",
};
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == Store::kSchemaVersion);

class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  ~Stmt() { sqlite3_reset(s_); }
  Stmt& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

std::string column_text(sqlite3_stmt* s, int i) {
  const auto* p = sqlite3_column_text(s, i);
  return p ? std::string(reinterpret_cast<const char*>(p),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
           : std::string();
}
std::int32_t column_i32(sqlite3_stmt* s, int i) {
  return static_cast<std::int32_t>(sqlite3_column_int64(s, i));
}

// account_key(identifier): the stored form of an account identifier, for the migration that
// replaces every stored identifier by it.
void sql_account_key(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* key = static_cast<const AccountKey*>(sqlite3_user_data(ctx));
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string_view id =
      text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])))
           : std::string_view();
  const std::string k = key->of(id);
  sqlite3_result_text(ctx, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
}

}  // namespace

namespace {

// Makes the missing folders of `dir`, each readable by the owner only (the database holds every
// account identifier, which is all it takes to log in). Existing folders are left as they are.
void make_private_folders(const std::filesystem::path& dir) {
  std::filesystem::path at;
  for (const auto& part : dir) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
    throw StoreError("cannot create folder " + at.string() + ": " + std::strerror(errno));
  }
  if (!std::filesystem::is_directory(dir))
    throw StoreError("cannot create folder " + dir.string() + ": not a folder");
}

// Creates the database file owner-only when it does not exist yet; SQLite gives its journal
// files the same mode.
void make_private_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  if (errno != EEXIST)
    throw StoreError("cannot create database " + path + ": " + std::strerror(errno));
}

}  // namespace

Store::Store(const std::string& path) : path_(path) {
  namespace fs = std::filesystem;
  const fs::path p(path);
  if (p.has_parent_path()) make_private_folders(p.parent_path());
  make_private_file(path);
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("cannot open database " + path + ": " + msg);
  }
  try {
    sqlite3_busy_timeout(db_, 200);
    // Exclusive locking first: with WAL it keeps the lock for the life of the connection and
    // needs no shared-memory index, so a second server on the same file is refused.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    migrate();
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
    upsert_social_ = prepare(
        "INSERT OR REPLACE INTO social (player_id, points, next_mail_id, mailed_realm, sect_id,"
        " sect_name, sect_leader, sect_boss_level, contribution, sect_joined_ms, sect_left_ms,"
        " dungeon_day, dungeon_used, arena_day, arena_used)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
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
        "INSERT OR REPLACE INTO shop (player_id, day, z0, z1, z2, z3, z4, z5, z6, z7, b0, b1, b2,"
        " b3, b4, b5, b6, b7, zp_points) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11,"
        " ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
    delete_treasures_ = prepare("DELETE FROM treasures WHERE player_id=?1");
    insert_treasure_ = prepare(
        "INSERT INTO treasures (player_id, id, name, shiyong, level, t0, t1, t2, t3, v0, v1, v2,"
        " v3) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    upsert_services_ = prepare(
        "INSERT OR REPLACE INTO services (player_id, signin_day, pool_level) VALUES (?1, ?2, ?3)");
    delete_boosts_ = prepare("DELETE FROM boosts WHERE player_id=?1");
    insert_boost_ = prepare("INSERT INTO boosts (player_id, slot, code) VALUES (?1, ?2, ?3)");
  } catch (...) {
    for (auto* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Store::~Store() {
  for (auto* s : statements_) sqlite3_finalize(s);
  if (db_) {
    if (sqlite3_close(db_) != SQLITE_OK) LOG_ERROR("closing the database failed");
  }
}

void Store::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw StoreError("database " + path_ + ": " + msg);
  }
}

sqlite3_stmt* Store::prepare(const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
    throw StoreError(std::string("preparing a statement failed: ") + sqlite3_errmsg(db_));
  statements_.push_back(s);
  return s;
}

int Store::schema_version() const {
  sqlite3_stmt* s = nullptr;
  int v = -1;
  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    v = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return v;
}

void Store::migrate() {
  // Rows rewritten by a migration (identifiers replaced by their keys) leave no old bytes in
  // the file's free space.
  exec("PRAGMA secure_delete=ON");
  // BEGIN IMMEDIATE takes the write lock now: with exclusive locking it is then kept.
  exec("BEGIN IMMEDIATE");
  int current = 0;
  try {
    current = schema_version();
    if (current < 0) throw StoreError("cannot read the schema version of " + path_);
    if (current > kSchemaVersion) {
      throw StoreError("database " + path_ + " has schema version " + std::to_string(current) +
                       ", newer than this server's " + std::to_string(kSchemaVersion));
    }
    // The secret is made with the database, or for the migration that starts keying accounts;
    // a keyed database that lost it cannot log anyone in, so it is not silently replaced.
    try {
      key_ = AccountKey::load(account_key_path(path_),
                              current < kKeyedSchema || !has_players());
    } catch (const std::runtime_error& e) {
      throw StoreError(e.what());
    }
    if (sqlite3_create_function_v2(db_, "account_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   &*key_, sql_account_key, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
      throw StoreError(std::string("database: ") + sqlite3_errmsg(db_));
    for (int v = current; v < kSchemaVersion; ++v) {
      exec(kMigrations[v]);
      const std::string set = "PRAGMA user_version=" + std::to_string(v + 1);
      exec(set.c_str());
      LOG_INFO("database: migrated schema ", v, " -> ", v + 1);
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr);
    throw;
  }
  exec("PRAGMA secure_delete=OFF");
  // The log of an older server may still hold identifiers in frames the migration superseded.
  if (current < kKeyedSchema) exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool Store::has_players() {
  sqlite3_stmt* s = nullptr;
  bool any = false;
  if (sqlite3_prepare_v2(db_, "SELECT 1 FROM players LIMIT 1", -1, &s, nullptr) == SQLITE_OK)
    any = sqlite3_step(s) == SQLITE_ROW;
  sqlite3_finalize(s);
  return any;
}

std::vector<PlayerData> Store::load_all() {
  std::vector<PlayerData> players;
  std::unordered_map<std::int64_t, std::size_t> index;
  auto query = [this](const char* sql, auto&& row) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
      throw StoreError(std::string("query failed: ") + sqlite3_errmsg(db_));
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) row(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw StoreError(std::string("query failed: ") + sqlite3_errmsg(db_));
  };
  query(
      "SELECT id, tapid, name, level, jy, autobattle, touxiang, quest_step, cycles, flags,"
      " next_item_id, created_ms, last_seen_ms, zs_points, zs_points_spent, boost_percent,"
      " boost_until_ms, alchemist_rank, alchemist_exp, last_brew_ms, herb_boy_level,"
      " herb_boy_exp, lingqi, lingqi_ms, lg0, lg1, lg2, lg3, lg4, zs_count, mijing_floor,"
      " xinmo_level FROM players ORDER BY id",
      [&](sqlite3_stmt* s) {
        PlayerData p;
        p.id = sqlite3_column_int64(s, 0);
        p.tapid = column_text(s, 1);
        p.name = column_text(s, 2);
        p.level = column_i32(s, 3);
        p.jy = sqlite3_column_int64(s, 4);
        p.autobattle = column_i32(s, 5);
        p.touxiang = column_i32(s, 6);
        p.quest_step = column_i32(s, 7);
        p.cycles = sqlite3_column_int64(s, 8);
        p.flags = static_cast<std::uint32_t>(sqlite3_column_int64(s, 9));
        p.next_item_id = column_i32(s, 10);
        p.created_ms = sqlite3_column_int64(s, 11);
        p.last_seen_ms = sqlite3_column_int64(s, 12);
        p.zs_points = column_i32(s, 13);
        p.zs_points_spent = column_i32(s, 14);
        p.boost_percent = column_i32(s, 15);
        p.boost_until_ms = sqlite3_column_int64(s, 16);
        p.alchemist_rank = column_i32(s, 17);
        p.alchemist_exp = column_i32(s, 18);
        p.last_brew_ms = sqlite3_column_int64(s, 19);
        p.herb_boy_level = column_i32(s, 20);
        p.herb_boy_exp = column_i32(s, 21);
        p.lingqi = sqlite3_column_int64(s, 22);
        p.lingqi_ms = sqlite3_column_int64(s, 23);
        for (std::size_t k = 0; k < p.linggen.size(); ++k)
          p.linggen[k] = column_i32(s, 24 + static_cast<int>(k));
        p.zs_count = column_i32(s, 29);
        p.mijing_floor = column_i32(s, 30);
        p.xinmo_level = column_i32(s, 31);
        index[p.id] = players.size();
        players.push_back(std::move(p));
      });
  auto owner = [&](sqlite3_stmt* s) -> PlayerData* {
    auto it = index.find(sqlite3_column_int64(s, 0));
    return it == index.end() ? nullptr : &players[it->second];
  };
  query("SELECT player_id, id, wid, count, level FROM items ORDER BY player_id, id",
        [&](sqlite3_stmt* s) {
          if (auto* p = owner(s))
            p->items.push_back(
                {column_i32(s, 1), column_i32(s, 2), column_i32(s, 3), column_i32(s, 4)});
        });
  query(
      "SELECT player_id, id, level, suo, style, shiyong, zs, sudu, hp, atk, def, xixue,"
      " shuangbei, sibei, mat, mdf FROM equipment ORDER BY player_id, id",
      [&](sqlite3_stmt* s) {
        if (auto* p = owner(s)) {
          EquipmentPiece e{column_i32(s, 1), column_i32(s, 2), column_i32(s, 3),
                           column_i32(s, 4), column_i32(s, 5), column_i32(s, 6)};
          for (int i = 0; i < kPieceAttrCount; ++i)
            e.attr[static_cast<std::size_t>(i)] = column_i32(s, 7 + i);
          p->equipment.push_back(e);
        }
      });
  query("SELECT player_id, jid, level, jieduan, shiyong FROM skills ORDER BY player_id, seq",
        [&](sqlite3_stmt* s) {
          if (auto* p = owner(s))
            p->skills.push_back(
                {column_i32(s, 1), column_i32(s, 2), column_i32(s, 3), column_i32(s, 4)});
        });
  query(
      "SELECT player_id, id, pid, shiyong, pname, b0, b1, b2, b3, b4 FROM skins"
      " ORDER BY player_id, id",
      [&](sqlite3_stmt* s) {
        if (auto* p = owner(s)) {
          Skin k{column_i32(s, 1), column_i32(s, 2), column_i32(s, 3), column_text(s, 4)};
          for (int i = 0; i < kSkinAttrCount; ++i)
            k.base[static_cast<std::size_t>(i)] = column_i32(s, 5 + i);
          p->skins.push_back(std::move(k));
        }
      });
  query(
      "SELECT player_id, skin_id, attr, amount FROM skin_devours"
      " ORDER BY player_id, skin_id, attr, seq",
      [&](sqlite3_stmt* s) {
        auto* p = owner(s);
        const std::int32_t attr = column_i32(s, 2);
        if (p == nullptr || attr < 0 || attr >= kSkinAttrCount) return;
        for (auto& k : p->skins)
          if (k.id == column_i32(s, 1))
            k.devoured[static_cast<std::size_t>(attr)].push_back(column_i32(s, 3));
      });
  query(
      "SELECT player_id, points, next_mail_id, mailed_realm, sect_id, sect_name, sect_leader,"
      " sect_boss_level, contribution, sect_joined_ms, sect_left_ms, dungeon_day, dungeon_used,"
      " arena_day, arena_used FROM social",
      [&](sqlite3_stmt* s) {
        if (auto* p = owner(s)) {
          SocialData& d = p->social;
          d.points = sqlite3_column_int64(s, 1);
          d.next_mail_id = column_i32(s, 2);
          d.mailed_realm = column_i32(s, 3);
          d.sect_id = sqlite3_column_int64(s, 4);
          d.sect_name = column_text(s, 5);
          d.sect_leader = sqlite3_column_int64(s, 6);
          d.sect_boss_level = column_i32(s, 7);
          d.contribution = sqlite3_column_int64(s, 8);
          d.sect_joined_ms = sqlite3_column_int64(s, 9);
          d.sect_left_ms = sqlite3_column_int64(s, 10);
          d.dungeon_day = column_i32(s, 11);
          d.dungeon_used = column_i32(s, 12);
          d.arena_day = column_i32(s, 13);
          d.arena_used = column_i32(s, 14);
        }
      });
  query("SELECT player_id, id, text, wid, level, amount FROM mails ORDER BY player_id, id",
        [&](sqlite3_stmt* s) {
          if (auto* p = owner(s))
            p->social.mails.push_back({column_i32(s, 1), column_text(s, 2), column_i32(s, 3),
                                       column_i32(s, 4), column_i32(s, 5)});
        });
  query(
      "SELECT player_id, cid, intimacy, level, jy, day, talks, gifts, duxiu, helps, shuangxiu"
      " FROM companions",
      [&](sqlite3_stmt* s) {
        auto* p = owner(s);
        const std::int64_t cid = sqlite3_column_int64(s, 1);
        if (!p || cid < 0 || cid >= static_cast<std::int64_t>(kCompanionCount)) return;
        CompanionState& c = p->social.companions[static_cast<std::size_t>(cid)];
        c.intimacy = column_i32(s, 2);
        c.level = column_i32(s, 3);
        c.jy = sqlite3_column_int64(s, 4);
        c.day = column_i32(s, 5);
        c.talks = column_i32(s, 6);
        c.gifts = column_i32(s, 7);
        c.duxiu = column_i32(s, 8);
        c.helps = column_i32(s, 9);
        c.shuangxiu = column_i32(s, 10);
      });
  query("SELECT player_id, id, zid, planted_ms FROM plots ORDER BY player_id, id",
        [&](sqlite3_stmt* s) {
          if (auto* p = owner(s))
            p->plots.push_back({column_i32(s, 1), column_i32(s, 2), sqlite3_column_int64(s, 3)});
        });
  query(
      "SELECT player_id, id, name, shiyong, level, t0, t1, t2, t3, v0, v1, v2, v3 FROM treasures"
      " ORDER BY player_id, id",
      [&](sqlite3_stmt* s) {
        if (auto* p = owner(s)) {
          Treasure t{column_i32(s, 1), column_text(s, 2), column_i32(s, 3), column_i32(s, 4)};
          for (std::size_t k = 0; k < 4; ++k) {
            t.tier[k] = column_i32(s, 5 + static_cast<int>(k));
            t.class_level[k] = column_i32(s, 9 + static_cast<int>(k));
          }
          p->treasures.push_back(std::move(t));
        }
      });
  query("SELECT player_id, signin_day, pool_level FROM services", [&](sqlite3_stmt* s) {
    if (auto* p = owner(s)) {
      p->services.signin_day = column_i32(s, 1);
      p->services.pool_level = column_i32(s, 2);
    }
  });
  query("SELECT player_id, slot, code FROM boosts ORDER BY player_id, slot", [&](sqlite3_stmt* s) {
    auto* p = owner(s);
    const std::int64_t slot = sqlite3_column_int64(s, 1);
    if (p == nullptr || slot < 0 || slot >= services::kMaxBoostSlots) return;
    auto& b = p->services.boosts;
    if (b.size() <= static_cast<std::size_t>(slot))
      b.resize(static_cast<std::size_t>(slot) + 1, -1);
    const std::int64_t code = sqlite3_column_int64(s, 2);
    // A code the game cannot draw is an empty slot.
    b[static_cast<std::size_t>(slot)] =
        code >= 0 && code < services::kBoostCodes ? static_cast<std::int32_t>(code) : -1;
  });
  query(
      "SELECT player_id, day, z0, z1, z2, z3, z4, z5, z6, z7, b0, b1, b2, b3, b4, b5, b6, b7,"
      " zp_points FROM shop",
      [&](sqlite3_stmt* s) {
        if (auto* p = owner(s)) {
          ShopState& sh = p->shop;
          sh.day = column_i32(s, 1);
          for (std::size_t k = 0; k < kShopGoods; ++k) {
            sh.zhekou[k] = column_i32(s, 2 + static_cast<int>(k));
            sh.bought[k] = column_i32(s, 10 + static_cast<int>(k));
          }
          sh.zp_points = sqlite3_column_int64(s, 18);
        }
      });
  return players;
}

namespace {
void step_done(sqlite3* db, sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE)
    throw StoreError(std::string("write failed: ") + sqlite3_errmsg(db));
}
}  // namespace

void Store::save(const std::vector<PlayerSave>& batch) {
  if (batch.empty()) return;
  exec("BEGIN");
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
        step_done(db_, s.get());
      }
      if (parts & kDirtyItems) {
        step_done(db_, Stmt(delete_items_).bind(1, p.id).get());
        for (const auto& it : p.items) {
          Stmt s(insert_item_);
          s.bind(1, p.id).bind(2, it.id).bind(3, it.wid).bind(4, it.count).bind(5, it.level);
          step_done(db_, s.get());
        }
      }
      if (parts & kDirtyEquipment) {
        step_done(db_, Stmt(delete_equipment_).bind(1, p.id).get());
        for (const auto& e : p.equipment) {
          Stmt s(insert_equipment_);
          s.bind(1, p.id).bind(2, e.id).bind(3, e.level).bind(4, e.suo).bind(5, e.style);
          s.bind(6, e.shiyong).bind(7, e.zs);
          for (int i = 0; i < kPieceAttrCount; ++i)
            s.bind(8 + i, e.attr[static_cast<std::size_t>(i)]);
          step_done(db_, s.get());
        }
      }
      if (parts & kDirtySkills) {
        step_done(db_, Stmt(delete_skills_).bind(1, p.id).get());
        std::int64_t seq = 0;
        for (const auto& k : p.skills) {
          Stmt s(insert_skill_);
          s.bind(1, p.id).bind(2, seq++).bind(3, k.jid).bind(4, k.level).bind(5, k.jieduan);
          s.bind(6, k.shiyong);
          step_done(db_, s.get());
        }
      }
      if (parts & kDirtySkins) {
        step_done(db_, Stmt(delete_skins_).bind(1, p.id).get());
        step_done(db_, Stmt(delete_devours_).bind(1, p.id).get());
        for (const auto& k : p.skins) {
          {
            Stmt s(insert_skin_);
            s.bind(1, p.id).bind(2, k.id).bind(3, k.pid).bind(4, k.shiyong).bind(5, k.pname);
            for (int i = 0; i < kSkinAttrCount; ++i)
              s.bind(6 + i, k.base[static_cast<std::size_t>(i)]);
            step_done(db_, s.get());
          }
          for (int a = 0; a < kSkinAttrCount; ++a) {
            std::int64_t seq = 0;
            for (const auto amount : k.devoured[static_cast<std::size_t>(a)]) {
              Stmt s(insert_devour_);
              s.bind(1, p.id).bind(2, k.id).bind(3, a).bind(4, seq++).bind(5, amount);
              step_done(db_, s.get());
            }
          }
        }
      }
      if (parts & kDirtySocial) save_social(p);
      if (parts & kDirtyServices) save_services(p);
      if (parts & kDirtyCrafting) {
        step_done(db_, Stmt(delete_plots_).bind(1, p.id).get());
        for (const auto& t : p.plots) {
          Stmt s(insert_plot_);
          s.bind(1, p.id).bind(2, t.id).bind(3, t.zid).bind(4, t.planted_ms);
          step_done(db_, s.get());
        }
        step_done(db_, Stmt(delete_treasures_).bind(1, p.id).get());
        for (const auto& t : p.treasures) {
          Stmt s(insert_treasure_);
          s.bind(1, p.id).bind(2, t.id).bind(3, t.name).bind(4, t.shiyong).bind(5, t.level);
          for (std::size_t k = 0; k < 4; ++k) {
            s.bind(6 + static_cast<int>(k), t.tier[k]);
            s.bind(10 + static_cast<int>(k), t.class_level[k]);
          }
          step_done(db_, s.get());
        }
      }
      if (parts & kDirtyShop) {
        Stmt s(upsert_shop_);
        s.bind(1, p.id).bind(2, p.shop.day);
        for (std::size_t k = 0; k < kShopGoods; ++k) {
          s.bind(3 + static_cast<int>(k), p.shop.zhekou[k]);
          s.bind(11 + static_cast<int>(k), p.shop.bought[k]);
        }
        s.bind(19, p.shop.zp_points);
        step_done(db_, s.get());
      }
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void Store::save_services(const PlayerData& p) {
  const ServiceData& d = p.services;
  {
    Stmt s(upsert_services_);
    s.bind(1, p.id).bind(2, d.signin_day).bind(3, d.pool_level);
    step_done(db_, s.get());
  }
  step_done(db_, Stmt(delete_boosts_).bind(1, p.id).get());
  for (std::size_t k = 0; k < d.boosts.size(); ++k) {
    Stmt s(insert_boost_);
    s.bind(1, p.id).bind(2, static_cast<std::int64_t>(k)).bind(3, d.boosts[k]);
    step_done(db_, s.get());
  }
}

void Store::save_social(const PlayerData& p) {
  const SocialData& d = p.social;
  {
    Stmt s(upsert_social_);
    s.bind(1, p.id).bind(2, d.points).bind(3, d.next_mail_id).bind(4, d.mailed_realm);
    s.bind(5, d.sect_id).bind(6, d.sect_name).bind(7, d.sect_leader).bind(8, d.sect_boss_level);
    s.bind(9, d.contribution).bind(10, d.sect_joined_ms).bind(11, d.sect_left_ms);
    s.bind(12, d.dungeon_day).bind(13, d.dungeon_used).bind(14, d.arena_day);
    s.bind(15, d.arena_used);
    step_done(db_, s.get());
  }
  step_done(db_, Stmt(delete_mails_).bind(1, p.id).get());
  for (const Mail& m : d.mails) {
    Stmt s(insert_mail_);
    s.bind(1, p.id).bind(2, m.id).bind(3, m.text).bind(4, m.wid).bind(5, m.level);
    s.bind(6, m.amount);
    step_done(db_, s.get());
  }
  step_done(db_, Stmt(delete_companions_).bind(1, p.id).get());
  for (std::size_t k = 0; k < d.companions.size(); ++k) {
    const CompanionState& c = d.companions[k];
    if (c.intimacy == 0 && c.level == 1 && c.jy == 0 && c.day < 0) continue;  // untouched
    Stmt s(insert_companion_);
    s.bind(1, p.id).bind(2, static_cast<std::int64_t>(k)).bind(3, c.intimacy).bind(4, c.level);
    s.bind(5, c.jy).bind(6, c.day).bind(7, c.talks).bind(8, c.gifts).bind(9, c.duxiu);
    s.bind(10, c.helps).bind(11, c.shuangxiu);
    step_done(db_, s.get());
  }
}

std::string default_db_path() {
  namespace fs = std::filesystem;
  fs::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : ".") / ".local" / "share";
  }
  return (base / "xiuxian" / "server.db").string();
}

}  // namespace xxs

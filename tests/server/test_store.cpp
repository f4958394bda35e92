// SQLite storage: schema, round trips, the exclusive lock and the writer thread.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "game/game.h"
#include "game/rules.h"
#include "schema_undo.h"
#include "server_test_util.h"
#include "store/persist.h"
#include "store/store.h"
#include "support/pg_test.h"
#include "util/account_key.h"

namespace xxs {
namespace {

// Exercises the SQLite-backed Store and the PersistWorker thread on files in a temporary folder. A
// typical test builds a player with sample(), hands it to save() with flags naming the parts to
// write, then closes the Store and opens a new one, so that load_all() must read from disk. A live
// Store holds its file exclusively, so inner scopes end one before another Store or a raw SQLite
// handle opens the same path. The migration tests prepare an old schema through raw SQLite and let
// the Store constructor upgrade it.
PlayerData sample(std::int64_t id) {
  PlayerData p = rules::new_player(id, "tap" + std::to_string(id), 1000 + id);
  p.level = 7;
  // Too large for 32 bits, so a narrowing anywhere between save and load would change the value.
  p.jy = 1234567890123LL;
  p.name = "名字" + std::to_string(id);
  p.quest_step = 3;
  p.cycles = 42;
  p.flags = kFlagRenamed | kFlagChatted;
  p.touxiang = 4;
  p.autobattle = 1;
  p.equipment.push_back({9, 3, 0, 15, 1, 2});
  p.skins.push_back({10, 2, 0, "第二"});
  return p;
}

// Compares the common fields only; tests that set others, such as the shop or the boosts, check
// those themselves. A failed ASSERT here returns from this helper alone, and the calling test goes
// on.
void expect_same(const PlayerData& a, const PlayerData& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.tapid, b.tapid);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.jy, b.jy);
  EXPECT_EQ(a.autobattle, b.autobattle);
  EXPECT_EQ(a.touxiang, b.touxiang);
  EXPECT_EQ(a.quest_step, b.quest_step);
  EXPECT_EQ(a.cycles, b.cycles);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.next_item_id, b.next_item_id);
  EXPECT_EQ(a.created_ms, b.created_ms);
  EXPECT_EQ(a.last_seen_ms, b.last_seen_ms);
  // The sizes must match before the loop, which indexes both lists by the length of the first.
  ASSERT_EQ(a.items.size(), b.items.size());
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    EXPECT_EQ(a.items[i].id, b.items[i].id);
    EXPECT_EQ(a.items[i].wid, b.items[i].wid);
    EXPECT_EQ(a.items[i].count, b.items[i].count);
    EXPECT_EQ(a.items[i].level, b.items[i].level);
  }
  ASSERT_EQ(a.equipment.size(), b.equipment.size());
  for (std::size_t i = 0; i < a.equipment.size(); ++i) {
    EXPECT_EQ(a.equipment[i].id, b.equipment[i].id);
    EXPECT_EQ(a.equipment[i].style, b.equipment[i].style);
    EXPECT_EQ(a.equipment[i].zs, b.equipment[i].zs);
  }
  ASSERT_EQ(a.skills.size(), b.skills.size());
  for (std::size_t i = 0; i < a.skills.size(); ++i) {
    EXPECT_EQ(a.skills[i].jid, b.skills[i].jid);
    EXPECT_EQ(a.skills[i].shiyong, b.skills[i].shiyong);
  }
  ASSERT_EQ(a.skins.size(), b.skins.size());
  for (std::size_t i = 0; i < a.skins.size(); ++i) {
    EXPECT_EQ(a.skins[i].id, b.skins[i].id);
    EXPECT_EQ(a.skins[i].pname, b.skins[i].pname);
  }
}

// The same suite runs on each engine: a fresh database per test (a SQLite file, or a zone of
// its own on the test cluster) that the test may open again.
class StoreEngines : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      spec_ = support::pg_uri();
      zone_ = support::pg_fresh_zone();
    } else {
      spec_ = dir_.file("server.db");
    }
  }
  Store open() { return Store(spec_, zone_, key_file()); }
  // The account key's secret: beside the file, or in the test's folder for a zone.
  std::string key_file() const {
    return GetParam() == "postgres" ? dir_.file("account-" + zone_ + ".key")
                                    : account_key_path(spec_);
  }
  std::unique_ptr<Db> raw() {
    return GetParam() == "postgres" ? open_postgres(spec_, zone_) : open_sqlite(spec_);
  }

  test::TempDir dir_;
  std::string spec_;
  std::string zone_ = "main";
};
INSTANTIATE_TEST_SUITE_P(Engines, StoreEngines, ::testing::Values("sqlite", "postgres"),
                         [](const auto& p) { return p.param; });

TEST(ServerStore, NewDatabaseGetsTheCurrentSchemaInWalMode) {
  test::TempDir dir;
  const std::string path = dir.file("sub/dir/server.db");  // folders are created
  {
    // The scope closes the Store before the raw connection below opens the file.
    Store s(path);
    EXPECT_EQ(s.schema_version(), Store::kSchemaVersion);
    EXPECT_TRUE(s.load_all().empty());
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // WAL mode is recorded in the database file itself, so a plain connection that sets nothing
  // still reports it.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_P(StoreEngines, SavedPlayersLoadBackWhole) {
  const PlayerData a = sample(1);
  PlayerData b = sample(2);
  {
    Store s = open();
    s.save({{a, kDirtyAll}, {b, kDirtyAll}});
    // A later core-only save keeps the lists.
    b.level = 9;
    b.items.clear();  // not written: the items part is not dirty
    s.save({{b, kDirtyCore}});
  }
  Store s = open();
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 2u);
  expect_same(loaded[0], a);
  EXPECT_EQ(loaded[1].level, 9);
  EXPECT_EQ(loaded[1].items.size(), sample(2).items.size());
}

TEST_P(StoreEngines, ListsAreReplacedWhenDirty) {
  Store s = open();
  PlayerData a = sample(1);
  s.save({{a, kDirtyAll}});
  a.items.resize(1);
  a.items[0].count = 5;
  s.save({{a, kDirtyItems}});
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded[0].items.size(), 1u);
  EXPECT_EQ(loaded[0].items[0].count, 5);
}

TEST_P(StoreEngines, SwappingNamesInOneSaveWorks) {
  Store s = open();
  PlayerData a = sample(1), b = sample(2);
  s.save({{a, kDirtyAll}, {b, kDirtyAll}});
  std::swap(a.name, b.name);
  s.save({{b, kDirtyCore}, {a, kDirtyCore}});
  const auto loaded = s.load_all();
  EXPECT_EQ(loaded[0].name, "名字2");
  EXPECT_EQ(loaded[1].name, "名字1");
}

TEST_P(StoreEngines, NastyTextIsStoredAsData) {
  PlayerData a = sample(1);
  a.name = "'); DROP TABLE players; --";
  {
    Store s = open();
    s.save({{a, kDirtyAll}});
  }
  Store s = open();
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].name, a.name);
}

// The file holds every account identifier, which is all it takes to log in.
TEST(ServerStore, TheFileAndItsNewFoldersAreOwnerOnly) {
  test::TempDir dir;
  const std::string folder = dir.file("new");
  const std::string db = folder + "/deeper/server.db";
  {
    Store s(db);
    s.save({{sample(1), kDirtyAll}});
  }
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits. If stat
  // fails, the zeroed struct yields 0, so the caller's comparison fails as well.
  auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  // SQLite by itself normally creates files as 0644, so owner-only access depends on the Store.
  EXPECT_EQ(mode(db), 0600u);
  EXPECT_EQ(mode(folder), 0700u);
  // Both folders were missing, so each created level is checked, not just the innermost one.
  EXPECT_EQ(mode(folder + "/deeper"), 0700u);
  // Opening it again keeps its data and its mode.
  Store again(db);
  EXPECT_EQ(again.load_all().size(), 1u);
  EXPECT_EQ(mode(db), 0600u);
}

TEST_P(StoreEngines, ASecondOpenIsRefused) {
  Store first = open();
  EXPECT_THROW(open(), StoreError);
}

TEST_P(StoreEngines, ANewerSchemaIsRefused) {
  { Store s = open(); }
  {
    auto db = raw();
    db->begin();
    db->set_schema_version(99);
    db->commit();
  }
  EXPECT_THROW(open(), StoreError);
}

TEST(ServerStore, AFileThatIsNotADatabaseIsRefused) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    // Some content is needed, because SQLite treats an empty file as a new database. This text
    // does not start with the signature of a SQLite file.
    std::fputs("this is not a database, just some text that is long enough to be a header", f);
    std::fclose(f);
  }
  EXPECT_THROW(Store s(path), StoreError);
}

// The schema as the first server shipped it, with one player on it.
void write_version1_database(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Spelled out in full instead of being derived from the current schema, so later schema changes
  // cannot alter the starting point of the migration. The version is set to 1 at the end, after
  // the tables and rows exist.
  const char* sql = R"sql(
    CREATE TABLE players (
      id INTEGER PRIMARY KEY, tapid TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
      level INTEGER NOT NULL, jy INTEGER NOT NULL, autobattle INTEGER NOT NULL DEFAULT 0,
      touxiang INTEGER NOT NULL DEFAULT 0, quest_step INTEGER NOT NULL DEFAULT 0,
      cycles INTEGER NOT NULL DEFAULT 0, flags INTEGER NOT NULL DEFAULT 0,
      next_item_id INTEGER NOT NULL DEFAULT 1, created_ms INTEGER NOT NULL,
      last_seen_ms INTEGER NOT NULL);
    CREATE INDEX players_name ON players(name);
    CREATE TABLE items (player_id INTEGER NOT NULL REFERENCES players(id), id INTEGER NOT NULL,
      wid INTEGER NOT NULL, count INTEGER NOT NULL, level INTEGER NOT NULL,
      PRIMARY KEY (player_id, id)) WITHOUT ROWID;
    CREATE TABLE equipment (player_id INTEGER NOT NULL REFERENCES players(id),
      id INTEGER NOT NULL, level INTEGER NOT NULL, suo INTEGER NOT NULL, style INTEGER NOT NULL,
      shiyong INTEGER NOT NULL, zs INTEGER NOT NULL, PRIMARY KEY (player_id, id)) WITHOUT ROWID;
    CREATE TABLE skills (player_id INTEGER NOT NULL REFERENCES players(id),
      seq INTEGER NOT NULL, jid INTEGER NOT NULL, level INTEGER NOT NULL,
      jieduan INTEGER NOT NULL, shiyong INTEGER NOT NULL, PRIMARY KEY (player_id, seq))
      WITHOUT ROWID;
    CREATE TABLE skins (player_id INTEGER NOT NULL REFERENCES players(id), id INTEGER NOT NULL,
      pid INTEGER NOT NULL, shiyong INTEGER NOT NULL, pname TEXT NOT NULL,
      PRIMARY KEY (player_id, id)) WITHOUT ROWID;
    INSERT INTO players VALUES (7, 'tap7', '老玩家', 12, 345, 1, 2, 5, 99, 3, 20, 1000, 2000);
    INSERT INTO items VALUES (7, 1, 0, 5000, 0), (7, 2, 3, 2, 4);
    INSERT INTO equipment VALUES (7, 3, 4, 0, 15, 1, 1);
    INSERT INTO skills VALUES (7, 0, 0, 3, 2, 1), (7, 1, 6, 1, 1, 0);
    INSERT INTO skins VALUES (7, 4, 3, 1, '青衫');
    PRAGMA user_version=1;
  )sql";
  // sqlite3_exec runs the statements in turn and stops at the first error, whose message is added
  // to the failure output.
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(ServerStore, AVersion1DatabaseMigratesKeepingEveryPlayer) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  write_version1_database(path);
  PlayerData p;
  std::string key;
  {
    Store s(path);
    EXPECT_EQ(s.schema_version(), Store::kSchemaVersion);
    const auto loaded = s.load_all();
    ASSERT_EQ(loaded.size(), 1u);
    p = loaded[0];
    key = s.account_key().of("tap7");
  }
  EXPECT_EQ(p.id, 7);
  EXPECT_EQ(p.tapid, key);
  EXPECT_EQ(p.name, "老玩家");
  EXPECT_EQ(p.level, 12);
  EXPECT_EQ(p.jy, 345);
  EXPECT_EQ(p.quest_step, 5);
  EXPECT_EQ(p.next_item_id, 20);
  EXPECT_EQ(p.zs_points, 0);
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_EQ(p.items[1].count, 2);
  ASSERT_EQ(p.equipment.size(), 1u);
  EXPECT_EQ(p.equipment[0].style, 15);
  EXPECT_EQ(p.equipment[0].zs, 1);
  EXPECT_EQ(p.equipment[0].attr, (std::array<std::int32_t, kPieceAttrCount>{}));
  ASSERT_EQ(p.skills.size(), 2u);
  EXPECT_EQ(p.skills[1].jid, 6);
  ASSERT_EQ(p.skins.size(), 1u);
  EXPECT_EQ(p.skins[0].pname, "青衫");
  EXPECT_EQ(p.skins[0].base, (std::array<std::int32_t, kSkinAttrCount>{5, 5, 5, 5, 5}));
  EXPECT_EQ(p.skins[0].level(), 1);
  // Never signed in, the spirit pool at level 0, no boosts.
  EXPECT_EQ(p.services.signin_day, -1);
  EXPECT_EQ(p.services.pool_level, 0);
  EXPECT_TRUE(p.services.boosts.empty());
  // Never opened the shop: its discounts are drawn on first use.
  EXPECT_EQ(p.shop.day, -1);
  EXPECT_EQ(p.shop.zp_points, 0);
  EXPECT_EQ(p.mijing_floor, 0) << "no secret-realm floor won yet";
  EXPECT_EQ(p.xinmo_level, 0);
  EXPECT_EQ(p.autobattle, 1);
}

TEST_P(StoreEngines, TheShopDayAndTurntablePointsSurviveASave) {
  PlayerData a = sample(3);
  a.shop.day = 20000;
  a.shop.zhekou = {0, 8, 0, 0, 5, 0, 0, 9};
  a.shop.bought = {1, 0, 0, 2, 0, 0, 0, 1};
  a.shop.zp_points = 123456789012LL;
  {
    Store s = open();
    s.save({{a, kDirtyAll}});
    a.shop.bought[0] = 3;
    s.save({{a, kDirtyShop}});
  }
  Store s = open();
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].shop.day, 20000);
  EXPECT_EQ(loaded[0].shop.zhekou, a.shop.zhekou);
  EXPECT_EQ(loaded[0].shop.bought, a.shop.bought);
  EXPECT_EQ(loaded[0].shop.zp_points, a.shop.zp_points);
}

TEST_P(StoreEngines, TheSecretRealmFloorAndTheHeartDemonLevelSurviveASave) {
  PlayerData a = sample(1);
  a.mijing_floor = 37;
  a.xinmo_level = 12;
  {
    Store s = open();
    s.save({{a, kDirtyCore}});
  }
  Store s = open();
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].mijing_floor, 37);
  EXPECT_EQ(loaded[0].xinmo_level, 12);
}

// A version-8 database is the current schema without the columns of the last migration.
TEST(ServerStore, AVersion8DatabaseKeepsItsPlayersAndTurnsPillCyclesIntoAnEnd) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  PlayerData a = sample(3);
  a.boost_percent = 20;
  a.last_seen_ms = 50'000;
  { Store(path).save({{a, kDirtyAll}}); }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql =
        test::kUndoTo9 + test::kUndoTo8 + " UPDATE players SET boost_cycles = 100; PRAGMA user_version=8;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  Store s(path);
  EXPECT_EQ(s.schema_version(), Store::kSchemaVersion);
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  a.tapid = s.account_key().of(a.tapid);
  expect_same(loaded[0], a);
  EXPECT_EQ(loaded[0].boost_percent, 20);
  EXPECT_EQ(loaded[0].boost_until_ms, 50'000 + 100 * 5000);  // 100 cycles of 5 s from last seen
  EXPECT_EQ(loaded[0].linggen, (std::array<std::int32_t, 5>{}));
  EXPECT_EQ(loaded[0].zs_count, 0);
}

TEST_P(StoreEngines, RolledAttributesDevouringsAndPointsSurviveASave) {
  PlayerData a = sample(1);
  a.zs_points = 4;
  a.zs_points_spent = 2;
  a.boost_percent = 30;
  a.boost_until_ms = 123456789;
  a.linggen = {1, 2, 3, 4, 5};
  a.zs_count = 3;
  a.banned_until_ms = 1'900'000'000'000;
  a.muted_until_ms = 1'800'000'000'000;
  a.equipment[0].suo = 0b101;
  a.equipment[0].attr = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  a.skins[1].base = {9, 8, 7, 6, 5};
  a.skins[1].devoured[0] = {4, 2};
  a.skins[1].devoured[4] = {10};
  {
    Store s = open();
    s.save({{a, kDirtyAll}});
    a.skins[1].devoured[0] = {4};  // a devouring given up: the list is rewritten
    s.save({{a, kDirtySkins}});
  }
  Store s = open();
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  const PlayerData& b = loaded[0];
  expect_same(b, a);
  EXPECT_EQ(b.zs_points, 4);
  EXPECT_EQ(b.zs_points_spent, 2);
  EXPECT_EQ(b.boost_percent, 30);
  EXPECT_EQ(b.boost_until_ms, 123456789);
  EXPECT_EQ(b.linggen, a.linggen);
  EXPECT_EQ(b.zs_count, 3);
  EXPECT_EQ(b.banned_until_ms, a.banned_until_ms);
  EXPECT_EQ(b.muted_until_ms, a.muted_until_ms);
  EXPECT_EQ(b.equipment[0].suo, 0b101);
  EXPECT_EQ(b.equipment[0].attr, a.equipment[0].attr);
  EXPECT_EQ(b.skins[1].base, a.skins[1].base);
  EXPECT_EQ(b.skins[1].devoured, a.skins[1].devoured);
  EXPECT_EQ(b.skins[0].devoured, a.skins[0].devoured);
}

// Every older schema, on each engine, moves to today's through the shipped migrations and
// keeps its player: the database is made at version k by the migrations themselves, given a
// player in the columns that the first schema had, then opened by today's server.
TEST_P(StoreEngines, EveryOlderSchemaMigratesKeepingEveryPlayer) {
  for (int k = 1; k < Store::kSchemaVersion; ++k) {
    SCOPED_TRACE("from version " + std::to_string(k));
    // A fresh database for each version.
    if (GetParam() == "postgres")
      zone_ = support::pg_fresh_zone();
    else
      spec_ = dir_.file("v" + std::to_string(k) + ".db");
    { Store at_k(raw(), k); }
    {
      auto db = raw();
      db->exec(
          "INSERT INTO players (id, tapid, name, level, jy, autobattle, touxiang, quest_step,"
          " cycles, flags, next_item_id, created_ms, last_seen_ms)"
          " VALUES (7, 'tap7', '老玩家', 12, 345, 1, 2, 5, 99, 3, 20, 1000, 2000);"
          " INSERT INTO items VALUES (7, 1, 0, 5000, 0);"
          " INSERT INTO skins (player_id, id, pid, shiyong, pname) VALUES (7, 4, 3, 1, '青衫');");
      if (k >= 2) db->exec("UPDATE players SET boost_percent = 20, boost_cycles = 100");
    }
    Store s = open();
    EXPECT_EQ(s.schema_version(), Store::kSchemaVersion);
    const auto loaded = s.load_all();
    ASSERT_EQ(loaded.size(), 1u);
    const PlayerData& p = loaded[0];
    EXPECT_EQ(p.tapid, s.account_key().of("tap7"));
    EXPECT_EQ(p.name, "老玩家");
    EXPECT_EQ(p.level, 12);
    EXPECT_EQ(p.jy, 345);
    EXPECT_EQ(p.next_item_id, 20);
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].count, 5000);
    ASSERT_EQ(p.skins.size(), 1u);
    EXPECT_EQ(p.skins[0].pname, "青衫");
    EXPECT_EQ(p.services.signin_day, -1);
    EXPECT_EQ(p.shop.day, -1);
    if (k >= 2 && k < 9) {
      EXPECT_EQ(p.boost_percent, 20);
    }
    // Pill cycles become an end time: 100 cycles of 5 s after the player was last seen. From
    // version 9 on the cycles are no longer read.
    if (k >= 2 && k <= 8) {
      EXPECT_EQ(p.boost_until_ms, 2000 + 100 * 5000);
    }
  }
}

TEST_P(StoreEngines, ACopyToTheOtherEngineKeepsEveryRowAndRefusesAFullTarget) {
  PlayerData a = sample(1), b = sample(2);
  a.social.mails.push_back({1, "信", 3, 0, 5});
  a.services.boosts = {2, -1, 7};
  a.plots.push_back({1, 5, 1234});
  {
    Store s = open();
    s.save({{a, kDirtyAll}, {b, kDirtyAll}});
  }
  // Into the other engine, then back into a third, empty database.
  const bool pg = GetParam() == "postgres";
  test::TempDir other;
  const std::string other_spec = pg ? other.file("copy.db") : support::pg_uri();
  const std::string other_zone = pg ? "main" : support::pg_fresh_zone();
  {
    Store from = open();
    // The copy keeps the players' keys, so the target shares the source's secret.
    Store to(other_spec, other_zone, key_file());
    EXPECT_EQ(copy_store(from, to), 2u);
    EXPECT_EQ(to.row_counts(), from.row_counts());
    const auto copied = to.load_all();
    ASSERT_EQ(copied.size(), 2u);
    expect_same(copied[0], a);
    EXPECT_EQ(copied[0].social.mails.size(), 1u);
    EXPECT_EQ(copied[0].services.boosts, a.services.boosts);
    EXPECT_EQ(copied[0].plots.size(), 1u);
    // A second copy into the same target would mix two games: refused, nothing written.
    EXPECT_THROW(copy_store(from, to), StoreError);
    EXPECT_EQ(to.load_all().size(), 2u);
  }
  // A target with a secret of its own would lock every copied player out: refused.
  test::TempDir third;
  Store from = open();
  Store to(pg ? third.file("copy.db") : support::pg_uri(), pg ? "main" : support::pg_fresh_zone(),
           third.file("own.key"));
  EXPECT_THROW(copy_store(from, to), StoreError);
  EXPECT_TRUE(to.load_all().empty());
}

// Zones share one PostgreSQL database without seeing each other's players, and one zone
// takes one server.
TEST(ServerStoreZones, TwoZonesOfOneDatabaseKeepTheirOwnPlayers) {
  const std::string z1 = support::pg_fresh_zone() + "_a", z2 = z1.substr(0, z1.size() - 2) + "_b";
  for (const auto& z : {z1, z2}) {
    auto db = open_postgres(support::pg_uri(), z);
    db->exec("DROP SCHEMA IF EXISTS " + z + " CASCADE");
  }
  test::TempDir dir;
  Store a(support::pg_uri(), z1, dir.file("a.key"));
  Store b(support::pg_uri(), z2, dir.file("b.key"));
  a.save({{sample(1), kDirtyAll}});
  b.save({{sample(2), kDirtyAll}, {sample(3), kDirtyAll}});
  ASSERT_EQ(a.load_all().size(), 1u);
  EXPECT_EQ(a.load_all()[0].id, 1);
  EXPECT_EQ(b.load_all().size(), 2u);
  EXPECT_THROW(Store again(support::pg_uri(), z1, dir.file("a.key")), StoreError);
}

TEST(ServerStoreZones, BadZoneNamesAndUnreachableDatabasesAreClearErrors) {
  for (const char* zone : {"", "Main", "1zone", "a-b", "x; DROP TABLE players", "zone\"x"}) {
    SCOPED_TRACE(zone);
    EXPECT_THROW(Store(support::pg_uri(), zone), StoreError);
  }
  EXPECT_FALSE(valid_zone(std::string(33, 'a')));
  EXPECT_TRUE(valid_zone("zone_2"));
  try {
    Store s("postgresql://game:s3cret@/nodb?host=/nonexistent", "main");
    ADD_FAILURE() << "connected to nothing";
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
  }
  EXPECT_EQ(redact_uri("postgresql://game:s3cret@db.example/x?sslmode=require"),
            "postgresql://game:***@db.example/x?sslmode=require");
  EXPECT_EQ(redact_uri("postgresql:///x?host=/run&password=s3cret&user=u"),
            "postgresql:///x?host=/run&password=***&user=u");
}

TEST(ServerPersist, TheWorkerCommitsTheLatestSnapshot) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  {
    // The worker takes ownership of the Store, so the file stays locked until the worker is gone.
    PersistWorker w(std::make_unique<Store>(path));
    PlayerData a = sample(1);
    w.submit({{a, kDirtyAll}});
    a.jy = 5;
    // May reach the worker before the first snapshot is written. Its narrower flags must then be
    // merged with the pending ones, or the items would be lost; the last check of this test covers
    // that.
    w.submit({{a, kDirtyCore}});
    EXPECT_TRUE(w.flush());
    a.jy = 6;
    // Deliberately not flushed, so only the drain on destruction can bring the value 6 to disk.
    w.submit({{a, kDirtyCore}});
  }  // the destructor drains
  Store s(path);
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].jy, 6);
  EXPECT_EQ(loaded[0].items.size(), sample(1).items.size());
}

// --- account keys: no identifier at rest -----------------------------------------------------

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The database, its log and anything else beside it, as bytes.
std::string stored_bytes(const std::string& db) {
  std::string all;
  for (const char* suffix : {"", "-wal", "-journal", "-shm"}) all += file_bytes(db + suffix);
  return all;
}

mode_t file_mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(ServerStore, TheAccountSecretIsMadeOnceOwnerOnlyAndKeysWithHmacSha256) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  std::string first;
  {
    Store s(path);
    first = s.account_key().of("12345678");
    s.save({{sample(1), kDirtyAll}});
  }
  EXPECT_EQ(file_mode(account_key_path(path)), 0600u);
  EXPECT_EQ(file_bytes(account_key_path(path)).size(), AccountKey::kSecretBytes);
  EXPECT_EQ(Store(path).account_key().of("12345678"), first) << "kept across restarts";
  EXPECT_EQ(first.size(), 64u);

  // A known secret gives the HMAC-SHA-256 any other implementation gives.
  test::TempDir other;
  const std::string known = other.file("server.db");
  {
    std::ofstream key(account_key_path(known), std::ios::binary);
    for (int i = 0; i < 32; ++i) key.put(static_cast<char>(i));
  }
  ::chmod(account_key_path(known).c_str(), 0644);
  EXPECT_EQ(Store(known).account_key().of("12345678"),
            "b2be66f797c511bd2a34dfb060838661a6882b3f98f54af9cd34a6c66ae8afe4");
  EXPECT_EQ(file_mode(account_key_path(known)), 0600u) << "a loose copy is tightened";
}

TEST(ServerStore, AKeyedDatabaseWithoutItsSecretIsRefusedAndTheSecretNotReplaced) {
  struct Case {
    const char* what;
    std::string key_file;  // what is left of it; "-" for no file
  };
  const Case cases[] = {
      {"lost", "-"},
      {"cut short", std::string(16, 'x')},
      {"too long", std::string(33, 'x')},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string path = dir.file("server.db");
    { Store(path).save({{sample(1), kDirtyAll}}); }
    const std::string key = account_key_path(path);
    std::filesystem::remove(key);
    if (c.key_file != "-") std::ofstream(key, std::ios::binary) << c.key_file;
    EXPECT_THROW(Store s(path), StoreError) << c.what;
    EXPECT_EQ(std::filesystem::exists(key), c.key_file != "-") << c.what;
    if (c.key_file != "-") {
      EXPECT_EQ(file_bytes(key), c.key_file) << c.what;
    }
  }
  // Without players a lost secret costs nothing: a new one is made.
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  { Store s(path); }
  std::filesystem::remove(account_key_path(path));
  EXPECT_NO_THROW(Store s(path));
  EXPECT_TRUE(std::filesystem::exists(account_key_path(path)));
}

// Logs `tapid` in on a game keyed by the store, saves everything, and gives the player's id.
std::string login_and_save(Store& s, std::vector<PlayerData> players, const std::string& tapid,
                           std::string* credential = nullptr) {
  ManualClock clock;
  GameOptions o;
  o.account_key = [&s](std::string_view id) { return s.account_key().of(id); };
  Game game(clock, std::move(o), std::move(players));
  std::vector<Outbound> out;
  game.on_connect(1);
  game.on_message(1, "login|" + tapid + "|1.2", out);
  auto batch = game.take_dirty();
  for (auto& p : batch) p.parts = kDirtyAll;
  s.save(batch);
  const auto f = test::fields_of(out.at(0).text);
  if (credential != nullptr && f.at(0) == "login") *credential = f.at(1);
  return f.at(0) == "login" ? f.at(4) : "refused: " + out.at(0).text;
}

TEST(ServerStore, NoIdentifierIsReadableInTheDatabaseOrItsLog) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  const std::string tapid = "Qz7-identifier.of_a+player";
  std::string id;
  std::string credential;
  {
    Store s(path);
    id = login_and_save(s, {}, tapid, &credential);
    EXPECT_EQ(id, "1");
    EXPECT_EQ(stored_bytes(path).find(tapid), std::string::npos) << "while the server runs";
  }
  EXPECT_EQ(stored_bytes(path).find(tapid), std::string::npos) << "after it stopped";
  // Nor the session's credential (compared without printing it).
  ASSERT_EQ(credential.size(), 32u);
  EXPECT_TRUE(stored_bytes(path).find(credential) == std::string::npos);
  // The same identifier finds the same player after a restart.
  Store s(path);
  EXPECT_EQ(login_and_save(s, s.load_all(), tapid), id);
}

TEST(ServerStore, TheMigrationKeysEveryStoredIdentifierAndLeavesNoneBehind) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  // The version before stored identifiers as they are.
  std::vector<PlayerSave> batch;
  for (int i = 1; i <= 3; ++i) {
    PlayerData p = sample(i);
    p.tapid = "old-identifier-" + std::to_string(i);
    batch.push_back({p, kDirtyAll});
  }
  {
    Store s(path);
    s.save(batch);
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string before = "PRAGMA user_version=" + std::to_string(Store::kKeyedSchema - 1);
    ASSERT_EQ(sqlite3_exec(db, before.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_NE(stored_bytes(path).find("old-identifier-2"), std::string::npos) << "the fixture";
  Store s(path);
  EXPECT_EQ(s.schema_version(), Store::kSchemaVersion);
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 3u) << "every player kept";
  for (const auto& p : loaded)
    EXPECT_EQ(p.tapid, s.account_key().of("old-identifier-" + std::to_string(p.id)));
  EXPECT_EQ(stored_bytes(path).find("old-identifier-"), std::string::npos);
  // Each logs in with the identifier it always had.
  EXPECT_EQ(login_and_save(s, loaded, "old-identifier-2"), "2");
}

// Snapshots leave out the lists of the parts they do not write; one that replaces an unwritten
// older one must not write those lists empty.
TEST(ServerPersist, ALaterPartialSnapshotKeepsTheListsOfAnEarlierOne) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  PlayerData a = sample(1);
  ASSERT_FALSE(a.items.empty());
  ASSERT_FALSE(a.skills.empty());
  {
    const PlayerData before = a;
    const PlayerData core = snapshot_of(a, kDirtyCore);
    EXPECT_TRUE(core.items.empty());
    EXPECT_TRUE(core.skills.empty());
    EXPECT_EQ(a.items.size(), before.items.size());  // the player keeps them
    EXPECT_EQ(a.skills.size(), before.skills.size());
  }
  {
    Store s(path);
    s.save({{snapshot_of(a, kDirtyAll), kDirtyAll}});
    a.items.pop_back();
    a.jy = 7;
    PlayerSave older{snapshot_of(a, kDirtyItems), kDirtyItems};
    a.jy = 8;
    PlayerSave newer{snapshot_of(a, kDirtyCore), kDirtyCore};
    // As the writer queues them when the second comes before the first is written.
    fold_older(newer, std::move(older));
    EXPECT_EQ(newer.parts, static_cast<unsigned>(kDirtyCore | kDirtyItems));
    s.save({newer});
  }
  Store s(path);
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].jy, 8);
  EXPECT_EQ(loaded[0].items.size(), a.items.size());
  EXPECT_EQ(loaded[0].skills.size(), a.skills.size());
}

}  // namespace
}  // namespace xxs

namespace {

// Runs `body` with XDG_DATA_HOME set to `value`, then puts it back.
template <class F>
void with_data_home(const std::string& value, F body) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", value.c_str(), 1);
  body();
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace

TEST(ServerDataFolder, TheServerHasAFolderOfItsOwnBesideTheClients) {
  with_data_home("/data", [] {
    EXPECT_EQ(xxs::default_db_path(), "/data/xiuxian-server/server.db");
    EXPECT_EQ(xxs::legacy_db_path(), "/data/xiuxian/server.db");
  });
}

TEST(ServerDataFolder, AnOldDatabaseMovesOnceWithItsPlayers) {
  namespace fs = std::filesystem;
  xxs::test::TempDir dir;
  const std::string from = dir.file("xiuxian/server.db");
  const std::string to = dir.file("xiuxian-server/server.db");
  { xxs::Store s(from); }
  std::ofstream(from + "-wal") << "log";
  const auto a = xxs::adopt_legacy_database(from, to);
  EXPECT_EQ(a.kind, xxs::Adoption::Moved) << a.note;
  EXPECT_FALSE(fs::exists(from));
  EXPECT_TRUE(fs::exists(to + "-wal"));
  struct stat st {};
  ASSERT_EQ(::stat(fs::path(to).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove(to + "-wal");
  {
    xxs::Store s(to);
    EXPECT_EQ(s.schema_version(), xxs::Store::kSchemaVersion);
  }
  // Once there, a database left at the old place (another one) is not moved over it.
  { xxs::Store s(from); }
  EXPECT_EQ(xxs::adopt_legacy_database(from, to).kind, xxs::Adoption::Nothing);
  EXPECT_TRUE(fs::exists(from));
  // Nothing at the old place: nothing to do.
  EXPECT_EQ(xxs::adopt_legacy_database(dir.file("none/server.db"), dir.file("n2/server.db")).kind,
            xxs::Adoption::Nothing);
}

TEST(ServerDataFolder, ADatabaseAnotherServerHoldsStaysWhereItIs) {
  namespace fs = std::filesystem;
  xxs::test::TempDir dir;
  const std::string from = dir.file("xiuxian/server.db");
  const std::string to = dir.file("xiuxian-server/server.db");
  { xxs::Store s(from); }
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another process holding a lock on the file, as a running server does.
    const int fd = ::open(from.c_str(), O_RDWR);
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = 0x40000000;  // SQLite's pending byte
    lk.l_len = 1;
    const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lk) == 0) ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(done[0], &c, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  const auto a = xxs::adopt_legacy_database(from, to);
  EXPECT_EQ(a.kind, xxs::Adoption::InUse) << a.note;
  EXPECT_TRUE(fs::exists(from));
  EXPECT_FALSE(fs::exists(to));
  (void)!::write(done[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

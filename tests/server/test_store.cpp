// SQLite storage: schema, round trips, the exclusive lock and the writer thread.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

#include "game/rules.h"
#include "server_test_util.h"
#include "store/persist.h"
#include "store/store.h"

namespace xxs {
namespace {

PlayerData sample(std::int64_t id) {
  PlayerData p = rules::new_player(id, "tap" + std::to_string(id), 1000 + id);
  p.level = 7;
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

TEST(ServerStore, NewDatabaseGetsTheCurrentSchemaInWalMode) {
  test::TempDir dir;
  const std::string path = dir.file("sub/dir/server.db");  // folders are created
  {
    Store s(path);
    EXPECT_EQ(s.schema_version(), Store::kSchemaVersion);
    EXPECT_TRUE(s.load_all().empty());
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(ServerStore, SavedPlayersLoadBackWhole) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  const PlayerData a = sample(1);
  PlayerData b = sample(2);
  {
    Store s(path);
    s.save({{a, kDirtyAll}, {b, kDirtyAll}});
    // A later core-only save keeps the lists.
    b.level = 9;
    b.items.clear();  // not written: the items part is not dirty
    s.save({{b, kDirtyCore}});
  }
  Store s(path);
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 2u);
  expect_same(loaded[0], a);
  EXPECT_EQ(loaded[1].level, 9);
  EXPECT_EQ(loaded[1].items.size(), sample(2).items.size());
}

TEST(ServerStore, ListsAreReplacedWhenDirty) {
  test::TempDir dir;
  Store s(dir.file("server.db"));
  PlayerData a = sample(1);
  s.save({{a, kDirtyAll}});
  a.items.resize(1);
  a.items[0].count = 5;
  s.save({{a, kDirtyItems}});
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded[0].items.size(), 1u);
  EXPECT_EQ(loaded[0].items[0].count, 5);
}

TEST(ServerStore, SwappingNamesInOneSaveWorks) {
  test::TempDir dir;
  Store s(dir.file("server.db"));
  PlayerData a = sample(1), b = sample(2);
  s.save({{a, kDirtyAll}, {b, kDirtyAll}});
  std::swap(a.name, b.name);
  s.save({{b, kDirtyCore}, {a, kDirtyCore}});
  const auto loaded = s.load_all();
  EXPECT_EQ(loaded[0].name, "名字2");
  EXPECT_EQ(loaded[1].name, "名字1");
}

TEST(ServerStore, NastyTextIsStoredAsData) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  PlayerData a = sample(1);
  a.name = "'); DROP TABLE players; --";
  {
    Store s(path);
    s.save({{a, kDirtyAll}});
  }
  Store s(path);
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
  auto mode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(db), 0600u);
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(folder + "/deeper"), 0700u);
  // Opening it again keeps its data and its mode.
  Store again(db);
  EXPECT_EQ(again.load_all().size(), 1u);
  EXPECT_EQ(mode(db), 0600u);
}

TEST(ServerStore, ASecondOpenOfTheSameFileIsRefused) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  Store first(path);
  EXPECT_THROW(Store second(path), StoreError);
}

TEST(ServerStore, ANewerSchemaIsRefused) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  { Store s(path); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_THROW(Store s(path), StoreError);
}

TEST(ServerStore, AFileThatIsNotADatabaseIsRefused) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("this is not a database, just some text that is long enough to be a header", f);
    std::fclose(f);
  }
  EXPECT_THROW(Store s(path), StoreError);
}

TEST(ServerPersist, TheWorkerCommitsTheLatestSnapshot) {
  test::TempDir dir;
  const std::string path = dir.file("server.db");
  {
    PersistWorker w(std::make_unique<Store>(path));
    PlayerData a = sample(1);
    w.submit({{a, kDirtyAll}});
    a.jy = 5;
    w.submit({{a, kDirtyCore}});
    EXPECT_TRUE(w.flush());
    a.jy = 6;
    w.submit({{a, kDirtyCore}});
  }  // the destructor drains
  Store s(path);
  const auto loaded = s.load_all();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].jy, 6);
  EXPECT_EQ(loaded[0].items.size(), sample(1).items.size());
}

}  // namespace
}  // namespace xxs

// The SQLite driver of the player store.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "store/db.h"
#include "util/log.h"

namespace xxs {
namespace {

// Makes the missing folders of `dir`, each readable by the owner only (the database holds the
// players' whole state). Existing folders are left as they are.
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

class SqliteStatement final : public DbStatement {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
  ~SqliteStatement() override { sqlite3_finalize(s_); }

  void bind(int i, std::int64_t v) override { sqlite3_bind_int64(s_, i, v); }
  void bind(int i, const std::string& v) override {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  bool step() override {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("statement failed: ") + sqlite3_errmsg(db_));
  }
  std::int64_t column_int(int i) const override { return sqlite3_column_int64(s_, i); }
  std::string column_text(int i) const override {
    const auto* p = sqlite3_column_text(s_, i);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(s_, i)))
             : std::string();
  }
  void reset() override {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_;
};

class SqliteDb final : public Db {
 public:
  explicit SqliteDb(const std::string& path) : label_(path) {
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
    } catch (...) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw;
    }
  }
  ~SqliteDb() override {
    // Statements are finalised by their owners first; v2 defers the close if one is left.
    if (db_ && sqlite3_close_v2(db_) != SQLITE_OK) LOG_ERROR("closing the database failed");
  }

  void exec(const std::string& sql) override {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StoreError("database " + label_ + ": " + msg);
    }
  }
  std::unique_ptr<DbStatement> prepare(const std::string& sql) override {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
        SQLITE_OK)
      throw StoreError(std::string("preparing a statement failed: ") + sqlite3_errmsg(db_));
    return std::make_unique<SqliteStatement>(db_, s);
  }
  int schema_version() override {
    sqlite3_stmt* s = nullptr;
    int v = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      v = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return v;
  }
  void set_schema_version(int version) override {
    exec("PRAGMA user_version=" + std::to_string(version));
  }
  // IMMEDIATE takes the write lock now: with exclusive locking it is then kept.
  void begin() override { exec("BEGIN IMMEDIATE"); }
  void commit() override { exec("COMMIT"); }
  void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  const std::string& label() const override { return label_; }
  void set_secure_delete(bool on) override {
    exec(on ? "PRAGMA secure_delete=ON" : "PRAGMA secure_delete=OFF");
  }
  void forget_replaced() override { exec("PRAGMA wal_checkpoint(TRUNCATE)"); }
  void backup_to(const std::string& path) override {
    // A new file only: a backup never overwrites what may be an older one, or the game itself.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw StoreError("cannot create backup " + path + ": " + std::strerror(errno));
    ::close(fd);
    sqlite3* to = nullptr;
    std::string error;
    if (sqlite3_open_v2(path.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      error = to ? sqlite3_errmsg(to) : "out of memory";
    } else if (sqlite3_backup* b = sqlite3_backup_init(to, "main", db_, "main"); b == nullptr) {
      error = sqlite3_errmsg(to);
    } else {
      // The writer's own connection reads: nothing else writes meanwhile, so one step copies a
      // consistent database.
      const int rc = sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
      if (rc != SQLITE_DONE) error = sqlite3_errstr(rc);
    }
    sqlite3_close(to);
    if (!error.empty()) {
      ::unlink(path.c_str());
      throw StoreError("backup to " + path + " failed: " + error);
    }
  }

 private:
  sqlite3* db_ = nullptr;
  std::string label_;
};

}  // namespace

std::unique_ptr<Db> open_sqlite(const std::string& path) {
  return std::make_unique<SqliteDb>(path);
}

}  // namespace xxs

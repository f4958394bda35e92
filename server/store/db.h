// The SQL connection under the player store: one interface, a SQLite and a PostgreSQL driver.
// Statements are written once, in SQLite's spelling with numbered parameters (?1, ?2, ...);
// a driver turns them into its own dialect. One Db is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace xxs {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DbStatement {
 public:
  virtual ~DbStatement() = default;
  virtual void bind(int index, std::int64_t value) = 0;
  virtual void bind(int index, const std::string& value) = 0;
  // Runs the statement on its first call; true while a result row is ready.
  virtual bool step() = 0;
  virtual std::int64_t column_int(int index) const = 0;
  virtual std::string column_text(int index) const = 0;
  // Clears the result so the statement can run again with new parameters.
  virtual void reset() = 0;
};

class Db {
 public:
  virtual ~Db() = default;
  // One or more statements without parameters or results (a migration). Throws StoreError.
  virtual void exec(const std::string& sql) = 0;
  // A statement kept for the life of the connection.
  virtual std::unique_ptr<DbStatement> prepare(const std::string& sql) = 0;
  // The schema version, -1 when it cannot be read; set only inside a transaction.
  virtual int schema_version() = 0;
  virtual void set_schema_version(int version) = 0;
  // A write transaction; the migration's takes the store's writer lock where the engine
  // needs one taken explicitly.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // A consistent copy of the whole database into the new file `path` (owner-only), taken
  // between transactions. PostgreSQL's are taken with its own tools (pg_dump): it throws.
  virtual void backup_to(const std::string& path) = 0;
  // What the log and errors name this database by: never a password.
  virtual const std::string& label() const = 0;
  // While on, deleted and overwritten rows leave no old bytes in the database's free space
  // (where the engine can promise that); outside a transaction.
  virtual void set_secure_delete(bool /*on*/) {}
  // Drops what rewritten players rows replaced from the engine's own files where it can
  // (SQLite empties its write-ahead log; PostgreSQL rewrites the table without dead rows; its
  // own WAL segments are beyond reach); outside a transaction.
  virtual void forget_replaced() {}
};

// The SQLite file at `path`, created owner-only with its folders when missing, opened with an
// exclusive lock so that a second server on it is refused.
std::unique_ptr<Db> open_sqlite(const std::string& path);

// A PostgreSQL database by its connection URI ("postgresql://..."), the game's tables kept in
// the schema named `zone`. An advisory lock per zone refuses a second server on the same zone.
std::unique_ptr<Db> open_postgres(const std::string& uri, const std::string& zone);

// True for a connection URI that open_store gives to PostgreSQL.
bool is_postgres_uri(const std::string& spec);
// A zone name: a lower-case letter, then up to 31 lower-case letters, digits or '_'.
bool valid_zone(const std::string& zone);
// The URI without its password, for logs.
std::string redact_uri(const std::string& uri);

}  // namespace xxs

// The PostgreSQL driver of the player store, on libpq. Each zone is a schema of its own, so
// several game worlds can share one database without seeing each other's players.
#include <libpq-fe.h>

#include <cctype>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <regex>
#include <vector>

#include "store/db.h"
#include "util/log.h"

namespace xxs {
namespace {

// SQLite's spelling to PostgreSQL's: $N parameters, 64-bit integers (SQLite's INTEGER is
// 64-bit, PostgreSQL's 32), no rowid clauses.
std::string to_postgres(const std::string& sql) {
  static const std::regex param(R"(\?(\d+))");
  // Word boundaries keep longer identifiers whole. The match is case-sensitive, so the SQL must
  // spell the type in capitals, and an INTEGER inside a quoted string would be changed as well.
  static const std::regex integer(R"(\bINTEGER\b)");
  static const std::regex rowid(R"(\)\s*WITHOUT ROWID)");
  // In the replacement, $$ is a literal dollar sign and $1 the captured digits, so ?12 becomes
  // $12.
  std::string out = std::regex_replace(sql, param, "$$$1");
  out = std::regex_replace(out, integer, "BIGINT");
  return std::regex_replace(out, rowid, ")");
}

// Lets Result free a PGresult even when an error is thrown while it is held; PQclear accepts null.
struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// One server-side prepared statement, known by name. Parameters are collected as text and sent on
// the first step(); libpq then holds the complete result in memory, and row_ walks through it.
class PgStatement final : public DbStatement {
 public:
  // The label points at the PgDb's own string and the connection is borrowed, so a statement must
  // not be used after its PgDb is gone.
  PgStatement(PGconn* conn, std::string name, const std::string* label)
      : conn_(conn), name_(std::move(name)), label_(label) {}

  void bind(int i, std::int64_t v) override { slot(i) = std::to_string(v); }
  void bind(int i, const std::string& v) override { slot(i) = v; }
  bool step() override {
    // result_ doubles as the mark that the statement has run: later calls only advance row_, and
    // reset() must come before a run with new parameters.
    if (!result_) {
      std::vector<const char*> values;
      values.reserve(params_.size());
      for (const auto& p : params_) values.push_back(p.c_str());
      result_.reset(PQexecPrepared(conn_, name_.c_str(), static_cast<int>(values.size()),
                                   values.data(), nullptr, nullptr, 0));
      const auto status = PQresultStatus(result_.get());
      if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StoreError("database " + *label_ + ": " + PQresultErrorMessage(result_.get()));
      row_ = -1;
    }
    // row_ starts at -1, so the first call tests row 0; with two rows the calls give true, true,
    // false. A write has no tuples and gives false at once.
    return ++row_ < PQntuples(result_.get());
  }
  std::int64_t column_int(int i) const override {
    return std::strtoll(PQgetvalue(result_.get(), row_, i), nullptr, 10);
  }
  std::string column_text(int i) const override {
    return std::string(PQgetvalue(result_.get(), row_, i),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row_, i)));
  }
  void reset() override {
    result_.reset();
    // The strings are emptied but their number stays, so a parameter not bound again is sent as an
    // empty string, not as NULL.
    for (auto& p : params_) p.clear();
  }

 private:
  std::string& slot(int i) {
    // Parameters count from 1 and the vector from 0; binding ?3 first grows it to three entries,
    // the first two empty.
    const auto k = static_cast<std::size_t>(i - 1);
    if (params_.size() <= k) params_.resize(k + 1);
    return params_[k];
  }

  PGconn* conn_;
  std::string name_;
  const std::string* label_;
  std::vector<std::string> params_;
  Result result_;
  int row_ = -1;
};

class PgDb final : public Db {
 public:
  PgDb(const std::string& uri, const std::string& zone)
      : label_(redact_uri(uri) + " zone " + zone) {
    if (!valid_zone(zone)) throw StoreError("'" + zone + "' is not a zone name");
    conn_ = PQconnectdb(uri.c_str());
    // PQconnectdb returns an object even when the connection fails, and it must still be closed
    // with PQfinish. The destructor does not run for a constructor that throws, so this branch and
    // the catch below do it.
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
      const std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      conn_ = nullptr;
      throw StoreError("cannot connect to " + redact_uri(uri) + ": " + trim(msg));
    }
    try {
      // "already exists" notices say nothing an operator needs.
      PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
      char* quoted = PQescapeIdentifier(conn_, zone.c_str(), zone.size());
      if (quoted == nullptr) throw StoreError("cannot quote the zone name");
      const std::string schema = quoted;
      PQfreemem(quoted);
      // The lock is the connection's: the server releases it on close, and PostgreSQL when
      // the connection goes. A server that was killed leaves it with a backend that may take
      // a moment to notice, so a start waits a little for it before giving up.
      auto lock = prepare("SELECT pg_try_advisory_lock(hashtext('xiuxian zone ' || ?1))");
      bool locked = false;
      // Up to 50 tries with 100 ms between them, about 4.9 s of waiting in all. The lock is taken
      // before any table is created or read.
      for (int attempt = 0; attempt < 50 && !locked; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lock->bind(1, zone);
        locked = lock->step() && lock->column_text(0) == "t";
        lock->reset();
      }
      if (!locked)
        throw StoreError("zone " + zone + " of " + redact_uri(uri) +
                         " is in use by another server");
      zone_ = zone;
      // search_path is a setting of this session, so the store's unqualified table names resolve
      // to the zone's schema.
      exec("CREATE SCHEMA IF NOT EXISTS " + schema + "; SET search_path TO " + schema +
           "; CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    } catch (...) {
      PQfinish(conn_);
      conn_ = nullptr;
      throw;
    }
  }
  ~PgDb() override {
    // Released here, not when the backend gets round to it, so that the next open finds the
    // zone free at once.
    if (conn_ && !zone_.empty()) {
      const char* values[] = {zone_.c_str()};
      PQclear(PQexecParams(conn_, "SELECT pg_advisory_unlock(hashtext('xiuxian zone ' || $1))",
                           1, nullptr, values, nullptr, nullptr, 0));
    }
    PQfinish(conn_);
  }

  void exec(const std::string& sql) override {
    // PQexec accepts several statements separated by semicolons and stops at the first error,
    // whose result is the one returned. Without an open BEGIN they form one implicit transaction.
    const Result r(PQexec(conn_, to_postgres(sql).c_str()));
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw StoreError("database " + label_ + ": " + trim(PQresultErrorMessage(r.get())));
  }
  std::unique_ptr<DbStatement> prepare(const std::string& sql) override {
    std::string name = "s" + std::to_string(next_statement_++);
    const Result r(PQprepare(conn_, name.c_str(), to_postgres(sql).c_str(), 0, nullptr));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
      throw StoreError("preparing a statement failed: " + trim(PQresultErrorMessage(r.get())));
    return std::make_unique<PgStatement>(conn_, std::move(name), &label_);
  }
  int schema_version() override {
    const Result r(PQexec(conn_, "SELECT version FROM schema_version"));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return -1;
    // The constructor creates this table empty, so no row means a new database at version 0.
    if (PQntuples(r.get()) == 0) return 0;
    return static_cast<int>(std::strtol(PQgetvalue(r.get(), 0, 0), nullptr, 10));
  }
  void set_schema_version(int version) override {
    exec("DELETE FROM schema_version; INSERT INTO schema_version VALUES (" +
         std::to_string(version) + ")");
  }
  void begin() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  void rollback() noexcept override {
    PQclear(PQexec(conn_, "ROLLBACK"));
  }
  const std::string& label() const override { return label_; }
  // VACUUM FULL cannot run inside a transaction block, so the caller must have committed first.
  void forget_replaced() override { exec("VACUUM FULL players"); }
  void backup_to(const std::string&) override {
    throw StoreError("a PostgreSQL game is backed up with pg_dump, not by the server");
  }

 private:
  static std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
  }

  PGconn* conn_ = nullptr;
  std::string label_;
  std::string zone_;  // set once its lock is held
  int next_statement_ = 0;
};

}  // namespace

std::unique_ptr<Db> open_postgres(const std::string& uri, const std::string& zone) {
  return std::make_unique<PgDb>(uri, zone);
}

bool is_postgres_uri(const std::string& spec) {
  return spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0;
}

bool valid_zone(const std::string& zone) {
  if (zone.empty() || zone.size() > 32 || zone[0] < 'a' || zone[0] > 'z') return false;
  for (const char c : zone)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string redact_uri(const std::string& uri) {
  std::string out = uri;
  // user:password@host
  const auto scheme = out.find("://");
  if (scheme != std::string::npos) {
    const auto start = scheme + 3;
    const auto at = out.find('@', start);
    const auto slash = out.find('/', start);
    // An @ counts only before the first slash after the scheme; one further on belongs to the path
    // or the query. So user:pw@host/db becomes user:***@host/db, while host:5432/db has no @ and
    // keeps its port.
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      const auto colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // ?password=... or &password=...
  static const std::regex param(R"(([?&]password=)[^&]*)");
  return std::regex_replace(out, param, "$1***");
}

}  // namespace xxs

/*
 * Wraps SQLite statements so that prepared ones are reused instead of compiled again. A Stmt takes
 * an idle statement for its connection and SQL text or prepares one, and its destructor puts it
 * back for the next user. The pool is shared by all connections behind one mutex, and
 * forgetStatements empties it for one connection. A failed prepare leaves a Stmt whose binds do
 * nothing and whose run returns false, so callers can chain binds and test the end result.
 */
#include "engine/sql.h"

#include <map>
#include <mutex>
#include <utility>

namespace kvr {

namespace {

constexpr size_t kMostIdle = 512;

struct StatementCache {
  std::mutex lock;
  // A multimap, since nested calls may use the same SQL at once and then hand back several
  // statements under one key.
  std::multimap<std::pair<sqlite3*, std::string>, sqlite3_stmt*> idle;
  uint64_t epoch = 0;  // one more at every forget
};

StatementCache& statements() {
  static StatementCache* c = new StatementCache;  // statements may go while the process exits
  return *c;
}

}  // namespace

Stmt::Stmt(sqlite3* db, const char* sql) : db_(db), sql_(sql ? sql : "") {
  if (db == nullptr || sql == nullptr) return;
  {
    StatementCache& c = statements();
    std::lock_guard<std::mutex> hold(c.lock);
    // Remembered so the destructor can tell whether a forget happened while this statement was in
    // use.
    epoch_ = c.epoch;
    auto it = c.idle.find({db, sql_});
    if (it != c.idle.end()) {
      stmt_ = it->second;
      // Taken out while in use, so two Stmt objects do not step the same statement.
      c.idle.erase(it);
      return;
    }
  }
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Stmt::~Stmt() {
  if (stmt_ == nullptr) return;
  // Ends any read still in progress and drops the bound values, so the next user starts with none.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  StatementCache& c = statements();
  std::lock_guard<std::mutex> hold(c.lock);
  // After a forget, the connection may be closing and its address may be used again, so an older
  // statement is finalized rather than kept. This applies to statements of every connection.
  if (c.idle.size() >= kMostIdle || epoch_ != c.epoch) {
    sqlite3_finalize(stmt_);
    return;
  }
  c.idle.emplace(std::make_pair(db_, std::move(sql_)), stmt_);
}

void forgetStatements(sqlite3* db) {
  StatementCache& c = statements();
  std::lock_guard<std::mutex> hold(c.lock);
  // Statements in use are not in the pool; the new epoch makes their destructors finalize them.
  ++c.epoch;
  for (auto it = c.idle.begin(); it != c.idle.end();) {
    if (it->first.first == db) {
      sqlite3_finalize(it->second);
      it = c.idle.erase(it);
    } else {
      ++it;
    }
  }
}

Stmt& Stmt::bind(int index, int64_t v) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, v);
  return *this;
}

Stmt& Stmt::bindNull(int index) {
  if (stmt_) sqlite3_bind_null(stmt_, index);
  return *this;
}

Stmt& Stmt::bind(int index, const Bytes& b) {
  if (stmt_) {
    // SQLite binds NULL for a null pointer, which an empty vector may give. A real address with
    // length 0 stores an empty blob instead.
    static const uint8_t empty = 0;
    sqlite3_bind_blob(stmt_, index, b.empty() ? &empty : b.data(), static_cast<int>(b.size()),
                      SQLITE_TRANSIENT);
  }
  return *this;
}

Stmt& Stmt::bindText(int index, const std::string& s) {
  if (stmt_) sqlite3_bind_text(stmt_, index, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  return *this;
}

int Stmt::step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

// Steps past any rows, so true means the statement ran to its end.
bool Stmt::run() {
  int rc;
  while ((rc = step()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

void Stmt::reset() {
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

int64_t Stmt::integer(int col) const { return sqlite3_column_int64(stmt_, col); }

bool Stmt::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Bytes Stmt::blob(int col) const {
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  // NULL and a zero-length blob both come back as empty Bytes; isNull tells them apart.
  return p ? Bytes(p, p + n) : Bytes{};
}

U16 Stmt::units(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  int n = sqlite3_column_bytes(stmt_, col);
  return fromBlob(p, static_cast<size_t>(n));
}

std::string Stmt::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p) : std::string();
}

}  // namespace kvr

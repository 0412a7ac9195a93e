#include "engine/sql.h"

namespace kvr {

Stmt::Stmt(sqlite3* db, const char* sql) {
  if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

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

Transaction::Transaction(sqlite3* db) : db_(db) {
  ok_ = db_ && sqlite3_exec(db_, "SAVEPOINT kvr_change", nullptr, nullptr, nullptr) == SQLITE_OK;
}

Transaction::~Transaction() {
  if (ok_ && !done_) {
    sqlite3_exec(db_, "ROLLBACK TO kvr_change", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE kvr_change", nullptr, nullptr, nullptr);
  }
}

bool Transaction::commit() {
  if (!ok_ || done_) return false;
  done_ = sqlite3_exec(db_, "RELEASE kvr_change", nullptr, nullptr, nullptr) == SQLITE_OK;
  return done_;
}

}  // namespace kvr

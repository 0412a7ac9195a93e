#ifndef KVR_VQP_SQLITE_STATEMENT_H
#define KVR_VQP_SQLITE_STATEMENT_H

// Prepared statements that clean up after themselves. Values go in through bound parameters
// only. Transactions: engine/transaction.h.

#include <sqlite3.h>

#include <cstdint>

namespace kvr::vqp {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  void bind(int index, uint32_t value) { sqlite3_bind_int64(stmt_, index, int64_t(value)); }
  int step() { return sqlite3_step(stmt_); }
  sqlite3_stmt* get() { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace kvr::vqp

#endif

#ifndef KVR_VQP_SQLITE_STATEMENT_H
#define KVR_VQP_SQLITE_STATEMENT_H

// Prepared statements and savepoints that clean up after themselves. Values go in through
// bound parameters only.

#include <sqlite3.h>

#include <cstdint>
#include <string>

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

// Nests inside whatever transaction the engine has open; rolled back unless committed.
class Savepoint {
 public:
  Savepoint(sqlite3* db, const char* name) : db_(db), name_(name) {
    ok_ = sqlite3_exec(db_, ("SAVEPOINT " + name_).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Savepoint() {
    if (ok_ && !done_) {
      sqlite3_exec(db_, ("ROLLBACK TO " + name_).c_str(), nullptr, nullptr, nullptr);
      sqlite3_exec(db_, ("RELEASE " + name_).c_str(), nullptr, nullptr, nullptr);
    }
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  bool ok() const { return ok_; }
  bool commit() {
    done_ = sqlite3_exec(db_, ("RELEASE " + name_).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    return done_;
  }

 private:
  sqlite3* db_;
  std::string name_;  // a fixed identifier of ours, never outside input
  bool ok_ = false;
  bool done_ = false;
};

}  // namespace kvr::vqp

#endif

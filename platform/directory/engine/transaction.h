#ifndef KVR_ENGINE_TRANSACTION_H
#define KVR_ENGINE_TRANSACTION_H

// A change to the store, all or nothing; rolled back unless committed.
//
// The outermost one takes the store's write lock before anything is read (BEGIN IMMEDIATE):
// a writer in another process is then waited for, up to the busy timeout, instead of
// failing at once when a read transaction turns into a write. Inner ones nest as
// savepoints. A lock that stays busy past the timeout is KVR_ERR_STORE_BUSY.

#include <sqlite3.h>

#include <cstdint>

#include "kvr/zqc.h"
#include "vriq/vriq_codes.h"

namespace kvr {

class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    if (!db_) {
      status_ = VRIQ_ERR_FAILURE;
      return;
    }
    outermost_ = sqlite3_get_autocommit(db_) != 0;
    status_ = codeOf(sqlite3_exec(db_, outermost_ ? "BEGIN IMMEDIATE" : "SAVEPOINT kvr_change",
                                  nullptr, nullptr, nullptr));
  }
  ~Transaction() {
    if (status_ != 0 || done_) return;
    if (outermost_) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
      sqlite3_exec(db_, "ROLLBACK TO kvr_change", nullptr, nullptr, nullptr);
      sqlite3_exec(db_, "RELEASE kvr_change", nullptr, nullptr, nullptr);
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // 0 once begun; KVR_ERR_STORE_BUSY or VRIQ_ERR_FAILURE when it could not begin.
  int32_t status() const { return status_; }
  bool ok() const { return status_ == 0; }

  // 0, or the code of a commit that failed (the change is then rolled back).
  int32_t commit() {
    if (status_ != 0) return status_;
    if (done_) return VRIQ_ERR_FAILURE;
    int32_t rc = codeOf(sqlite3_exec(db_, outermost_ ? "COMMIT" : "RELEASE kvr_change", nullptr,
                                     nullptr, nullptr));
    done_ = rc == 0;
    return rc;
  }

 private:
  static int32_t codeOf(int sqliteResult) {
    if (sqliteResult == SQLITE_OK) return 0;
    int primary = sqliteResult & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? KVR_ERR_STORE_BUSY : VRIQ_ERR_FAILURE;
  }

  sqlite3* db_;
  bool outermost_ = false;
  bool done_ = false;
  int32_t status_ = VRIQ_ERR_FAILURE;
};

// Several reads under one read lock of the store, seeing one state of it; each statement
// on its own would take and drop the lock (two system calls). For code that only reads:
// a write inside would have to upgrade the lock, which fails at once when another process
// wrote meanwhile. Inside a change or another snapshot it does nothing.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(sqlite3* db) {
    if (db != nullptr && sqlite3_get_autocommit(db) != 0 &&
        sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) == SQLITE_OK)
      db_ = db;
  }
  ~ReadSnapshot() {
    if (db_ != nullptr && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kvr

#endif

#ifndef KVR_ENGINE_SQL_H
#define KVR_ENGINE_SQL_H

// A prepared statement with bound parameters only. A statement goes back, reset, to a
// cache of its connection and SQL text on scope exit, so that a statement the engine runs
// again is not parsed again; forgetStatements finalises a connection's before it closes.
// Transactions: engine/transaction.h.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/text.h"

namespace kvr {

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Stmt& bind(int index, int64_t v);
  Stmt& bindNull(int index);
  Stmt& bind(int index, const Bytes& b);
  Stmt& bind(int index, const U16& s) { return bind(index, toBlob(s)); }
  Stmt& bindText(int index, const std::string& s);
  Stmt& bindOptional(int index, const std::optional<int64_t>& v) {
    return v ? bind(index, *v) : bindNull(index);
  }

  // SQLITE_ROW, SQLITE_DONE or an error.
  int step();
  // Runs to the end; true on SQLITE_DONE.
  bool run();
  void reset();

  int64_t integer(int col) const;
  bool isNull(int col) const;
  Bytes blob(int col) const;
  U16 units(int col) const;
  std::string text(int col) const;

 private:
  sqlite3* db_ = nullptr;
  std::string sql_;
  uint64_t epoch_ = 0;  // of the cache when made: one made before a forget is finalised
  sqlite3_stmt* stmt_ = nullptr;
};

// Finalises the statements cached for the connection (before it is closed).
void forgetStatements(sqlite3* db);

}  // namespace kvr

#endif

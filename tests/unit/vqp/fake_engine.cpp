#include "fake_engine.h"

#include <map>

namespace {

struct State {
  std::recursive_mutex lock;
  std::map<uint32_t, kvr::ServerRecord> connections;
  sqlite3* db = nullptr;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

namespace fake_engine {

void reset() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  s.connections.clear();
  if (s.db) sqlite3_close(s.db);
  s.db = nullptr;
  sqlite3_open(":memory:", &s.db);
}

void bindConnection(uint32_t connection, const kvr::ServerRecord& server) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  s.connections[connection] = server;
}

void closeConnection(uint32_t connection) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    s.connections.erase(connection);
  }
  kvr::vqpConnectionClosed(connection);
}

}  // namespace fake_engine

namespace kvr {

int32_t serverOfConnection(uint32_t connection, ServerRecord& out) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  auto it = s.connections.find(connection);
  if (it == s.connections.end()) return fake_engine::kNotConnected;
  out = it->second;
  return 0;
}

int32_t identityOfConnection(uint32_t connection, bool& authenticated, uint32_t& identity) {
  authenticated = false;
  identity = 0;
  return 0;
}

StoreLease leaseStore() {
  State& s = state();
  StoreLease lease;
  lease.lock = std::unique_lock<std::recursive_mutex>(s.lock);
  if (!s.db) sqlite3_open(":memory:", &s.db);
  lease.db = s.db;
  return lease;
}

}  // namespace kvr

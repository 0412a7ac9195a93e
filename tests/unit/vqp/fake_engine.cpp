/*
 * Answers the VQP layer's questions about connections, identities, rights and the store from
 * tables that the tests fill. Everything sits in one process-wide state behind one lock, since
 * tests call in from several threads. Tests bind connections and grant rights; the functions in
 * namespace kvr then read those entries back.
 */
#include "fake_engine.h"

#include <map>
#include <tuple>

namespace {

struct State {
  // Recursive, so that a thread holding a store lease can still call the other functions here.
  std::recursive_mutex lock;
  std::map<uint32_t, kvr::ServerRecord> connections;
  std::map<uint32_t, uint32_t> identities;
  std::map<std::tuple<uint32_t, uint32_t, std::u16string>, uint32_t> rights;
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
  s.identities.clear();
  s.rights.clear();
  if (s.db) sqlite3_close(s.db);
  s.db = nullptr;
  sqlite3_open(":memory:", &s.db);
}

void bindConnection(uint32_t connection, const kvr::ServerRecord& server, uint32_t identity) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  s.connections[connection] = server;
  s.identities[connection] = identity;
}

void grant(uint32_t identity, uint32_t entry, const std::u16string& attr, uint32_t rights) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  s.rights[{identity, entry, attr}] = rights;
}

// The lock is released before the VQP layer is told, so its close callbacks run without it and
// already find the connection unbound.
void closeConnection(uint32_t connection) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    s.connections.erase(connection);
    s.identities.erase(connection);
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
  State& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  // An unbound connection is no error here: it counts as anonymous, identity 0.
  auto it = s.identities.find(connection);
  identity = it == s.identities.end() ? 0 : it->second;
  authenticated = identity != 0;
  return 0;
}

uint32_t rightsOfIdentity(uint32_t identity, uint32_t entry, const std::u16string* attr) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  // A null attribute looks up the same key as an empty one, which holds the entry rights.
  auto it = s.rights.find({identity, entry, attr ? *attr : std::u16string()});
  return it == s.rights.end() ? 0 : it->second;
}

int32_t entryOfName(const std::u16string&, uint32_t& entry) {
  entry = 0;
  return fake_engine::kNotConnected;
}

StoreLease leaseStore() {
  State& s = state();
  StoreLease lease;
  // The lease keeps the lock, so reset on another thread cannot close the database while it is in
  // use.
  lease.lock = std::unique_lock<std::recursive_mutex>(s.lock);
  if (!s.db) sqlite3_open(":memory:", &s.db);
  lease.db = s.db;
  return lease;
}

}  // namespace kvr

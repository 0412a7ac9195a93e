/*
 * Gives provisioning and tests their way into the engine without a client context. Most functions
 * build a Call, return early when its rc is set, and pass the work on to the engine or to the
 * password and address helpers while the Call holds the engine's lock. Functions that return an id
 * or a name report failure as 0 or an empty string. The dump walks the tree from the root and
 * turns every entry into text.
 */
#include "engine/provision.h"

#include <cstdio>

#include "engine/passwords.h"
#include "engine/servers.h"
#include "engine/sql.h"
#include "engine/statements.h"
#include "engine/store.h"
#include "engine/values.h"

namespace kvr::provision {

// The Call's rc is not consulted: the state of the previous store has no bearing on opening
// another.
int32_t openStore(const std::string& path) {
  Call call;
  return call.engine.open(path);
}

void closeStore() {
  Call call;
  call.engine.close();
}

void trustCallersAsServer(bool trusted) {
  Engine& e = Engine::instance();  // without opening the store: the loader calls this at load
  std::lock_guard<std::recursive_mutex> hold(e.mutex);
  e.serverLoginNeedsCredential = !trusted;
}

// Takes the lock directly, as trustCallersAsServer does, so the count can be set before a store is
// open.
void setPasswordIterations(int iterations) {
  Engine& e = Engine::instance();
  std::lock_guard<std::recursive_mutex> hold(e.mutex);
  e.passwordIterations = iterations > 0 ? iterations : Engine::kPasswordIterations;
}

// The engine keeps the value for stores opened later; a connection already open has to be told
// separately.
void setBusyTimeout(int milliseconds) {
  Call call;
  call.engine.busyTimeoutMs = milliseconds;
  if (call.engine.db) sqlite3_busy_timeout(call.engine.db, milliseconds);
}

int32_t initTree(const U16& name) {
  Call call;
  return call.rc ? call.rc : call.engine.initTree(name);
}

U16 treeName() {
  Call call;
  return call.rc ? U16() : call.engine.treeName();
}

// The system flag is all that sets this context apart. The caller's variable is written only on
// success.
int32_t systemContext(KVR_CONTEXT& context) {
  Call call;
  if (call.rc) return call.rc;
  Context c;
  c.system = true;
  context = call.engine.addContext(std::move(c));
  return 0;
}

// Base 0 makes the engine start at the tree root. A syntax error and a missing entry both give 0.
uint32_t entryId(const U16& name) {
  Call call;
  if (call.rc) return 0;
  int64_t id = 0;
  if (call.engine.resolve(0, Delimiters{}, name, id) != 0) return 0;
  return static_cast<uint32_t>(id);
}

U16 fullName(uint32_t id) {
  Call call;
  return call.rc ? U16() : call.engine.fullName(id);
}

int32_t setPassword(uint32_t id, const char* password, size_t length) {
  Call call;
  if (call.rc) return call.rc;
  // Checked first, so that an unknown id is reported as such and not as a store failure.
  if (!call.engine.exists(id)) return KVR_ERR_ENTRY_NOT_FOUND;
  return setPasswordHash(call.engine, id, password, length);
}

int32_t setPartitionRoot(uint32_t id) {
  Call call;
  if (call.rc) return call.rc;
  if (!call.engine.exists(id)) return KVR_ERR_ENTRY_NOT_FOUND;
  Stmt st(call.engine.db, sql::kSetPartitionRoot);
  return st.bind(1, int64_t{id}).run() ? 0 : VRIQ_ERR_FAILURE;
}

int32_t addServerAddress(uint32_t serverId, uint32_t type, const std::vector<uint8_t>& ip, uint16_t port,
                         uint32_t cost, const std::vector<U16>& dnsNames) {
  Call call;
  if (call.rc) return call.rc;
  return kvr::addServerAddress(call.engine, serverId, type, ip, port, cost, dnsNames);
}

int32_t setLocalServer(uint32_t serverId) {
  Call call;
  if (call.rc) return call.rc;
  // Only an entry of the server class is accepted; Engine::localServer reads the id back from the
  // same meta key.
  if (!call.engine.isServer(serverId)) return KVR_ERR_ENTRY_NOT_FOUND;
  return call.engine.setMeta("local_server", serverId) ? 0 : VRIQ_ERR_FAILURE;
}

uint32_t localServer() {
  Call call;
  return call.rc ? 0 : static_cast<uint32_t>(call.engine.localServer());
}

namespace {

// Two digits and the terminator fit the buffer: the bytes 0A and FF give "0AFF".
std::string hex(const Bytes& b) {
  std::string s;
  char t[4];
  for (uint8_t x : b) {
    std::snprintf(t, sizeof t, "%02X", x);
    s += t;
  }
  return s;
}

// Values that refer to entries are printed through referredName, octets only by their size. A
// network address with num 9 and bytes 0A 01 reads "9:0A01".
std::string describe(Engine& e, const Value& v) {
  switch (v.syntax) {
    case KVR_SYNTAX_DN: return toUtf8(referredName(e, v, v.s1));
    case KVR_SYNTAX_STRING:
    case KVR_SYNTAX_CLASS: return toUtf8(v.s1);
    case KVR_SYNTAX_INTEGER:
    case KVR_SYNTAX_TIME: return std::to_string(v.num);
    case KVR_SYNTAX_OCTETS: return std::to_string(v.data.size()) + " bytes";
    case KVR_SYNTAX_NET_ADDRESS: return std::to_string(v.num) + ":" + hex(v.data);
    case KVR_SYNTAX_PATH:
      return std::to_string(v.num) + " " + toUtf8(referredName(e, v, v.s1)) + " (" +
             std::to_string(v.s2.size()) + " units)";
    case KVR_SYNTAX_REPLICA: return toUtf8(referredName(e, v, v.s1)) + " type " + std::to_string(v.num);
    // Without a ref the grant's holder is plain text, so s2 is printed as it stands.
    case KVR_SYNTAX_ACL:
      return "privileges " + std::to_string(v.num) + " on " + toUtf8(v.s1) + " for " +
             toUtf8(v.ref ? referredName(e, v, v.s2) : v.s2);
    default: return "?";
  }
}

void dumpEntry(Engine& e, int64_t id, std::string& out, int depth) {
  out += toUtf8(e.fullName(id)) + "  (id " + std::to_string(id) + (e.isPartitionRoot(id) ? ", partition root" : "") + ")\n";
  for (const Value& v : loadValues(e, id, nullptr))
    out += "    " + toUtf8(v.attr) + ": " + describe(e, v) + "\n";
  for (const StoredAddress& a : serverAddresses(e, id)) {
    std::string ip;
    for (size_t i = 0; i < a.ip.size(); ++i) {
      if (i) ip += a.ip.size() == 4 ? "." : ":";
      if (a.ip.size() == 4) ip += std::to_string(a.ip[i]);
      else { char t[4]; std::snprintf(t, sizeof t, "%02x", a.ip[i]); ip += t; }
    }
    out += "    address: type " + std::to_string(a.type) + " " + ip + " port " + std::to_string(a.port) +
           " cost " + std::to_string(a.cost);
    for (const U16& n : dnsNamesOf(e, a.id)) out += " " + toUtf8(n);
    out += "\n";
  }
  {
    // Asks only whether a password exists; neither hash nor salt enters the text. The block
    // returns the statement before the recursion starts.
    Stmt st(e.db, sql::kHasSecret);
    st.bind(1, id);
    if (st.step() == SQLITE_ROW) out += "    (has a password)\n";
  }
  // Bounds the recursion: entries at depth 1001 are still printed, but their children are not.
  if (depth > 1000) return;
  for (int64_t child : e.children(id)) dumpEntry(e, child, out, depth + 1);
}

}  // namespace

std::string dump() {
  Call call;
  if (call.rc) return std::string();
  std::string out;
  // A store without a tree has root 0 and gives no entry lines.
  int64_t root = call.engine.rootId();
  if (root) dumpEntry(call.engine, root, out, 0);
  int64_t local = call.engine.localServer();
  if (local) out += "local server: " + toUtf8(call.engine.fullName(local)) + "\n";
  return out;
}

}  // namespace kvr::provision

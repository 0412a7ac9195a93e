#ifndef KVR_ENGINE_STORE_H
#define KVR_ENGINE_STORE_H

// The engine's state: the SQLite store of the one tree it serves, the contexts, and the
// lock that serialises every use of them.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/names.h"
#include "engine/text.h"
#include "kvr/zqc.h"

namespace kvr {

// A value as the store holds it. Names inside values (DN, path volume, replica server,
// ACL subject) keep the entry they resolved to in ref and the text as given in s1/s2.
struct Value {
  int64_t id = 0;
  U16 attr;
  uint32_t syntax = 0;
  uint32_t flags = KVR_VALUE_PRESENT;
  uint32_t num = 0;
  U16 s1;
  U16 s2;
  int64_t ref = 0;
  Bytes data;
};

struct ReadState {
  bool active = false;
  int64_t entry = 0;
  uint32_t infoType = 0;
  std::vector<U16> attrKeys;  // empty: every attribute
  std::vector<Value> pending;
  size_t next = 0;
  bool ended = false;  // ended by a change of identity: the next batch of it is refused
};

struct StreamState {
  bool open = false;
  bool ended = false;  // ended by a change of identity: reading it is refused
  Bytes data;
};

struct Context {
  uint32_t processId = 0;
  uint32_t flags = 0;
  int64_t base = 0;  // 0: the tree root
  U16 baseText;
  U16 delimiterSet = u"11..+=*\\";
  Delimiters delimiters;
  int64_t current = 0;
  int64_t server = 0;  // 0: not connected yet
  int64_t identity = 0;
  bool loggedIn = false;
  bool authenticated = false;
  bool system = false;  // provisioning: every right, no login needed
  ReadState read;
  StreamState stream;
};

class Engine {
 public:
  static Engine& instance();

  std::recursive_mutex mutex;
  sqlite3* db = nullptr;
  int busyTimeoutMs = 5000;  // how long a change waits for another process's write
  // Logging in as the local server needs the server's credential, except for the modules a
  // host program loads, which act as the server (the host loader clears this).
  bool serverLoginNeedsCredential = true;
  static constexpr int kPasswordIterations = 600000;  // PBKDF2-HMAC-SHA256, for new hashes
  int passwordIterations = kPasswordIterations;
  std::map<uint32_t, Context> contexts;
  // Connections that closed; the VQP layer hears of them once the engine lock is released.
  std::vector<uint32_t> closedConnections;

  int32_t open(const std::string& path);
  void close();
  int32_t ensureOpen();

  Context* context(uint32_t id);
  uint32_t addContext(Context c);

  // Tree and entries.
  int64_t rootId();
  U16 treeName();
  int32_t initTree(const U16& name);
  bool exists(int64_t id);
  int64_t parentOf(int64_t id);
  U16 rdnOf(int64_t id);
  U16 fullName(int64_t id);
  bool isPartitionRoot(int64_t id);
  int64_t partitionRootOf(int64_t id);
  bool hasChildren(int64_t id);
  std::vector<int64_t> children(int64_t id);
  int64_t findChild(int64_t parent, const Rdn& rdn);
  // A name relative to base (0: the tree root); 0 or -601 / -1218.
  int32_t resolve(int64_t base, const Delimiters& d, const U16& name, int64_t& id);
  int32_t resolveParsed(int64_t base, const ParsedName& n, size_t skipLeaf, int64_t& id);
  int32_t resolveForContext(const Context& c, const U16& name, int64_t& id) {
    return resolve(c.base, c.delimiters, name, id);
  }

  // Servers.
  int64_t localServer();
  bool isServer(int64_t id);

  // Meta settings.
  bool setMeta(const char* key, int64_t v);
  int64_t meta(const char* key);

 private:
  // The layout of the store: 2 keeps octet values once (in data). Older stores are brought
  // up to it when opened.
  static constexpr const char* kLayoutKey = "layout";
  static constexpr int64_t kLayout = 2;
  int32_t createSchema();
  int32_t upgradeLayout();
  uint32_t nextContext_ = 1;
};

// Holds the engine lock for one call and opens the store on first use.
struct Call {
  Call() : lock(Engine::instance().mutex), engine(Engine::instance()) { rc = engine.ensureOpen(); }
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  std::unique_lock<std::recursive_mutex> lock;
  Engine& engine;
  int32_t rc = 0;
};

}  // namespace kvr

#endif

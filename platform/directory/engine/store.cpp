/*
 * Holds the process's one engine: the SQLite connection, the client contexts and the lookups in
 * the tree. Opening drops the previous store and its contexts, then prepares the file, the tables,
 * the layout and the indexes in that order. Names are parsed and walked down from a starting
 * entry, one child lookup per component, while full names are built upwards through the parents.
 * Ids of dropped contexts collect in closedConnections until a Call ends and passes them on.
 * Lookups of ids use 0 for "none".
 */
#include "engine/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "engine/sql.h"
#include "engine/statements.h"
#include "engine/transaction.h"
#include "engine/vqp_link.h"

namespace kvr {

// The list is taken while the lock is still held, and the callbacks run after this Call has let go
// of it, so they do not run under its hold on the engine. Swapping also empties the list, so each
// queued id is reported once.
Call::~Call() {
  std::vector<uint32_t> closed;
  closed.swap(engine.closedConnections);
  lock.unlock();
  for (uint32_t id : closed) vqpConnectionClosed(id);
}

namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// A store file others can write is refused: they could change rights, hashes and sealed keys.
bool writableByOthers(const std::string& path) {
  // A file that does not exist does not count, as is usual for -wal and -shm before the first use.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & kWritableByOthers) != 0;
}

// The store file exists before SQLite opens it, the owner's alone whatever the umask; its
// -wal and -shm files take its mode. A store in memory has no file.
int32_t prepareStoreFile(const std::string& path) {
  if (path.empty() || path == ":memory:") return 0;
  // O_EXCL tells a new file from an existing one: only a new file has its mode set here, while an
  // existing one goes on to the check below.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) {
    // The umask may have taken bits away from the mode given to open; fchmod sets it exactly.
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    if (!ok) return VRIQ_ERR_FAILURE;
  } else if (errno != EEXIST) {
    return VRIQ_ERR_FAILURE;
  }
  for (const char* suffix : {"", "-wal", "-shm"})
    if (writableByOthers(path + suffix)) return VRIQ_ERR_FAILURE;
  return 0;
}

}  // namespace

Engine& Engine::instance() {
  static Engine* engine = new Engine;  // lives for the process; contexts may outlive statics
  return *engine;
}

int32_t Engine::open(const std::string& path) {
  // The mutex is recursive, so close() can lock it again below.
  std::lock_guard<std::recursive_mutex> lock(mutex);
  close();
  if (prepareStoreFile(path) != 0) return VRIQ_ERR_FAILURE;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite can hand back a connection even when opening fails, and it must be closed all the
    // same.
    sqlite3_close(db);
    db = nullptr;
    return VRIQ_ERR_FAILURE;
  }
  sqlite3_busy_timeout(db, busyTimeoutMs);
  int32_t rc = createSchema();
  // Closing sets db back to null, so the next ensureOpen tries again and does not go on with a
  // half-made schema.
  if (rc != 0) close();
  return rc;
}

void Engine::close() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Every context is queued, connected or not; the Call that is under way reports them when it
  // ends.
  for (auto& [id, c] : contexts) closedConnections.push_back(id);
  contexts.clear();
  if (db) {
    // Cached statements would otherwise keep the closed connection alive inside SQLite.
    forgetStatements(db);
    sqlite3_close_v2(db);  // a statement still running keeps it until it is finalised
  }
  db = nullptr;
}

// With the variable unset or empty the store lives in memory and is lost when it is closed.
int32_t Engine::ensureOpen() {
  if (db) return 0;
  const char* path = std::getenv("KVR_TREE_DB");
  return open(path && *path ? path : ":memory:");
}

// AUTOINCREMENT keeps the id of a deleted entry from being given out again, so an old id held in a
// context cannot come to mean another entry. The sibling index uses ifnull because SQLite treats
// NULLs as distinct: without it, two entries with no parent could share a key.
int32_t Engine::createSchema() {
  static const char* const statements[] = {
      "PRAGMA journal_mode=WAL",
      "PRAGMA synchronous=FULL",
      "PRAGMA foreign_keys=ON",
      // 32 MiB of pages (SQLite's default is 2): the indexes of a large tree, or a CA's
      // 100,000 revocations, stay in memory between calls.
      "PRAGMA cache_size=-32768",
      "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
      ("CREATE TABLE IF NOT EXISTS entries(id INTEGER PRIMARY KEY AUTOINCREMENT, "
      " parent INTEGER REFERENCES entries(id), rdn BLOB NOT NULL, rdn_key BLOB NOT NULL, "
      " partition_root INTEGER NOT NULL DEFAULT 0)"),
      "CREATE UNIQUE INDEX IF NOT EXISTS entries_sibling ON entries(ifnull(parent, 0), rdn_key)",
      ("CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, "
      " entry INTEGER NOT NULL REFERENCES entries(id) ON DELETE CASCADE, attr BLOB NOT NULL, "
      " attr_key BLOB NOT NULL, syntax INTEGER NOT NULL, flags INTEGER NOT NULL, "
      " num INTEGER NOT NULL, s1 BLOB, s2 BLOB, ref INTEGER, data BLOB, match BLOB NOT NULL)"),
      "CREATE INDEX IF NOT EXISTS vals_entry ON vals(entry, attr_key)",
      ("CREATE TABLE IF NOT EXISTS secrets(entry INTEGER PRIMARY KEY "
      " REFERENCES entries(id) ON DELETE CASCADE, salt BLOB NOT NULL, hash BLOB NOT NULL, "
      " iterations INTEGER NOT NULL)"),
      ("CREATE TABLE IF NOT EXISTS addresses(id INTEGER PRIMARY KEY, "
      " server INTEGER NOT NULL REFERENCES entries(id) ON DELETE CASCADE, type INTEGER NOT NULL, "
      " port INTEGER NOT NULL, ip BLOB NOT NULL, cost INTEGER NOT NULL)"),
      ("CREATE TABLE IF NOT EXISTS dns_names(id INTEGER PRIMARY KEY, "
      " address INTEGER NOT NULL REFERENCES addresses(id) ON DELETE CASCADE, name BLOB NOT NULL)"),
  };
  // Children by parent, also for the foreign-key checks of a delete; entries by value
  // (made once the octet copies are gone); the rows a deleted entry or address takes along.
  // No partial index: a statement that binds the column of its condition would be prepared
  // again at every bind.
  static const char* const indexes[] = {
      "CREATE INDEX IF NOT EXISTS entries_parent ON entries(parent)",
      "CREATE INDEX IF NOT EXISTS vals_value ON vals(attr_key, match, entry)",
      "CREATE INDEX IF NOT EXISTS addresses_server ON addresses(server)",
      "CREATE INDEX IF NOT EXISTS dns_names_address ON dns_names(address)",
  };
  for (const char* s : statements) {
    Stmt st(db, s);
    if (!st.ok() || st.step() == SQLITE_ERROR) return VRIQ_ERR_FAILURE;
  }
  int32_t rc = upgradeLayout();
  for (const char* s : indexes) {
    if (rc != 0) break;
    Stmt st(db, s);
    if (!st.ok() || st.step() == SQLITE_ERROR) rc = VRIQ_ERR_FAILURE;
  }
  return rc;
}

int32_t Engine::upgradeLayout() {
  static const char* const steps[] = {
      // Octets are matched on data; the copy the previous layout kept in match goes.
      "UPDATE vals SET match = X'' WHERE syntax = " KVR_SQL_NUMBER(KVR_SYNTAX_OCTETS) " AND length(match) > 0",
  };
  // A store without the key reads as 0, so a new one passes through the steps too, which find no
  // rows to change.
  if (meta(kLayoutKey) >= kLayout) return 0;
  // The steps and the new layout number are committed together: an upgrade cut short starts again
  // at the next open.
  Transaction t(db);
  if (!t.ok()) return t.status();
  if (meta(kLayoutKey) >= kLayout) return 0;  // brought up to date by another process meanwhile
  for (const char* s : steps) {
    Stmt st(db, s);
    if (!st.ok() || !st.run()) return VRIQ_ERR_FAILURE;
  }
  if (!setMeta(kLayoutKey, kLayout)) return VRIQ_ERR_FAILURE;
  return t.commit();
}

// The pointer leads into the contexts map, so it must not be used after close() has cleared the
// map.
Context* Engine::context(uint32_t id) {
  auto it = contexts.find(id);
  return it == contexts.end() ? nullptr : &it->second;
}

uint32_t Engine::addContext(Context c) {
  uint32_t id;
  do {
    id = nextContext_++;
    // The counter goes back to 1 before reaching 0x7FFFFFFF, which keeps ids positive as signed
    // 32-bit numbers. After a wrap the loop passes over ids still in use.
    if (nextContext_ >= 0x7FFFFFFF) nextContext_ = 1;
  } while (contexts.count(id));
  contexts.emplace(id, std::move(c));
  return id;
}

bool Engine::setMeta(const char* key, int64_t v) {
  Stmt st(db, sql::kSetMeta);
  return st.bindText(1, key).bind(2, v).run();
}

// A missing key and a stored 0 look the same, so 0 has to mean "not set" to callers.
int64_t Engine::meta(const char* key) {
  Stmt st(db, sql::kMeta);
  st.bindText(1, key);
  return st.step() == SQLITE_ROW ? st.integer(0) : 0;
}

int64_t Engine::rootId() {
  Stmt st(db, sql::kRootId);
  return st.step() == SQLITE_ROW ? st.integer(0) : 0;
}

U16 Engine::treeName() {
  Stmt st(db, sql::kTreeRdn);
  if (st.step() != SQLITE_ROW) return U16();
  U16 rdn = st.units(0);
  // The root's name is stored as escaped text such as T=MAIN; parsing removes the type and the
  // escapes and leaves MAIN.
  ParsedName p;
  if (parseName(rdn, Delimiters{}, p) != 0 || p.rdns.empty()) return U16();
  return p.rdns[0][0].value;
}

int32_t Engine::initTree(const U16& name) {
  if (name.empty()) return VRIQ_ERR_NAME_SYNTAX;
  // A store holds one tree, so a second call is refused even for the same name.
  if (rootId() != 0) return KVR_ERR_ENTRY_PRESENT;
  Rdn rdn{NamePart{u"T", name}};
  Stmt st(db, sql::kInsertRoot);
  return st.bind(1, rdnText(rdn)).bind(2, rdnKey(rdn)).run() ? 0 : VRIQ_ERR_FAILURE;
}

bool Engine::exists(int64_t id) {
  Stmt st(db, sql::kEntryExists);
  st.bind(1, id);
  return id > 0 && st.step() == SQLITE_ROW;
}

int64_t Engine::parentOf(int64_t id) {
  Stmt st(db, sql::kParentOf);
  st.bind(1, id);
  return st.step() == SQLITE_ROW ? st.integer(0) : 0;
}

U16 Engine::rdnOf(int64_t id) {
  Stmt st(db, sql::kRdnOf);
  st.bind(1, id);
  return st.step() == SQLITE_ROW ? st.units(0) : U16();
}

// An entry CN=a below OU=b below the root T=c gives CN=a.OU=b.T=c. The root's parent reads as 0
// and ends the walk; the depth limit ends it should the parents ever form a loop.
U16 Engine::fullName(int64_t id) {
  ReadSnapshot reads(db);
  U16 name;
  for (int depth = 0; id != 0 && depth < 1000; ++depth) {
    Stmt st(db, sql::kRdnAndParentOf);
    st.bind(1, id);
    if (st.step() != SQLITE_ROW) break;
    if (!name.empty()) name.push_back(u'.');
    name += st.units(0);
    id = st.integer(1);
  }
  return name;
}

bool Engine::isPartitionRoot(int64_t id) {
  Stmt st(db, sql::kIsPartitionRoot);
  st.bind(1, id);
  return st.step() == SQLITE_ROW && st.integer(0) != 0;
}

// The entry itself counts when it is a partition root; when nothing on the way up is marked, the
// tree root serves as one.
int64_t Engine::partitionRootOf(int64_t id) {
  ReadSnapshot reads(db);
  for (int depth = 0; id != 0 && depth < 1000; ++depth) {
    if (isPartitionRoot(id)) return id;
    id = parentOf(id);
  }
  return rootId();
}

bool Engine::hasChildren(int64_t id) {
  Stmt st(db, sql::kHasChildren);
  st.bind(1, id);
  return st.step() == SQLITE_ROW;
}

std::vector<int64_t> Engine::children(int64_t id) {
  std::vector<int64_t> r;
  Stmt st(db, sql::kChildren);
  st.bind(1, id);
  while (st.step() == SQLITE_ROW) r.push_back(st.integer(0));
  return r;
}

// The lookup goes by values alone and the types are compared afterwards. With OU=Sales stored,
// both Sales and OU=Sales find it, but CN=Sales gives 0. The entry must also have as many parts as
// the name.
int64_t Engine::findChild(int64_t parent, const Rdn& rdn) {
  Stmt st(db, sql::kFindChild);
  st.bind(1, parent).bind(2, rdnKey(rdn));
  if (st.step() != SQLITE_ROW) return 0;
  int64_t id = st.integer(0);
  // Types given in the name must match the entry's own.
  ParsedName stored;
  if (parseName(st.units(1), Delimiters{}, stored) != 0 || stored.rdns.size() != 1) return 0;
  const Rdn& have = stored.rdns[0];
  if (have.size() != rdn.size()) return 0;
  for (size_t i = 0; i < rdn.size(); ++i)
    if (!rdn[i].type.empty() && !equalsFolded(rdn[i].type, have[i].type)) return 0;
  return id;
}

// Leaves out the last skipLeaf components, for a caller that wants the entry above a name. For
// a.b.c with skipLeaf 1, c is looked up first, then b below it, and id is b. On failure id is 0.
int32_t Engine::resolveParsed(int64_t base, const ParsedName& n, size_t skipLeaf, int64_t& id) {
  ReadSnapshot reads(db);
  id = 0;
  int64_t root = rootId();
  if (root == 0) return KVR_ERR_ENTRY_NOT_FOUND;
  size_t count = n.rdns.size();
  int64_t at;
  // A name that ends with the tree must match this tree's name, and that component is then
  // dropped, since the walk starts at the root. Otherwise only a relative name uses base, with 0
  // standing for the root.
  if (n.withTree) {
    const Rdn& tree = n.rdns.back();
    if (tree.size() != 1 || !equalsFolded(tree[0].value, treeName()) ||
        (!tree[0].type.empty() && !equalsFolded(tree[0].type, u"T")))
      return KVR_ERR_ENTRY_NOT_FOUND;
    at = root;
    --count;
  } else if (n.absolute) {
    at = root;
  } else {
    at = base != 0 ? base : root;
  }
  // The tree component no longer counts here: a name of the tree alone with skipLeaf 1 has no leaf
  // to leave out and is refused.
  if (skipLeaf > count) return VRIQ_ERR_NAME_SYNTAX;
  for (size_t i = count; i > skipLeaf; --i) {
    at = findChild(at, n.rdns[i - 1]);
    if (at == 0) return KVR_ERR_ENTRY_NOT_FOUND;
  }
  id = at;
  return 0;
}

int32_t Engine::resolve(int64_t base, const Delimiters& d, const U16& name, int64_t& id) {
  ParsedName n;
  int32_t rc = parseName(name, d, n);
  if (rc != 0) return rc;
  return resolveParsed(base, n, 0, id);
}

int64_t Engine::localServer() {
  // The server set by provisioning wins while its entry exists; otherwise an entry with the server
  // class is looked for, and 0 means there is none.
  int64_t id = meta("local_server");
  if (id != 0 && exists(id)) return id;
  Stmt st(db, sql::kFirstWithValue);
  st.bind(1, fold(u"Object Class")).bind(2, int64_t{KVR_SYNTAX_CLASS}).bind(3, toBlob(fold(u"VQP Server")));
  return st.step() == SQLITE_ROW ? st.integer(0) : 0;
}

// Decided by the Object Class value, compared in folded form, and not by whether the entry has any
// addresses.
bool Engine::isServer(int64_t id) {
  Stmt st(db, sql::kFindValue);
  st.bind(1, id).bind(2, fold(u"Object Class")).bind(3, int64_t{KVR_SYNTAX_CLASS}).bind(4, toBlob(fold(u"VQP Server")));
  return st.step() == SQLITE_ROW;
}

}  // namespace kvr

// The store's key file when several processes open a new store at once: one key, made
// once, and every process reads it whole.
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/text.h"
#include "services/sealing/sealed_secrets.h"
#include "services/session_keys/session_server_key.h"
#include "vriq/vriq_codes.h"

#include <gtest/gtest.h>

// Every fsync of this process, by the path of what was synced (this definition comes before
// the C library's for the engine linked into the test).
std::vector<std::string> syncedPaths;
extern "C" int fsync(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target);
  if (n > 0) syncedPaths.emplace_back(target, size_t(n));
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real ? real(fd) : -1;
}

namespace {

sqlite3* openStore(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  return db;
}

}  // namespace

TEST(SealedKeyFile, ProcessesMakingTheKeyAtOnceAllGetTheSameWholeKey) {
  char dir[] = "/tmp/vriq-kek-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string store = std::string(dir) + "/tree.db";
  const std::vector<uint8_t> secret(32, 0x5C);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 16; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char byte;
      ::close(go[1]);
      if (::read(go[0], &byte, 1) != 0) _exit(3);  // all start when the pipe closes
      sqlite3* db = openStore(store);
      std::vector<uint8_t> sealed;
      int rc = kvr::services::sealSecret(db, "test", secret, sealed);
      sqlite3_close(db);
      // Each child leaves its sealed value for the parent to open.
      std::string out = std::string(dir) + "/sealed." + std::to_string(i);
      FILE* f = rc == 0 ? std::fopen(out.c_str(), "wb") : nullptr;
      if (f) {
        std::fwrite(sealed.data(), 1, sealed.size(), f);
        std::fclose(f);
      }
      _exit(rc == 0 && f ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  struct stat st {};
  ASSERT_EQ(stat((store + ".kek").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  sqlite3* db = openStore(store);
  for (int i = 0; i < 16; ++i) {
    std::string in = std::string(dir) + "/sealed." + std::to_string(i);
    FILE* f = std::fopen(in.c_str(), "rb");
    ASSERT_NE(f, nullptr) << i;
    std::vector<uint8_t> sealed(12 + 32 + 16);
    ASSERT_EQ(std::fread(sealed.data(), 1, sealed.size(), f), sealed.size());
    std::fclose(f);
    std::vector<uint8_t> plain;
    EXPECT_EQ(kvr::services::openSecret(db, "test", sealed, plain), 0) << i;
    EXPECT_EQ(plain, secret) << i;
  }
  sqlite3_close(db);
  // No file of a maker is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string().rfind("tree.db.kek.", 0), 0u) << entry.path();
  std::system((std::string("rm -rf ") + dir).c_str());
}

TEST(SealedKeyFile, TheFolderIsSyncedOnceTheKeyFileIsLinkedIn) {
  char dir[] = "/tmp/vriq-kek-sync-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = std::filesystem::canonical(dir).string();
  sqlite3* db = openStore(folder + "/tree.db");
  syncedPaths.clear();
  std::vector<uint8_t> sealed;
  EXPECT_EQ(kvr::services::sealSecret(db, "test", std::vector<uint8_t>(32, 1), sealed), 0);
  sqlite3_close(db);
  EXPECT_NE(std::find(syncedPaths.begin(), syncedPaths.end(), folder), syncedPaths.end())
      << "the key file's folder was never synced";
  std::system((std::string("rm -rf ") + dir).c_str());
}

namespace {

// In a child process of its own, against the store file: the server key of server (made on
// first use, sealed under the store's key file). The child's exit code is 0 with the key
// written to out, or 1 with the code written to out.
struct KeyOutcome {
  bool ok = false;
  int32_t code = 0;
  std::vector<uint8_t> spki;
};

KeyOutcome serverKeyInChild(const std::string& store, uint32_t server, const std::string& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("KVR_TREE_DB", store.c_str(), 1);
    std::vector<uint8_t> spki;
    const int32_t rc = kvr::services::serverPublicKey(server, spki);
    FILE* f = std::fopen(out.c_str(), "wb");
    if (f == nullptr) _exit(3);
    if (rc == 0)
      std::fwrite(spki.data(), 1, spki.size(), f);
    else
      std::fwrite(&rc, sizeof rc, 1, f);
    std::fclose(f);
    _exit(rc == 0 ? 0 : 1);
  }
  KeyOutcome r;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return r;
  FILE* f = std::fopen(out.c_str(), "rb");
  if (f == nullptr) return r;
  std::vector<uint8_t> bytes(4096);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  r.ok = WEXITSTATUS(status) == 0;
  if (r.ok)
    r.spki = bytes;
  else if (bytes.size() == sizeof r.code)
    std::memcpy(&r.code, bytes.data(), sizeof r.code);
  return r;
}

int64_t sealedServerKeys(const std::string& store) {
  sqlite3* db = openStore(store);
  sqlite3_stmt* st = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM prxdfm_server_keys", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

}  // namespace

// The key file of a store that holds sealed secrets is never made again: without it every
// process refuses to seal or open (the wrapping key is missing) and changes nothing; once
// the file is back, what was sealed opens again.
TEST(SealedKeyFile, AMissingKeyFileIsMadeAgainOnlyForAStoreWithoutSealedSecrets) {
  char dir[] = "/tmp/vriq-kek-gone-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string store = std::string(dir) + "/tree.db", kek = store + ".kek", out = std::string(dir) + "/out";
  const KeyOutcome first = serverKeyInChild(store, 7, out);
  ASSERT_TRUE(first.ok) << first.code;
  ASSERT_EQ(sealedServerKeys(store), 1);

  ASSERT_EQ(std::rename(kek.c_str(), (kek + ".away").c_str()), 0);
  struct Case {
    const char* name;
    uint32_t server;
  };
  for (const Case& c : {Case{"the key sealed before", 7}, Case{"a key to seal now", 8}}) {
    SCOPED_TRACE(c.name);
    const KeyOutcome refused = serverKeyInChild(store, c.server, out);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.code, VRIQ_ERR_WRAPPING_KEY_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(kek)) << "a new key file was made";
    EXPECT_EQ(sealedServerKeys(store), 1);
  }

  ASSERT_EQ(std::rename((kek + ".away").c_str(), kek.c_str()), 0);
  const KeyOutcome again = serverKeyInChild(store, 7, out);
  ASSERT_TRUE(again.ok) << again.code;
  EXPECT_EQ(again.spki, first.spki);

  // A store with nothing sealed may get a new key file.
  const std::string fresh = std::string(dir) + "/fresh.db";
  ASSERT_TRUE(serverKeyInChild(fresh, 7, out).ok);
  ASSERT_EQ(std::remove((fresh + ".kek").c_str()), 0);
  sqlite3* db = openStore(fresh);
  ASSERT_EQ(sqlite3_exec(db, "DELETE FROM prxdfm_server_keys", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_TRUE(serverKeyInChild(fresh, 7, out).ok);
  EXPECT_TRUE(std::filesystem::exists(fresh + ".kek"));
  std::filesystem::remove_all(dir);
}

// Each kind of sealed secret alone keeps a store from getting a new key file: a server's
// session-key pair, a CA key, a user key, a key material object's private key. Sealing is
// refused until the file is back, and no file is made.
TEST(SealedKeyFile, EveryKindOfSealedSecretKeepsAMissingKeyFileMissing) {
  char dir[] = "/tmp/vriq-kek-kinds-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  struct Case {
    const char* name;
    const char* table;  // made with one row, as the store would hold it
    const char* row;
  };
  const Case cases[] = {
      {"server key", "CREATE TABLE prxdfm_server_keys(server INTEGER)", "INSERT INTO prxdfm_server_keys VALUES(1)"},
      {"CA key", "CREATE TABLE pki_ca_keys(ca_entry INTEGER)", "INSERT INTO pki_ca_keys VALUES(1)"},
      {"user key", "CREATE TABLE pki_user_keys(user_entry INTEGER)", "INSERT INTO pki_user_keys VALUES(1)"},
      {"key material object's private key", "CREATE TABLE vals(attr_key BLOB)", "INSERT INTO vals VALUES(?1)"},
  };
  const kvr::Bytes privateKey = kvr::toBlob(kvr::fold(u"KVRPKI:Private Key"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string store = std::string(dir) + "/store" + std::to_string(n++) + ".db";
    sqlite3* db = openStore(store);
    ASSERT_EQ(sqlite3_exec(db, c.table, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, c.row, -1, &st, nullptr), SQLITE_OK);
    if (sqlite3_bind_parameter_count(st) == 1)
      sqlite3_bind_blob(st, 1, privateKey.data(), int(privateKey.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    std::vector<uint8_t> sealed;
    EXPECT_EQ(kvr::services::sealSecret(db, "test", std::vector<uint8_t>(32, 0x5C), sealed),
              VRIQ_ERR_WRAPPING_KEY_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(store + ".kek")) << "a new key file was made";
    sqlite3_close(db);
  }
  std::filesystem::remove_all(dir);
}

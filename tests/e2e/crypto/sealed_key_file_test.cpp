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
#include <filesystem>
#include <string>
#include <vector>

#include "services/sealed_secrets.h"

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

/*
 * Tests which changes survive when a process with an open tree store is killed, and which file
 * permissions the store sets and accepts. In the crash tests a forked child writes through its own
 * TreeFixture and reports over a pipe; the parent kills it, reopens the same file and looks for
 * the reported changes. Where the file must be free first, a test switches the engine to a store
 * in memory.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/provision.h"
#include "tree.h"

namespace kvr::test {
namespace {

class Durability : public FileTreeTest {};

TEST_F(Durability, KilledProcessLosesNoCommittedChange) {
  tree_.reset();
  // The child opens the file on its own; it must not inherit an open connection to it.
  ASSERT_EQ(0, provision::openStore(":memory:"));
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    TreeFixture tree(dir_ + "/tree.db");
    int ok = tree.status() == 0 && tree.addString("O=ACME", "Description", "committed") == 0 &&
             tree.addServer("O=ACME", "SRV9") == 0;
    char byte = ok ? 'y' : 'n';
    // The byte is sent on failure too, so a broken setup reaches the parent as 'n' and does not
    // leave it waiting.
    if (write(ready[1], &byte, 1) != 1) _exit(3);
    pause();  // killed here, with the store still open
    _exit(0);
  }
  // With the parent's copy of the write end closed, a child that dies early ends the read with 0
  // bytes instead of blocking it forever.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // A child that had ended by itself could have closed the store in good order, and the test would
  // then prove nothing about a crash.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ('y', byte);

  TreeFixture reopened(dir_ + "/tree.db");
  ASSERT_EQ(0, reopened.status());
  EXPECT_NE(0u, reopened.entryId("CN=SRV9.O=ACME"));
  EXPECT_NE(std::string::npos, reopened.dump().find("Description: committed"));
}

TEST_F(Durability, KilledWhileWritingKeepsEveryAcknowledgedChange) {
  tree_.reset();
  ASSERT_EQ(0, provision::openStore(":memory:"));
  int acks[2];
  ASSERT_EQ(0, pipe(acks));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(acks[0]);
    TreeFixture tree(dir_ + "/tree.db");
    // Writes until killed; each change is acknowledged once committed.
    for (uint32_t i = 0; tree.status() == 0; ++i) {
      if (tree.addContainer("O=ACME", "C" + std::to_string(i)) != 0) _exit(3);
      // Sent only after the change succeeded, so a number the parent reads names a container that
      // must be on disk. The last container may be there without its number.
      if (write(acks[1], &i, sizeof i) != sizeof i) _exit(4);
    }
    _exit(5);
  }
  // The loop that drains the pipe after the kill ends only once no write end is open, this one
  // included.
  close(acks[1]);
  uint32_t last = 0;
  // Reads the numbers 0 to 24, so the kill falls amid steady writing and not in the setup.
  for (int k = 0; k < 25; ++k) ASSERT_EQ(ssize_t{sizeof last}, read(acks[0], &last, sizeof last));
  kill(child, SIGKILL);  // in the middle of the next change
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  // Acknowledgements still in the pipe were committed too.
  uint32_t more = 0;
  while (read(acks[0], &more, sizeof more) == ssize_t{sizeof more}) last = more;
  close(acks[0]);

  TreeFixture reopened(dir_ + "/tree.db");
  ASSERT_EQ(0, reopened.status());
  // The numbers run from 0 without gaps, so the last one stands for those before it: with last at
  // 40, C0 to C40 must exist.
  for (uint32_t i = 0; i <= last; ++i)
    ASSERT_NE(0u, reopened.entryId("OU=C" + std::to_string(i) + ".O=ACME")) << i;
  // The store still takes changes after the crash.
  EXPECT_EQ(0, reopened.addContainer("O=ACME", "after"));
}

TEST_F(Durability, StoreFilesAreTheOwnersAloneWhateverTheUmask) {
  const std::string fresh = dir_ + "/fresh.db";
  // Under 022 ordinary files stay readable by everybody, so the owner-only modes must come from
  // the engine. The umask is process-wide and has to be restored.
  const mode_t before = umask(022);
  {
    TreeFixture tree(fresh);
    EXPECT_EQ(0, tree.status());
    EXPECT_EQ(0, tree.initTree("FRESH"));  // a write: the -wal and -shm files come
    // Checked while the store is open, because SQLite normally removes these two side files when
    // the last connection closes.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      SCOPED_TRACE(suffix);
      struct stat st;
      ASSERT_EQ(0, stat((fresh + suffix).c_str(), &st));
      EXPECT_EQ(0u, st.st_mode & 077);
    }
  }
  umask(before);
  ASSERT_EQ(0, provision::openStore(":memory:"));
}

TEST_F(Durability, AStoreOthersCanWriteIsNotOpened) {
  tree_.reset();
  ASSERT_EQ(0, provision::openStore(":memory:"));
  const std::string db = dir_ + "/tree.db";
  struct Case {
    const char* name;
    const char* suffix;
    mode_t mode;
    int32_t rc;
  };
  const Case cases[] = {
      {"the owner's alone", "", 0600, 0},
      {"others may read", "", 0644, 0},
      {"the group may write", "", 0660, VRIQ_ERR_FAILURE},
      {"everybody may write", "", 0666, VRIQ_ERR_FAILURE},
      {"its log everybody may write", "-wal", 0666, VRIQ_ERR_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from owner-only modes, so a mode left by the case before cannot decide the
    // result.
    ASSERT_EQ(0, chmod(db.c_str(), 0600));
    if (std::filesystem::exists(db + "-wal")) { ASSERT_EQ(0, chmod((db + "-wal").c_str(), 0600)); }
    std::string file = db + c.suffix;
    // If the log is not there, a one-byte file takes its place to carry the mode.
    if (!std::filesystem::exists(file)) std::ofstream(file).put('\0');
    ASSERT_EQ(0, chmod(file.c_str(), c.mode));
    EXPECT_EQ(c.rc, provision::openStore(db));
    ASSERT_EQ(0, provision::openStore(":memory:"));
  }
}

}  // namespace
}  // namespace kvr::test

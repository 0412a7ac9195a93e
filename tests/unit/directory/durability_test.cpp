#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/provision.h"
#include "tree.h"

namespace kvr::test {
namespace {

class Durability : public TreeTest {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kvr-durable-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    build(dir_ + "/tree.db");
  }
  void TearDown() override {
    TreeTest::TearDown();
    tree_.reset();
    provision::openStore(":memory:");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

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
    if (write(ready[1], &byte, 1) != 1) _exit(3);
    pause();  // killed here, with the store still open
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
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
      if (write(acks[1], &i, sizeof i) != sizeof i) _exit(4);
    }
    _exit(5);
  }
  close(acks[1]);
  uint32_t last = 0;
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
  for (uint32_t i = 0; i <= last; ++i)
    ASSERT_NE(0u, reopened.entryId("OU=C" + std::to_string(i) + ".O=ACME")) << i;
  // The store still takes changes after the crash.
  EXPECT_EQ(0, reopened.addContainer("O=ACME", "after"));
}

}  // namespace
}  // namespace kvr::test

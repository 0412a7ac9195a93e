// Several processes change one store file at once, as separate programs opened on the same
// tree would: each waits for the others' writes instead of failing, and what each reports
// done is in the store afterwards.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine/provision.h"
#include "services/session_keys/session_server_key.h"
#include "test_support/hex.h"
#include "tree.h"

namespace kvr::test {
namespace {

// With the changes per process below, a full run reports 4 * 25 = 100 values.
constexpr int kProcesses = 4;
constexpr int kChanges = 25;

// Prepares a store file with one entry that all the writers change, then lets go of the file so
// that each process can open it for itself.
class Processes : public FileTreeTest {
 protected:
  void SetUp() override {
    FileTreeTest::SetUp();
    ASSERT_EQ(0, tree_->addEntry("OU=PKI.O=ACME", "CN=shared", "USER"));
    // Looked up while the tree is still open; the children and the final check use the id
    // afterwards.
    serverId_ = tree_->entryId("CN=SRV1.O=ACME");
    // The children open the file on their own; none inherits an open connection to it.
    tree_.reset();
    ASSERT_EQ(0, provision::openStore(":memory:"));
  }

  // In the child: opens the store, logs in, waits for go to close, then makes the server's
  // key and changes the shared entry; one line per outcome on out.
  [[noreturn]] void child(int index, int go, FILE* out) {
    TreeFixture tree(dir_ + "/tree.db");
    KVR_CONTEXT c = KVR_NO_CONTEXT;
    // The calls run in this order and stop at the first nonzero result. Alice logs in on her own
    // entry, then the context moves to the shared one, which the later changes act on.
    if (tree.status() || impl::ZQCCreateContext(index, &c) ||
        impl::ZQCResolveName(c, 0x44, u"CN=alice.OU=PKI.O=ACME") || impl::ZQCLogin(c, kAlicePassword.c_str()) ||
        impl::ZQCResolveName(c, 0x44, u"CN=shared.OU=PKI.O=ACME")) {
      std::fprintf(out, "setup failed\n");
      _exit(2);
    }
    char byte;
    // Nothing is ever written to this pipe. The read blocks until the last write end is closed and
    // then returns 0, which releases the children together.
    while (read(go, &byte, 1) > 0) {
    }
    std::vector<uint8_t> spki;
    // The children ask for the key at about the same time, so several may find none and try to
    // make it.
    int32_t rc = services::serverPublicKey(serverId_, spki);
    if (rc)
      std::fprintf(out, "key failed %d\n", rc);
    else
      std::fprintf(out, "key %s\n", toHex(spki).c_str());
    for (int i = 0; i < kChanges; ++i) {
      // Process and round make the value unique: process 2 in round 7 writes p2-7. A lost write
      // can then be told from one made by another process.
      std::string value = "p" + std::to_string(index) + "-" + std::to_string(i);
      // A named string, because the record is given a pointer into it and the text must last until
      // the change is done.
      std::u16string v = fromUtf8(value);
      KVR_Value r = record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, u"Description", v.c_str());
      rc = impl::ZQCModifyEntry(c, 1, &r);
      std::fprintf(out, "%s %d %s\n", rc ? "failed" : "ok", rc, value.c_str());
    }
    // _exit does not flush stdio buffers, so the lines must be pushed into the pipe first. It also
    // keeps the forked copy from running the test program's own exit handlers.
    std::fflush(out);
    _exit(0);
  }

  uint32_t serverId_ = 0;
};

TEST_F(Processes, WritersOfOneStoreWaitForEachOtherAndLoseNothing) {
  int go[2];
  ASSERT_EQ(0, pipe(go));
  std::vector<pid_t> children;
  std::vector<FILE*> outputs;
  for (int p = 0; p < kProcesses; ++p) {
    int lines[2];
    ASSERT_EQ(0, pipe(lines));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child that kept its copy of the write end would wait for itself forever.
      close(go[1]);
      close(lines[0]);
      // Does not return, so the child never goes on into the parent's part of the test.
      child(p, go[0], fdopen(lines[1], "w"));
    }
    // The parent must drop its write end, or reading this child's lines would never reach the end.
    // Doing it before the next fork also keeps later children from inheriting it.
    close(lines[1]);
    children.push_back(pid);
    outputs.push_back(fdopen(lines[0], "r"));
  }
  close(go[0]);
  close(go[1]);  // every child starts now

  std::set<std::string> keys;
  std::vector<std::string> done, failed;
  char line[512];
  for (FILE* f : outputs) {
    while (std::fgets(line, sizeof line, f)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      // A failure line begins with "key " too, so it has to be excluded here. Lines that match
      // neither form count as failures.
      if (text.rfind("key ", 0) == 0 && text.rfind("key failed", 0) != 0)
        keys.insert(text.substr(4));
      else if (text.rfind("ok 0 ", 0) == 0)
        done.push_back(text.substr(5));
      else
        failed.push_back(text);
    }
    std::fclose(f);
  }
  // Waiting comes after the pipes are read to their end; a child blocked on a full pipe could not
  // exit.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(std::vector<std::string>{}, failed);
  EXPECT_EQ(1u, keys.size()) << "every process uses the one key that was made";
  EXPECT_EQ(size_t{kProcesses * kChanges}, done.size());

  // Opens the file afresh, so the checks see what the children left on disk.
  tree_ = std::make_unique<TreeFixture>(dir_ + "/tree.db");
  ASSERT_EQ(0, tree_->status());
  KVR_CONTEXT reader = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(reader, 0x44, u"CN=alice.OU=PKI.O=ACME"));
  ASSERT_EQ(0, impl::ZQCLogin(reader, kAlicePassword.c_str()));
  ASSERT_EQ(0, impl::ZQCResolveName(reader, 0x44, u"CN=shared.OU=PKI.O=ACME"));
  std::vector<std::u16string> values;
  ASSERT_EQ(0, readAll(reader, u"Description", 4096, values));
  std::set<std::u16string> stored(values.begin(), values.end());
  for (const std::string& v : done) EXPECT_TRUE(stored.count(fromUtf8(v))) << v;
  std::vector<uint8_t> spki;
  ASSERT_EQ(0, services::serverPublicKey(serverId_, spki));
  // The condition avoids reading the first element of an empty set when no child reported a key.
  EXPECT_EQ(keys.size() == 1 ? *keys.begin() : "", toHex(spki));
}

TEST_F(Processes, AWriteLockHeldPastTheWaitIsBusyAndChangesNothing) {
  tree_ = std::make_unique<TreeFixture>(dir_ + "/tree.db");
  ASSERT_EQ(0, tree_->status());
  // Shortens the wait so that the two refused writes below do not each take the usual time; the
  // last line sets 5000 again.
  provision::setBusyTimeout(200);
  KVR_CONTEXT alice = newContext();
  ASSERT_EQ(0, impl::ZQCResolveName(alice, 0x44, u"CN=alice.OU=PKI.O=ACME"));
  ASSERT_EQ(0, impl::ZQCLogin(alice, kAlicePassword.c_str()));
  ASSERT_EQ(0, impl::ZQCResolveName(alice, 0x44, u"CN=shared.OU=PKI.O=ACME"));
  KVR_Value r = record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, u"Description", u"late");

  sqlite3* other = nullptr;  // another writer of the same file
  ASSERT_EQ(SQLITE_OK, sqlite3_open((dir_ + "/tree.db").c_str(), &other));
  // Takes the write lock at once without changing anything. Readers can still work, which is why
  // names resolve while both writes are refused.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  EXPECT_EQ(KVR_ERR_STORE_BUSY, impl::ZQCModifyEntry(alice, 1, &r));
  ASSERT_EQ(0, impl::ZQCResolveName(alice, 0x44, u"OU=PKI.O=ACME"));
  KVR_Value cls = record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, u"Object Class", u"USER");
  EXPECT_EQ(KVR_ERR_STORE_BUSY, impl::ZQCCreateEntry(alice, u"CN=late", 1, &cls));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr));
  sqlite3_close(other);

  std::vector<std::u16string> values;
  ASSERT_EQ(0, impl::ZQCResolveName(alice, 0x44, u"CN=shared.OU=PKI.O=ACME"));
  EXPECT_EQ(KVR_ERR_ATTRIBUTE_NOT_FOUND, readAll(alice, u"Description", 4096, values));
  EXPECT_EQ(KVR_ERR_ENTRY_NOT_FOUND, impl::ZQCResolveName(alice, 0x44, u"CN=late.OU=PKI.O=ACME"));
  // The lookup of CN=late was meant to fail, so the context is put back on the shared entry before
  // the change.
  ASSERT_EQ(0, impl::ZQCResolveName(alice, 0x44, u"CN=shared.OU=PKI.O=ACME"));
  // The same record now goes in, which shows that the lock was the reason for the refusal.
  EXPECT_EQ(0, impl::ZQCModifyEntry(alice, 1, &r));  // once the other writer is gone
  provision::setBusyTimeout(5000);
}

}  // namespace
}  // namespace kvr::test

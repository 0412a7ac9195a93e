/*
 * Runs the kvr-admin command through the provisioning of a tree, then opens the resulting store in
 * this process and logs in as the user it created. The commands pass their results on through the
 * database file, and later steps name entries made by earlier ones, so their order matters. Along
 * the way the test searches command output, the dump and the raw store files for passwords that
 * must not appear there.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/provision.h"
#include "tree.h"

namespace kvr::test {
namespace {

// Captures standard output only; callers add 2>&1 when they want the error text too. The status is
// the raw value from pclose, 0 for a command that exited with 0, or -1 when the pipe could not be
// opened.
std::string run(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = pclose(p);
  return out;
}

TEST(KvrAdmin, ProvisionsATreeWhoseUserLogsIn) {
  char dir[] = "/tmp/kvr-admin-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string db = std::string(dir) + "/tree.db";
  const std::string admin = std::string(VRIQ_BUILD_DIR) + "/bin/kvr-admin --db " + db + " ";
  const std::string secret = "s3cret-from-the-environment";
  // The child processes inherit this variable, so the command line carries its name and not the
  // password.
  ASSERT_EQ(0, setenv("KVR_ADMIN_TEST_PW", secret.c_str(), 1));
  const char* const steps[] = {
      "init ACME",
      "add-org ACME",
      "add-container O=ACME PKI",
      "add-server O=ACME SRV1",
      "add-address CN=SRV1.O=ACME 10.1.2.3 --dns srv1.acme.test",
      "local-server CN=SRV1.O=ACME",
      "add-user OU=PKI.O=ACME alice --password-env KVR_ADMIN_TEST_PW",
      "add-replica O=ACME CN=SRV1.O=ACME 0",
      "grant O=ACME [Entry\\ Rights] CN=alice.OU=PKI.O=ACME 16",
      "add-security CN=alice.OU=PKI.O=ACME CN=SRV1.O=ACME",
  };
  int status = 0;
  for (const char* step : steps) {
    std::string out = run(admin + step + " 2>&1", status);
    ASSERT_EQ(0, status) << step << ": " << out;
    EXPECT_EQ(std::string::npos, out.find(secret));
  }
  // The variable is not set, so the command must fail instead of creating a user without a usable
  // password.
  run(admin + "add-user OU=PKI.O=ACME bob --password-env KVR_ADMIN_TEST_UNSET 2>/dev/null", status);
  EXPECT_NE(0, status);
  // A new password from a file: its first line.
  const std::string fileSecret = "an0ther-from-a-file";
  const std::string file = std::string(dir) + "/pw";
  std::ofstream(file) << fileSecret << "\nignored\n";
  std::string out = run(admin + "set-password CN=alice.OU=PKI.O=ACME --password-file " + file + " 2>&1", status);
  ASSERT_EQ(0, status) << out;
  std::string dump = run(admin + "dump", status);
  ASSERT_EQ(0, status);
  EXPECT_NE(std::string::npos, dump.find("CN=alice.OU=PKI.O=ACME.T=ACME"));
  EXPECT_NE(std::string::npos, dump.find("srv1.acme.test"));
  // The Security container a CA goes into, with the administrator's and the host's rights.
  EXPECT_NE(std::string::npos, dump.find("CN=Security.T=ACME"));
  EXPECT_NE(std::string::npos, dump.find("privileges 16 on [Entry Rights] for CN=alice.OU=PKI.O=ACME.T=ACME"));
  EXPECT_NE(std::string::npos, dump.find("privileges 2 on [All Attributes Rights] for CN=SRV1.O=ACME.T=ACME"));
  EXPECT_EQ(std::string::npos, dump.find(secret));
  unsetenv("KVR_ADMIN_TEST_PW");
  // The store keeps a salted hash, never the password.
  for (const char* suffix : {"", "-wal"}) {
    // Recent writes may still sit in the -wal file, so looking at the main file alone would not be
    // enough.
    std::ifstream f(db + suffix, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string::npos, bytes.find(secret)) << db << suffix;
    EXPECT_EQ(std::string::npos, bytes.find(fileSecret)) << db << suffix;
  }

  ASSERT_EQ(0, provision::openStore(db));
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  ASSERT_EQ(0, impl::ZQCCreateContext(1, &c));
  ASSERT_EQ(0, impl::ZQCResolveName(c, 0x44, u"CN=alice.OU=PKI.O=ACME"));
  // The password from the environment was replaced by set-password, so it must fail now. The one
  // from the file works without its line break.
  EXPECT_EQ(KVR_ERR_FAILED_AUTHENTICATION, impl::ZQCLogin(c, secret.c_str()));
  EXPECT_EQ(0, impl::ZQCLogin(c, fileSecret.c_str()));
  impl::ZQCFreeContext(c);
  // Switches the engine away from the file before its directory is deleted.
  provision::openStore(":memory:");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvr::test

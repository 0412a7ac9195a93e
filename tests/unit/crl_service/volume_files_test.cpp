/*
 * Checks how a path inside a named volume is split into components and how bytes are then written
 * below a root folder. The path cases call volumePath alone; the fixture gives the other tests a
 * fresh temporary root, so writes and checks run against a real file system. Those tests lay out
 * links, plain files and leftover temporaries by hand, then look at the result code and at what
 * remains on disk.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/revocation/crl_files.h"
#include "vriq/vriq_codes.h"

namespace {

namespace fs = std::filesystem;
using kvr::services::volumePath;
using kvr::services::writeVolumeFile;

TEST(VolumeFiles, PathsStayInsideTheirVolume) {
  const struct {
    const char* name;
    std::u16string volume;
    std::u16string path;
    int32_t rc;
    std::vector<std::string> components;
  } cases[] = {
      {"backslashes", u"CN=VOL1.O=ACME.T=ACME", u"\\crl\\main.crl", 0, {"CN=VOL1.O=ACME.T=ACME", "crl", "main.crl"}},
      {"slashes and empty parts", u"CN=V.T=T", u"a//b/c.crl", 0, {"CN=V.T=T", "a", "b", "c.crl"}},
      {"volume name bytes made safe", u"CN=a/b c.T=T", u"x", 0, {"CN=a_b_c.T=T", "x"}},
      {"non-ASCII as UTF-8", u"CN=V", u"\u00e9.crl", 0, {"CN=V", "\xc3\xa9.crl"}},
      {"up and out", u"CN=V", u"../x", VRIQ_ERR_BAD_PARAMETER, {}},
      {"up in the middle", u"CN=V", u"a\\..\\..\\x", VRIQ_ERR_BAD_PARAMETER, {}},
      {"dot", u"CN=V", u"./x", VRIQ_ERR_BAD_PARAMETER, {}},
      {"no file name", u"CN=V", u"\\", VRIQ_ERR_BAD_PARAMETER, {}},
      {"empty path", u"CN=V", u"", VRIQ_ERR_BAD_PARAMETER, {}},
      {"control character", u"CN=V", u"a\nb", VRIQ_ERR_BAD_PARAMETER, {}},
      {"lone surrogate", u"CN=V", std::u16string(1, char16_t(0xD800)), VRIQ_ERR_BAD_PARAMETER, {}},
      {"no volume", u"", u"x", VRIQ_ERR_BAD_PARAMETER, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker shows that a refused path leaves the caller's vector as it was, and that an
    // accepted one replaces the old content instead of appending to it.
    std::vector<std::string> out{"untouched"};
    EXPECT_EQ(volumePath(c.volume, c.path, out), c.rc);
    if (c.rc == 0) EXPECT_EQ(out, c.components);
    else EXPECT_EQ(out, std::vector<std::string>{"untouched"});
  }
}

class VolumeFileWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / "kvr-volumes-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so root_ holds the real folder name only after
    // this call.
    ASSERT_NE(mkdtemp(root_.data()), nullptr);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(VolumeFileWrite, WritesWholeAndReplaces) {
  // The second content is shorter than the first, so a write that merely overlaid the old bytes
  // would leave 4, 5, 3 and fail the comparison.
  const std::vector<uint8_t> first = {1, 2, 3}, second = {4, 5};
  ASSERT_EQ(writeVolumeFile(root_, {"VOL", "crl", "a.crl"}, first), 0);
  ASSERT_EQ(writeVolumeFile(root_, {"VOL", "crl", "a.crl"}, second), 0);
  std::ifstream in(root_ + "/VOL/crl/a.crl", std::ios::binary);
  const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, second);
  // Nothing else left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/VOL/crl"), fs::directory_iterator()), 1);
  // The write itself made this folder. The mask keeps all nine permission bits, so a single group
  // or other bit would break the equality.
  EXPECT_EQ(fs::status(root_ + "/VOL").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(VolumeFileWrite, NeverFollowsALinkOutOfTheRoot) {
  const std::string outside = root_ + "-outside";
  fs::create_directory(outside);
  fs::create_directory_symlink(outside, root_ + "/VOL");
  EXPECT_EQ(writeVolumeFile(root_, {"VOL", "a.crl"}, {1}), VRIQ_ERR_BAD_PARAMETER);
  fs::create_directory(root_ + "/VOL2");
  fs::create_directory_symlink(outside, root_ + "/VOL2/crl");
  EXPECT_EQ(writeVolumeFile(root_, {"VOL2", "crl", "a.crl"}, {1}), VRIQ_ERR_BAD_PARAMETER);
  std::ofstream(root_ + "/VOL2/file") << "x";
  EXPECT_EQ(writeVolumeFile(root_, {"VOL2", "file", "a.crl"}, {1}), VRIQ_ERR_BAD_PARAMETER);
  // The error codes alone would not show that nothing went through the links before the refusal,
  // so the target must still be empty.
  EXPECT_TRUE(fs::is_empty(outside));
  // The target lies beside the root, not in it, so TearDown does not reach it.
  fs::remove_all(outside);
  EXPECT_EQ(writeVolumeFile("", {"VOL", "a.crl"}, {1}), VRIQ_ERR_BAD_PARAMETER);
}

}  // namespace

namespace {

// The id of a process that has ended (and was waited for).
pid_t endedProcess() {
  const pid_t pid = fork();
  // _exit skips the exit handlers and buffered output that the child copied from the test process.
  if (pid == 0) _exit(0);
  int status = 0;
  // Until it is reaped the child remains a zombie whose id still exists, so the id is only free of
  // a process after this wait.
  waitpid(pid, &status, 0);
  return pid;
}

}  // namespace

TEST_F(VolumeFileWrite, FilesOfKilledWritesOfTheNameAreRemovedByTheNextWrite) {
  // This write also makes the VOL folder, which the files placed by hand below need, as ofstream
  // creates no folders.
  ASSERT_EQ(writeVolumeFile(root_, {"VOL", "a.crl"}, {1}), 0);
  const std::string gone = std::to_string(endedProcess()), self = std::to_string(getpid());
  // A leftover is the target's name, then .tmp, a process id, a dash and a number. It goes if the
  // process has ended or is the writer itself. Files of a running process, of another target such
  // as b.crl, or with a malformed tail such as -1x stay.
  const struct {
    const char* file;
    bool removed;
  } cases[] = {
      {"a.crl.tmp{gone}-3", true},  {"a.crl.tmp{self}-9", true},     {"a.crl.tmp1-1", false},  // pid 1 runs
      {"b.crl.tmp{gone}-1", false}, {"a.crl.tmp{gone}", false},      {"a.crl.tmp{gone}-", false},
      {"a.crl.tmpx-1", false},      {"a.crl.tmp{gone}-1x", false},   {"a.crl.old", false},
  };
  // Puts the process id in for its mark: if the ended process was 4711, a.crl.tmp{gone}-3 becomes
  // a.crl.tmp4711-3. A name without a mark passes through unchanged.
  auto named = [&](std::string f) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{gone}", gone}, {"{self}", self}})
      if (const size_t at = f.find(mark); at != std::string::npos) f.replace(at, mark.size(), value);
    return root_ + "/VOL/" + f;
  };
  for (const auto& c : cases) std::ofstream(named(c.file)) << "x";
  ASSERT_EQ(writeVolumeFile(root_, {"VOL", "a.crl"}, {2}), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(!fs::exists(named(c.file)), c.removed);
  }
}

TEST_F(VolumeFileWrite, APlaceIsCheckedBeforeTheWrite) {
  const std::string outside = root_ + "-outside";
  fs::create_directory(outside);
  // Here a.crl is itself a folder, which the case of a folder under the file's name relies on.
  fs::create_directories(root_ + "/VOL/folder/a.crl");
  fs::create_directory_symlink(outside, root_ + "/VOL/linked");
  std::ofstream(root_ + "/VOL/plain") << "x";
  const struct {
    const char* name;
    std::vector<std::string> components;
    int32_t rc;
  } cases[] = {
      {"folders still missing", {"NEW", "crl", "a.crl"}, 0},
      {"an existing file is replaced", {"VOL", "plain"}, 0},
      {"a link on the way", {"VOL", "linked", "a.crl"}, VRIQ_ERR_BAD_PARAMETER},
      {"a file on the way", {"VOL", "plain", "a.crl"}, VRIQ_ERR_BAD_PARAMETER},
      {"a folder under the name", {"VOL", "folder", "a.crl"}, VRIQ_ERR_BAD_PARAMETER},
      {"no file name", {"VOL"}, VRIQ_ERR_BAD_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvr::services::checkVolumeFile(root_, c.components), c.rc);
  }
  EXPECT_FALSE(fs::exists(root_ + "/NEW"));  // the check makes nothing
  // Even a root that does not exist yet passes the check.
  EXPECT_EQ(kvr::services::checkVolumeFile(root_ + "/missing-root", {"VOL", "a.crl"}), 0);
  fs::remove_all(outside);
}

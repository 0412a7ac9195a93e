/*
 * Exercises the file calls on real files: create, open, reads and writes at offsets, copies and
 * whole-file replacement. Results are checked through the fixture's stream helpers and stat, so a
 * faulty write is not hidden by a matching faulty read. Holder adds a second process that keeps a
 * file open, with two pipes fixing the order of events between parent and child. Sharing is tested
 * both across processes and between opens of one process.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "osa/osa_files.h"
#include "osa_fixture.h"

namespace {

using OsaFiles = OsaFolder;

// The count includes the "." and ".." entries and the descriptor opendir itself uses. These are
// the same on each call, so only the difference between two counts means anything.
int openDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// Gives 7, 138, 13 and so on: 2 * 131 + 7 is 269, which leaves 13 in the low 8 bits. As 131 is
// odd, 256 consecutive bytes hold each value once, zero included, so code that stops at a zero
// byte is caught.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return s;
}

mode_t modeOf(const std::string& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(OsaFiles, CreateWriteReadAtOffsets) {
  OSA_FILE f;
  const std::string p = path("data");
  ASSERT_EQ(OSA_CreateFile(p.c_str(), 0, &f), 0);
  EXPECT_STREQ(f.path, p.c_str());
  EXPECT_EQ(modeOf(p), 0600u);
  uint32_t n = 0;
  EXPECT_EQ(OSA_WriteBytes(&f, 0, "hello world", 11, &n), 0);
  EXPECT_EQ(n, 11u);
  // "hello " takes 6 bytes, so this overwrites bytes 6 to 10 and the file stays 11 bytes long.
  EXPECT_EQ(OSA_WriteBytes(&f, 6, "WORLD", 5, &n), 0);
  // The zero fill supplies the terminator that the string comparison needs, as the read delivers
  // 11 bytes without one.
  char buffer[32] = {};
  EXPECT_EQ(OSA_ReadBytes(&f, 0, buffer, sizeof buffer, &n), 0);
  EXPECT_EQ(n, 11u);  // the end of the file
  EXPECT_STREQ(buffer, "hello WORLD");
  EXPECT_EQ(OSA_CloseFile(&f), 0);
  EXPECT_EQ(readText(p), "hello WORLD");
  uint32_t size = 99;
  EXPECT_EQ(OSA_GetFileSize(p.c_str(), &size), 0);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(OSA_FileExist(p.c_str()), 0);
  // A create truncates.
  ASSERT_EQ(OSA_CreateFile(p.c_str(), 0, &f), 0);
  EXPECT_EQ(OSA_CloseFile(&f), 0);
  EXPECT_EQ(readText(p), "");
  EXPECT_EQ(OSA_DeleteFile(p.c_str()), 0);
  EXPECT_EQ(OSA_FileExist(p.c_str()), -1);
  EXPECT_EQ(OSA_GetFileSize(p.c_str(), &size), -1);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(OSA_OpenFile(p.c_str(), OSA_FILE_READ_ONLY, &f), -1);
  EXPECT_EQ(f.fd, -1);
}

TEST_F(OsaFiles, ReadOnlyOpenCannotWrite) {
  const std::string p = path("ro");
  writeText(p, "abc");
  OSA_FILE f;
  ASSERT_EQ(OSA_OpenFile(p.c_str(), OSA_FILE_READ_ONLY, &f), 0);
  uint32_t n = 0;
  EXPECT_EQ(OSA_WriteBytes(&f, 0, "x", 1, &n), -1);
  EXPECT_EQ(OSA_CloseFile(&f), 0);
  EXPECT_EQ(readText(p), "abc");
}

TEST_F(OsaFiles, PathsThatDoNotFitAreRefusedNotCut) {
  // The name alone fills OSA_PATH_ROOM, and the folder in front pushes the path past it.
  const std::string longPath = path(std::string(OSA_PATH_ROOM, 'x'));
  OSA_FILE f;
  EXPECT_EQ(OSA_CreateFile(longPath.c_str(), 0, &f), -1);
  EXPECT_EQ(f.fd, -1);
  // Nothing was made under a cut name either.
  EXPECT_TRUE(std::filesystem::is_empty(mDir));
  EXPECT_EQ(OSA_WriteFile(longPath.c_str(), "x", 1), -1);
  EXPECT_EQ(OSA_CopyFile(longPath.c_str(), "/etc/hostname"), -1);
  EXPECT_TRUE(std::filesystem::is_empty(mDir));

  // "/a/b/cd" has 7 characters and with its terminator fills the 8 bytes exactly. One character
  // more needs 9 and must leave an empty string, not a shortened path.
  char dst[8];
  EXPECT_EQ(OSA_ExpandPath("/a/b/cd", dst, sizeof dst), 0);
  EXPECT_STREQ(dst, "/a/b/cd");
  EXPECT_EQ(OSA_ExpandPath("/a/b/cde", dst, sizeof dst), -1);
  EXPECT_STREQ(dst, "");
}

// A child holds the file open read-write until told to let go.
class Holder {
 public:
  // Returns only after the child has reported 'y' or 'n' through mReady, so holding() is settled
  // from then on. The child then blocks on mRelease with the file still open. If a pipe or the
  // fork fails, holding() stays false.
  explicit Holder(const std::string& p) {
    if (pipe(mReady) != 0 || pipe(mRelease) != 0) return;
    mPid = fork();
    if (mPid == 0) {
      OSA_FILE f;
      char c = OSA_OpenFile(p.c_str(), 0, &f) == 0 ? 'y' : 'n';
      (void)!write(mReady[1], &c, 1);
      (void)!read(mRelease[0], &c, 1);
      // Leaves without running the destructors and exit handlers copied from the test process; the
      // kernel closes the held file.
      _exit(0);
    }
    char c = 0;
    mHolding = read(mReady[0], &c, 1) == 1 && c == 'y';
  }
  ~Holder() {
    // The byte lets the child go, and waitpid makes sure it has ended, and with it its hold on the
    // file, before the test continues.
    if (mPid > 0) {
      (void)!write(mRelease[1], "x", 1);
      int status = 0;
      waitpid(mPid, &status, 0);
    }
    for (int fd : {mReady[0], mReady[1], mRelease[0], mRelease[1]}) close(fd);
  }
  bool holding() const { return mHolding; }

 private:
  int mReady[2] = {-1, -1};
  int mRelease[2] = {-1, -1};
  pid_t mPid = -1;
  bool mHolding = false;
};

TEST_F(OsaFiles, FileAnotherProcessHoldsReadWriteDoesNotOpen) {
  const std::string p = path("held");
  writeText(p, "kept contents");
  OSA_FILE f;
  {
    Holder holder(p);
    ASSERT_TRUE(holder.holding());
    // Counted after the holder exists, so its four pipe ends are already in the number.
    const int before = openDescriptors();
    struct Case {
      const char* name;
      uint32_t mode;
    } cases[] = {{"read only", OSA_FILE_READ_ONLY}, {"read write", 0}, {"create", OSA_FILE_CREATE}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(OSA_OpenFile(p.c_str(), c.mode, &f), -1);
      EXPECT_EQ(f.fd, -1);
      EXPECT_EQ(openDescriptors(), before);  // no descriptor left open
    }
    EXPECT_EQ(readText(p), "kept contents");  // the refused create truncated nothing
  }
  ASSERT_EQ(OSA_OpenFile(p.c_str(), 0, &f), 0);  // free again
  EXPECT_EQ(OSA_CloseFile(&f), 0);
}

TEST_F(OsaFiles, ReadersShareAndKeepWritersOut) {
  const std::string p = path("shared");
  writeText(p, "x");
  OSA_FILE a, b, c;
  ASSERT_EQ(OSA_OpenFile(p.c_str(), OSA_FILE_READ_ONLY, &a), 0);
  EXPECT_EQ(OSA_OpenFile(p.c_str(), OSA_FILE_READ_ONLY, &b), 0);
  // The three opens come from this one process, so the refusal has to work per open and not merely
  // per process. Both readers must be closed before the same open succeeds below.
  EXPECT_EQ(OSA_OpenFile(p.c_str(), 0, &c), -1);
  EXPECT_EQ(OSA_CloseFile(&a), 0);
  EXPECT_EQ(OSA_CloseFile(&b), 0);
  EXPECT_EQ(OSA_OpenFile(p.c_str(), 0, &c), 0);
  EXPECT_EQ(OSA_CloseFile(&c), 0);
}

TEST_F(OsaFiles, CopyInBlocksAndTheRest) {
  struct Case {
    const char* name;
    size_t size;
  } cases[] = {{"empty", 0}, {"one byte", 1}, {"one block", 4096}, {"two blocks", 8192}, {"blocks and rest", 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = path("src"), dst = path("dst");
    writeText(src, pattern(c.size));
    // This old text has 32 bytes, more than the empty and one-byte sources, so a copy that did not
    // truncate would leave a tail. The largest case, 10000, is two blocks of 4096 and 1808 bytes
    // over.
    writeText(dst, "old and longer than some sources");
    EXPECT_EQ(OSA_CopyFile(dst.c_str(), src.c_str()), 0);
    EXPECT_EQ(readText(dst), pattern(c.size));
  }
  EXPECT_EQ(OSA_CopyFile(path("fresh").c_str(), path("src").c_str()), 0);
  EXPECT_EQ(modeOf(path("fresh")), 0600u);
  EXPECT_EQ(OSA_CopyFile(path("dst").c_str(), path("missing").c_str()), -1);
}

TEST_F(OsaFiles, CopyOntoItsOwnSourceIsRefused) {
  const std::string src = path("src");
  writeText(src, "precious");
  // Both links reach the same file under another name, so comparing path strings would miss them.
  // Truncating the destination first would then empty the source.
  ASSERT_EQ(link(src.c_str(), path("hard").c_str()), 0);
  ASSERT_EQ(symlink(src.c_str(), path("soft").c_str()), 0);
  for (const char* name : {"src", "hard", "soft"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OSA_CopyFile(path(name).c_str(), src.c_str()), -1);
    EXPECT_EQ(readText(src), "precious");
  }
}

TEST_F(OsaFiles, WholeFileWriteReplacesAndReadsBack) {
  const std::string p = path("whole");
  writeText(p, "an older and longer content");
  const std::string data = pattern(9000);
  ASSERT_EQ(OSA_WriteFile(p.c_str(), data.data(), static_cast<uint32_t>(data.size())), 0);
  EXPECT_EQ(readText(p), data);
  EXPECT_EQ(modeOf(p), 0600u);
  // Only the file itself is left: the temporary was renamed, not copied.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mDir), std::filesystem::directory_iterator()), 1);
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(OSA_ReadFile(p.c_str(), &buffer, &size), 0);
  ASSERT_EQ(size, data.size());
  EXPECT_EQ(std::memcmp(buffer, data.data(), size), 0);
  // The buffer belongs to the caller and is released with free. That also accepts null, so the
  // empty read below can be released whether or not it yields a block.
  std::free(buffer);

  ASSERT_EQ(OSA_WriteFile(p.c_str(), "", 0), 0);
  ASSERT_EQ(OSA_ReadFile(p.c_str(), &buffer, &size), 0);
  EXPECT_EQ(size, 0u);
  std::free(buffer);
  EXPECT_EQ(OSA_ReadFile(path("missing").c_str(), &buffer, &size), -1);
}

TEST_F(OsaFiles, FailedWholeFileWriteKeepsTheOldFile) {
  const std::string p = path("sub/whole");
  EXPECT_EQ(OSA_WriteFile(p.c_str(), "x", 1), -1);  // no such folder
  ASSERT_EQ(OSA_Mkdir(path("sub").c_str()), 0);
  EXPECT_EQ(modeOf(path("sub")), 0700u);
  writeText(p, "old");
  // Without write permission on the folder no file can be created or renamed in it, while the old
  // file itself stays writable. A write in place would thus succeed and be caught here.
  ASSERT_EQ(chmod(path("sub").c_str(), 0500), 0);
  if (access(path("sub").c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_EQ(OSA_WriteFile(p.c_str(), "new", 3), -1);
    EXPECT_EQ(readText(p), "old");
  }
  // Gives the permission back so that TearDown can delete the contents; it ignores errors and
  // would leave the folder behind silently.
  chmod(path("sub").c_str(), 0700);
  EXPECT_EQ(OSA_Mkdir(path("sub").c_str()), -1);
}

}  // namespace

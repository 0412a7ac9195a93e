/*
 * Takes the numbered classes of configuration files through their whole life: open, write, read,
 * close, status and delete. Each test gets its own folder and a zenc.cfg that places the system
 * and user directories inside it, and the file names under test come from _OSA_GetCfgName. The
 * configuration path is shared by the process, so TearDown resets it to null. The system directory
 * exists from the start but the user directory does not, so a test that needs a user class file
 * must create that directory first.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "osa/osa_cfg.h"
#include "osa/osa_config.h"
#include "osa_fixture.h"

namespace {

// A configuration whose system and user directories lie in the test's folder.
class OsaCfgClass : public OsaFolder {
 protected:
  void SetUp() override {
    OsaFolder::SetUp();
    std::filesystem::create_directory(path("sys"));
    configure("");
  }
  void TearDown() override {
    osaSetConfigPath(nullptr);
    OsaFolder::TearDown();
  }
  // The mode is set with chmod because a umask would strip bits at creation: under 022, a
  // requested 0622 would come out as 0600. Setting the path again after writing makes the layer
  // drop the directories it has stored and read the new file.
  void configure(const std::string& extra, mode_t mode = 0600) {
    writeText(path("zenc.cfg"), "ConfigDirectory:s:1:" + path("sys") + "\nUserDirectoryRoot:s:1:" + path("users") +
                                    "\n" + extra);
    chmod(path("zenc.cfg").c_str(), mode);
    osaSetConfigPath(path("zenc.cfg").c_str());
  }
  std::string className(uint32_t cls) {
    char name[OSA_PATH_ROOM] = {};
    _OSA_GetCfgName(cls, name);
    return name;
  }
  // Built from the real user id and with the closing slash, the form in which the layer names this
  // directory.
  std::string userDir() { return path("users") + "/" + std::to_string(getuid()) + "/"; }
};

TEST_F(OsaCfgClass, OpenCreatesWritesReadsAndCloses) {
  EXPECT_EQ(OSA_cfg_Init(), 0);
  const std::string file = className(2);
  EXPECT_EQ(OSA_FileExist(file.c_str()), -1);
  OSA_CFG_HANDLE* h = nullptr;
  ASSERT_EQ(OSA_cfg_Open(0, 2, 0, &h), 0);
  ASSERT_NE(h, nullptr);
  // The literal pins the tag's value; a comparison with OSA_CFG_HANDLE_TAG would still pass after
  // that constant changed.
  EXPECT_EQ(h->sizeTag, 532u);
  EXPECT_EQ(h->self, h);
  EXPECT_STREQ(h->name, file.c_str());
  EXPECT_EQ(h->nameSize, file.size() + 1);
  uint32_t n = 0;
  EXPECT_EQ(OSA_cfg_Write(h, 0, 4, "keys", &n), 0);
  EXPECT_EQ(n, 4u);
  char buffer[8] = {};
  // Offset 1 and length 3 of "keys" give "eys"; the zeroed buffer supplies the terminator, since
  // the read returns bare bytes.
  EXPECT_EQ(OSA_cfg_Read(h, 1, 3, buffer, &n), 0);
  EXPECT_STREQ(buffer, "eys");
  EXPECT_EQ(OSA_cfg_Close(h), 0);
  EXPECT_EQ(readText(file), "keys");

  // An existing file is opened as it is.
  ASSERT_EQ(OSA_cfg_Open(0, 2, OSA_FILE_READ_ONLY, &h), 0);
  // Asking for 8 bytes of a 4-byte file succeeds, and only n tells how many arrived.
  EXPECT_EQ(OSA_cfg_Read(h, 0, 8, buffer, &n), 0);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(OSA_cfg_Write(h, 0, 1, "x", &n), -1);
  EXPECT_EQ(OSA_cfg_Close(h), 0);
  // Without an out pointer the open is closed again.
  EXPECT_EQ(OSA_cfg_Open(0, 3, 0, nullptr), 0);
  EXPECT_EQ(OSA_FileExist(className(3).c_str()), 0);
  ASSERT_EQ(OSA_cfg_Open(0, 3, 0, &h), 0);  // not left reserved
  EXPECT_EQ(OSA_cfg_Close(h), 0);

  EXPECT_EQ(OSA_cfg_Delete(2), 0);
  EXPECT_EQ(OSA_FileExist(file.c_str()), -1);
  // Deleting a file that is gone gives -1, while a class number without a name gives its own code.
  EXPECT_EQ(OSA_cfg_Delete(2), -1);
  EXPECT_EQ(OSA_cfg_Delete(14), OSA_CFG_NO_NAME);
  EXPECT_EQ(OSA_cfg_Shutdown(), 0);
}

TEST_F(OsaCfgClass, OpenFailuresHandOutNoHandle) {
  // Starts non-null, so the check shows that a failed open clears the caller's pointer itself.
  OSA_CFG_HANDLE* h = reinterpret_cast<OSA_CFG_HANDLE*>(1);
  EXPECT_EQ(OSA_cfg_Open(0, 4, 0, &h), -1);  // the user directory does not exist yet
  EXPECT_EQ(h, nullptr);
  h = reinterpret_cast<OSA_CFG_HANDLE*>(1);
  EXPECT_EQ(OSA_cfg_Open(0, 99, 0, &h), OSA_CFG_NO_NAME);
  EXPECT_EQ(h, nullptr);
}

TEST_F(OsaCfgClass, HandleCheck) {
  ASSERT_EQ(OSA_cfg_Open(0, 2, 0, nullptr), 0);
  OSA_CFG_HANDLE* h = nullptr;
  ASSERT_EQ(OSA_cfg_Open(0, 2, 0, &h), 0);
  OSA_CFG_HANDLE copy = *h;  // same fields, but its self pointer is not itself
  char buffer[4];
  uint32_t n = 0;
  EXPECT_EQ(OSA_cfg_Read(nullptr, 0, 1, buffer, &n), 2);
  EXPECT_EQ(OSA_cfg_Read(&copy, 0, 1, buffer, &n), 3);
  // A close that fails the check does not release the handle. The right tag is therefore put back,
  // and the same handle then passes the check and closes.
  h->sizeTag = 531;
  EXPECT_EQ(OSA_cfg_Read(h, 0, 1, buffer, &n), 4);
  EXPECT_EQ(OSA_cfg_Write(h, 0, 1, buffer, &n), 4);
  EXPECT_EQ(OSA_cfg_Close(h), 4);
  h->sizeTag = OSA_CFG_HANDLE_TAG;
  EXPECT_EQ(CheckCfPtr(h), 0);
  EXPECT_EQ(OSA_cfg_Close(h), 0);
}

TEST_F(OsaCfgClass, StatusAndClassState) {
  // Preset to 9, so the zeros expected for a missing file must have been written by the call.
  uint32_t exists = 9, size = 9, nameSize = 0;
  char name[OSA_PATH_ROOM];
  const std::string file = className(2);
  EXPECT_EQ(OSA_cfg_Status(0, 2, &exists, &size, 0, sizeof name, name, &nameSize), 0);
  EXPECT_EQ(exists, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(name, file);
  EXPECT_EQ(nameSize, file.size() + 1);
  // A short buffer is no error: 6 bytes take 5 characters and a terminator. Since nameSize still
  // reports the full size, a caller detects the cut by comparing it with the room it gave.
  char cut[6];
  EXPECT_EQ(OSA_cfg_Status(0, 2, &exists, &size, 0, sizeof cut, cut, &nameSize), 0);
  EXPECT_EQ(std::string(cut), file.substr(0, 5));
  EXPECT_EQ(nameSize, file.size() + 1);
  EXPECT_EQ(OSA_cfg_Status(0, 20, &exists, &size, 0, sizeof name, name, &nameSize), OSA_CFG_NO_NAME);

  const std::string uid = std::to_string(getuid());
  int32_t state = 7;
  uint32_t word = 7, length = 0;
  EXPECT_EQ(OSA_cfg_Class(0, &state, &word, sizeof name, name, &length), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(name, uid);
  // This length leaves the terminator out, unlike nameSize from OSA_cfg_Status.
  EXPECT_EQ(length, uid.size());
  std::filesystem::create_directories(userDir());
  writeText(className(12), "u");
  EXPECT_EQ(OSA_cfg_Class(0, &state, &word, sizeof name, name, &length), 0);
  EXPECT_EQ(state, 1);
  // The state was 0 with neither file and 1 with only the user class file. Once the system class
  // file exists it is -1, although the user file is still there.
  writeText(file, "twelve bytes");
  EXPECT_EQ(OSA_cfg_Class(0, &state, &word, sizeof name, name, &length), 0);
  EXPECT_EQ(state, -1);
  EXPECT_EQ(OSA_cfg_Status(0, 2, &exists, &size, 0, sizeof name, name, &nameSize), 0);
  EXPECT_EQ(exists, 1u);
  EXPECT_EQ(size, 12u);
}

TEST_F(OsaCfgClass, UserDirectoryMadeDirectlyUnlessTheConfigurationIsRootsAlone) {
  const std::string marker = path("shell-ran");
  // The command would leave a marker; it must not run from a file others can write.
  configure("MkUserDir:s:1:touch " + marker + "\n", 0622);
  // Only the root of the user directories is made here; OSA_cfg_Create has to add the one named
  // after the user id.
  std::filesystem::create_directory(path("users"));
  EXPECT_EQ(OSA_cfg_Create(0), 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
  struct stat st {};
  ASSERT_EQ(stat(userDir().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(OSA_MkUserdir(userDir().c_str()), 0);  // already there

  configure("", 0600);
  EXPECT_EQ(OSA_MkUserdir(nullptr), OSA_CFG_NO_NAME);  // no command stored
  osaSetConfigPath(path("missing.cfg").c_str());
  EXPECT_EQ(OSA_MkUserdir(nullptr), ENOENT);

  // Mode and owner are tried separately. With 0600 but a foreign owner the command must not run;
  // with root as owner and 0644, which others can read but not write, it must, and the marker
  // appears.
  if (geteuid() == 0 && getuid() == 0) {  // only root makes a file of root's, or gives one away
    configure("MkUserDir:s:1:touch " + marker + "\n", 0600);
    ASSERT_EQ(chown(path("zenc.cfg").c_str(), 12345, 12345), 0);
    EXPECT_EQ(OSA_MkUserdir(nullptr), 0);  // another owner's file: made directly
    EXPECT_FALSE(std::filesystem::exists(marker));
    configure("MkUserDir:s:1:touch " + marker + "\n", 0644);
    ASSERT_EQ(chown(path("zenc.cfg").c_str(), 0, 0), 0);
    EXPECT_EQ(OSA_MkUserdir(nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(marker));
  }
}

}  // namespace

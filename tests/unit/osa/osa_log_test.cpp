/*
 * Tests the trace log end to end: a small configuration file switches tracing on and names the
 * log, records are written, and the resulting file is compared with a pattern. The open count, the
 * identity and the configuration path outlive a single test, so the fixture resets them on both
 * sides. Further cases check that unsuitable log files are left untouched while the write call
 * still returns 0.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <string>

#include "osa/osa_config.h"
#include "osa/osa_log.h"
#include "osa_fixture.h"

namespace {

class OsaLog : public OsaFolder {
 protected:
  void SetUp() override {
    // The folder comes first because path() depends on it, and earlier opens are closed before the
    // new configuration is put in place.
    OsaFolder::SetUp();
    closeAll();
    mLog = path("zenc.log");
    useConfig("Trace:b:1:01\nTraceFile:s:1:" + mLog + "\n");
  }
  void TearDown() override {
    closeAll();
    // The configuration path is reset before the folder it points into disappears.
    osaSetConfigPath(nullptr);
    OsaFolder::TearDown();
  }
  static void closeAll() {
    while (OSA_closelog() == 0) {
    }
  }
  void useConfig(const std::string& lines) {
    writeText(path("zenc.cfg"), lines);
    osaSetConfigPath(path("zenc.cfg").c_str());
  }
  std::string mLog;
};

// The 24 characters of the classic UTC time, a blank, then the identity and the text.
const char* kStamp = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} ";

TEST_F(OsaLog, RecordIsTimeIdentityAndFormattedText) {
  const time_t before = time(nullptr);
  ASSERT_EQ(OSA_openlog("ident:", 0, 0), 0);
  EXPECT_EQ(OSA_TraceEnabled, 1u);
  // Covers width, precision and alignment: 42 in %5d gives three blanks and 42, 'z' in %-3c gives
  // two blanks after it, 7 in %05u gives 00007 and 5 in %.3d gives 005. The unknown %q takes no
  // argument and must come out as written.
  EXPECT_EQ(OSA_syslog(0, 0, "[%5d] %s %x %-3c| %05u %.3d %% %q\n", 42, "text", 255, 'z', 7u, 5), 0);
  const std::string log = readText(mLog);
  EXPECT_TRUE(std::regex_match(log, std::regex(std::string(kStamp) +
                                               R"(ident:\[   42\] text ff z  \| 00007 005 % %q\n)")))
      << log;
  // The time is now's, in UTC.
  tm utc{};
  ASSERT_NE(strptime(log.c_str(), "%a %b %d %H:%M:%S %Y", &utc), nullptr);
  // timegm reads the fields as UTC, where mktime would shift them by the local zone. Both sides
  // are whole seconds, so a record from the same second still passes.
  const time_t stamped = timegm(&utc);
  EXPECT_LE(before, stamped);
  EXPECT_LE(stamped, time(nullptr));
  struct stat st {};
  ASSERT_EQ(stat(mLog.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(OsaLog, OpensItselfWithItsOwnIdentity) {
  // No open precedes this write: it opens the log itself, which counts as one open, so one close
  // succeeds and the next fails.
  EXPECT_EQ(OSA_syslog(0, 0, "first\n"), 0);
  EXPECT_EQ(OSA_SyslogInitialized, 1u);
  EXPECT_TRUE(std::regex_match(readText(mLog), std::regex(std::string(kStamp) + "OSA/ZENC:first\n")));
  EXPECT_EQ(OSA_syslog(0, 0, nullptr), 0);
  EXPECT_EQ(OSA_closelog(), 0);
  EXPECT_EQ(OSA_closelog(), -1);
  // No identity set: ":".
  ASSERT_EQ(OSA_openlog(nullptr, 0, 0), 0);
  OSA_TraceEnabled = 1;
  EXPECT_EQ(OSA_syslog(0, 0, "second\n"), 0);
  // Searches rather than matches, since the file still holds the first record.
  EXPECT_TRUE(std::regex_search(readText(mLog), std::regex(std::string(kStamp) + ":second\n$")));
}

TEST_F(OsaLog, NothingWrittenWhileTracingIsOff) {
  struct Case {
    const char* name;
    std::string config;
  } cases[] = {
      {"switch 0", "Trace:b:1:00\nTraceFile:s:1:" + mLog + "\n"},
      {"no switch", "TraceFile:s:1:" + mLog + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Closes first so that the open below starts from the changed configuration.
    closeAll();
    useConfig(c.config);
    ASSERT_EQ(OSA_openlog("x", 0, 0), 0);
    EXPECT_EQ(OSA_syslog(0, 0, "hidden\n"), 0);
    // The file must not even be created, which a check for empty contents would miss.
    EXPECT_FALSE(std::filesystem::exists(mLog));
  }
  EXPECT_EQ(OSA_openlog("x", 1, 0), -1);
  EXPECT_EQ(OSA_openlog("x", 0, 1), -1);
}

TEST_F(OsaLog, OnlyARegularFileOfOursWithOneLinkIsWritten) {
  const std::string target = path("target");
  struct Case {
    const char* name;
    void (*make)(const std::string& log, const std::string& target);
  } cases[] = {
      {"symbolic link", [](const std::string& log, const std::string& target) {
         ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
       }},
      {"second hard link", [](const std::string& log, const std::string& target) {
         ASSERT_EQ(link(target.c_str(), log.c_str()), 0);
       }},
      {"folder", [](const std::string& log, const std::string&) { ASSERT_EQ(mkdir(log.c_str(), 0700), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    closeAll();
    // Clears what the previous case left, be it a link or a folder; remove_all deletes a symbolic
    // link itself and not its target.
    std::filesystem::remove_all(mLog);
    writeText(target, "untouched");
    c.make(mLog, target);
    ASSERT_EQ(OSA_openlog("x", 0, 0), 0);
    // The refusal is silent: the call returns 0, so only the target's contents show whether
    // something was written.
    EXPECT_EQ(OSA_syslog(0, 0, "redirected?\n"), 0);
    EXPECT_EQ(readText(target), "untouched");
  }
}

TEST_F(OsaLog, AnotherUsersFileIsNotWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  writeText(mLog, "theirs");
  ASSERT_EQ(chown(mLog.c_str(), 12345, 12345), 0);
  ASSERT_EQ(OSA_openlog("x", 0, 0), 0);
  EXPECT_EQ(OSA_syslog(0, 0, "mine\n"), 0);
  EXPECT_EQ(readText(mLog), "theirs");
}

TEST_F(OsaLog, CountedOpensAndAlert) {
  ASSERT_EQ(OSA_openlog("a", 0, 0), 0);
  ASSERT_EQ(OSA_openlog("b", 0, 0), 0);
  EXPECT_EQ(OSA_SyslogInitialized, 2u);
  EXPECT_STREQ(OSA_TraceIdent, "b");
  // The count and the identity go separate ways: the second open replaced "a" with "b", and this
  // first close clears the identity although one open remains.
  EXPECT_EQ(OSA_closelog(), 0);
  EXPECT_EQ(OSA_TraceIdent, nullptr);
  EXPECT_EQ(OSA_closelog(), 0);
  EXPECT_EQ(OSA_closelog(), -1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(OSA_WriteAlertMessage(1, 2, 3, "alert"), 0);
  // Pushes out text still buffered in stdout, so that the capture sees it.
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "alert\n");
}

}  // namespace

/*
 * Checks configuration lines of the form name:type:length:value, and the calls that look values up
 * in them. The helpers written and readLine run the line writer and reader alone on a temporary
 * stream, while useConfig makes a whole file the layer's configuration for the integer, resource
 * and directory calls. That path is shared by the process, so TearDown clears it. Through all of
 * these, a string's size counts its terminator, and a line that breaks the form is treated as if
 * it were absent.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "osa/osa_config.h"
#include "osa/osa_core.h"
#include "osa/osa_files.h"
#include "osa_fixture.h"

namespace {

// A configuration file of the given lines, made the layer's for the test.
class OsaConfig : public OsaFolder {
 protected:
  void TearDown() override {
    osaSetConfigPath(nullptr);
    OsaFolder::TearDown();
  }
  // Setting the path also discards the directories stored from the file before, so a test may call
  // this once for each case.
  void useConfig(const std::string& lines) {
    writeText(path("zenc.cfg"), lines);
    osaSetConfigPath(path("zenc.cfg").c_str());
  }
  // Returns all that reached the stream, so an empty result means that a refused write left
  // nothing behind, not even part of a line.
  static std::string written(char type, const void* value, uint32_t length, const char* name = "Key",
                             int32_t* result = nullptr) {
    FILE* f = std::tmpfile();
    const int32_t rc = OSA_unxCfgWrite(f, name, type, value, length);
    if (result != nullptr) *result = rc;
    // C requires repositioning between writing to a stream and reading from it.
    std::rewind(f);
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    return std::string(text, n);
  }
  // Hands back the reader's result and leaves value as the reader left it, so callers can check
  // that a refusal stored nothing.
  static int32_t readLine(const std::string& line, char* value, uint32_t room, char* type = nullptr) {
    FILE* f = std::tmpfile();
    std::fwrite(line.data(), 1, line.size(), f);
    std::rewind(f);
    char name[OSA_CFG_LINE_MAX + 1];
    char t = 0;
    const int32_t rc = OSA_unxCfgRead(f, name, &t, value, room);
    if (type != nullptr) *type = t;
    std::fclose(f);
    return rc;
  }
};

TEST_F(OsaConfig, WriterLinesAndWhatItRefuses) {
  const uint8_t bytes[] = {0x00, 0x01, 0xAB};
  int32_t rc = -1;
  // For a string the length field is printed just as given, here 10, while the result counts the
  // characters written, 9. For bytes the two agree.
  EXPECT_EQ(written('s', "/opt/zenc", 10, "ConfigDirectory", &rc), "ConfigDirectory:s:10:/opt/zenc\n");
  EXPECT_EQ(rc, 9);
  EXPECT_EQ(written('b', bytes, 3, "Trace", &rc), "Trace:b:3:00:01:ab\n");
  EXPECT_EQ(rc, 3);

  const std::string longest(300 - 1 - 8, 'v');  // name 1 + text + 8 = 300: fits
  EXPECT_EQ(written('s', longest.c_str(), 3, "N", &rc), "N:s:3:" + longest + "\n");
  EXPECT_EQ(rc, static_cast<int32_t>(longest.size()));
  const std::string tooLong = longest + "v";
  const std::string text300(300, 'v');
  // Each byte takes three characters with its colon, so "NN:b:98" and 98 bytes come to 7 + 294 =
  // 301, past the 300 a line may have.
  const uint8_t many[98] = {};
  const std::string name33(33, 'n');
  // The text with a line end must be refused because it would otherwise add a second, valid Trace
  // line to the file. The huge length is refused for its ten digits: with them the line of 291 v's
  // grows to 307 characters.
  struct Case {
    const char* name;
    const char* key;
    char type;
    const void* value;
    uint32_t length;
  } refused[] = {
      {"string of 300", "K", 's', text300.c_str(), 300},
      {"one past the line", "N", 's', tooLong.c_str(), 3},
      {"bytes past the line", "NN", 'b', many, 98},
      {"name with a colon", "a:b", 's', "x", 1},
      {"name of 33", name33.c_str(), 's', "x", 1},
      {"empty name", "", 's', "x", 1},
      {"line end in the text", "MkUserDir", 's', "true\nTrace:b:1:01", 1},
      {"length field past the line", "N", 's', longest.c_str(), 4000000000u},
      {"unknown type", "K", 'x', "x", 1},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.type, c.value, c.length, c.key, &rc), "");
    EXPECT_EQ(rc, 0);
  }
}

TEST_F(OsaConfig, ReaderTakesWhatFitsAndRefusesTheRest) {
  char value[16];
  char type = 0;
  // The result for a string counts the terminator, so "hello" gives 6. Bytes have none, and two
  // pairs give 2; their digits may be in either case.
  EXPECT_EQ(readLine("Name:s:5:hello\n", value, sizeof value, &type), 6);
  EXPECT_EQ(type, 's');
  EXPECT_STREQ(value, "hello");
  EXPECT_EQ(readLine("Name:b:2:0a:FF\n", value, sizeof value, &type), 2);
  EXPECT_EQ(type, 'b');
  EXPECT_EQ(static_cast<uint8_t>(value[0]), 0x0A);
  EXPECT_EQ(static_cast<uint8_t>(value[1]), 0xFF);
  // A value of no bytes also gives 0, so the result alone does not tell it from a refused line.
  EXPECT_EQ(readLine("Name:b:0\n", value, sizeof value), 0);
  EXPECT_EQ(readLine("Last:s:1:x", value, sizeof value), 2);  // no final line end
  // Room must include the terminator, so "abcd" needs 5 and fails with 4. For bytes the count must
  // match the pairs exactly, in both directions.
  struct Case {
    const char* name;
    std::string line;
    uint32_t room;
  } refused[] = {
      {"string one past the room", "N:s:4:abcd\n", 4},
      {"byte count past the room", "N:b:3:01:02:03\n", 2},
      {"count above the pairs", "N:b:3:01:02\n", 16},
      {"count below the pairs", "N:b:1:01:02\n", 16},
      {"not hexadecimal", "N:b:1:0g\n", 16},
      {"pair without its colon", "N:b:2:0102\n", 16},
      {"no count", "N:b::01\n", 16},
      {"unknown type", "N:x:1:01\n", 16},
      {"no type", "N\n", 16},
      {"empty name", ":s:1:x\n", 16},
      {"name of 33", std::string(33, 'n') + ":s:1:x\n", 16},
      {"line of 301", "N:s:1:" + std::string(300 - 6, 'x') + "\n", 16},
      {"empty", "", 16},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Some rows hold good pairs before the fault, such as 01:02 with a count of 3. The first byte
    // staying 'Z' shows that the reader stores nothing until it has accepted the line.
    std::memset(value, 'Z', sizeof value);
    EXPECT_EQ(readLine(c.line, value, c.room), 0);
    EXPECT_EQ(value[0], 'Z');  // untouched
  }
}

TEST_F(OsaConfig, LookupFindsTheFirstLineOfTheNameFromTheStart) {
  FILE* f = std::tmpfile();
  // The malformed line lies between the two Key lines, so the search for Missing has to pass over
  // it without stopping.
  std::fputs("Other:s:1:o\nKey:s:5:first\nbroken line\nKey:s:6:second\n", f);
  char type = 0;
  char value[16];
  for (int round = 0; round < 2; ++round) {  // the stream is rewound each time
    SCOPED_TRACE(round);
    EXPECT_EQ(OSA_unxCfgLookup(f, "Key", &type, value, sizeof value), 6);
    EXPECT_STREQ(value, "first");
  }
  EXPECT_EQ(OSA_unxCfgLookup(f, "Missing", &type, value, sizeof value), 0);
  // The search before this one ran to the end of the stream, yet the first line is found again.
  EXPECT_EQ(OSA_unxCfgLookup(f, "Other", &type, value, sizeof value), 2);
  std::fclose(f);
  EXPECT_EQ(OSA_query_registry_value(path("none").c_str(), "Key", 0, value, sizeof value), 0);
}

TEST_F(OsaConfig, IntegersFoldMostSignificantFirst) {
  // Each byte shifts the value so far by eight bits: 12 34 56 78 gives 0x12345678. A string
  // contributes its terminator as well, so "1" is 0x31 followed by 0x00, which makes 0x3100.
  struct Case {
    const char* name;
    const char* line;
    int32_t rc;
    uint32_t value;
  } cases[] = {
      {"one byte", "Trace:b:1:01\n", 0, 1},
      {"two bytes", "Trace:b:2:00:01\n", 0, 1},
      {"four bytes", "Trace:b:4:12:34:56:78\n", 0, 0x12345678},
      {"string folds with its terminator", "Trace:s:1:1\n", 0, 0x3100},
      {"absent", "Other:b:1:01\n", OSA_ERR_CFG_ABSENT, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useConfig(c.line);
    // All bits are set beforehand, so the zeros must come from the call. Both words are cleared
    // even when the name is absent.
    uint32_t out[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t room = sizeof out;
    EXPECT_EQ(getIntegerFromCFG("Trace", out, &room), c.rc);
    EXPECT_EQ(out[0], c.value);
    EXPECT_EQ(out[1], 0u);  // the whole room cleared
    room = sizeof(uint32_t);
    EXPECT_EQ(OSA_GetResource(OSA_RES_TRACE, out, &room), c.rc);
    EXPECT_EQ(out[0], c.value);
    // For an integer resource the room comes back as 0, whereas a string resource reports the size
    // it stored.
    EXPECT_EQ(room, 0u);
  }
  uint16_t small = 0;
  uint32_t room = sizeof small;
  EXPECT_EQ(getIntegerFromCFG("Trace", &small, &room), OSA_ERR_FAILURE);  // no room for the word
}

TEST_F(OsaConfig, ResourcesByNumber) {
  useConfig("DAC:s:3:dac\nSharedLibrary:s:9:libx.so\nDAC2:s:4:dac2\nMkUserDir:s:5:mkdir\n"
            "TraceFile:s:9:/tmp/t\nZENCSDI Sync Period:b:2:01:00\n");
  struct Case {
    uint32_t resource;
    const char* text;
  } strings[] = {{OSA_RES_DAC, "dac"},
                 {OSA_RES_SHARED_LIBRARY, "libx.so"},
                 {OSA_RES_DAC2, "dac2"},
                 {OSA_RES_MK_USER_DIR, "mkdir"},
                 {OSA_RES_TRACE_FILE, "/tmp/t"}};
  for (const auto& c : strings) {
    SCOPED_TRACE(c.resource);
    char value[32] = {};
    // The room goes in as the capacity and comes out as the bytes stored, terminator included: 4
    // for "dac".
    uint32_t room = sizeof value;
    EXPECT_EQ(OSA_GetResource(c.resource, value, &room), 0);
    EXPECT_STREQ(value, c.text);
    EXPECT_EQ(room, std::strlen(c.text) + 1);
  }
  uint32_t word = 0, room = sizeof word;
  EXPECT_EQ(OSA_GetResource(OSA_RES_SYNC_PERIOD, &word, &room), 0);
  EXPECT_EQ(word, 0x100u);
  char value[4];
  room = sizeof value;
  // A value too long for the room gives the same code as a missing name, so a caller cannot tell
  // the two apart by it.
  EXPECT_EQ(OSA_GetResource(OSA_RES_DAC2, value, &room), OSA_ERR_CFG_ABSENT);  // "dac2" needs 5
  room = 4;
  EXPECT_EQ(OSA_GetResource(OSA_RES_SHARED_LIBRARY, value, &room), OSA_ERR_CFG_ABSENT);
  EXPECT_EQ(room, 0u);
  for (uint32_t unknown : {4097u, 4095u, 4104u}) {
    room = sizeof value;
    EXPECT_EQ(OSA_GetResource(unknown, value, &room), OSA_ERR_CFG_RESOURCE);
    EXPECT_EQ(room, 0u);
  }
  osaSetConfigPath(path("missing.cfg").c_str());
  room = sizeof value;
  EXPECT_EQ(OSA_GetResource(OSA_RES_DAC, value, &room), OSA_ERR_CFG_ABSENT);
}

TEST_F(OsaConfig, DirectoriesAndClassNames) {
  const std::string uid = std::to_string(getuid());
  // The user name here is the real user id in decimal, not a login name.
  EXPECT_STREQ(_OSA_GetUserName(), uid.c_str());
  // The user directory is the root, a slash, the user id and a slash. Nothing merges slashes, so a
  // root of "/" gives two at the front. A missing or empty root falls back to the system
  // directory, but without a usable system directory the call fails even when a user root is
  // given; one of 200 characters is already too long.
  struct Case {
    const char* name;
    std::string lines;
    int32_t rc;
    std::string system, user;
  } cases[] = {
      {"both", "ConfigDirectory:s:1:/sys/z\nUserDirectoryRoot:s:1:/home/z\n", 0, "/sys/z", "/home/z/" + uid + "/"},
      {"no user root", "ConfigDirectory:s:1:/sys/z\n", 0, "/sys/z", "/sys/z/" + uid + "/"},
      {"empty user root", "ConfigDirectory:s:1:/s\nUserDirectoryRoot:s:0:\n", 0, "/s", "/s/" + uid + "/"},
      {"user root of one character", "ConfigDirectory:s:1:/s\nUserDirectoryRoot:s:1:/\n", 0, "/s", "//" + uid + "/"},
      {"no system directory", "UserDirectoryRoot:s:1:/home/z\n", OSA_ERR_CFG_DIRECTORY, "", ""},
      {"system directory of 200", "ConfigDirectory:s:1:/" + std::string(199, 'd') + "\n", OSA_ERR_CFG_DIRECTORY, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useConfig(c.lines);
    EXPECT_EQ(_GetZENCDirectories(), c.rc);
    char name[OSA_PATH_ROOM];
    if (c.rc != 0) {
      // After a failure no class has a name, not even those that need only the user directory.
      for (uint32_t cls = 0; cls < OSA_CFG_CLASS_COUNT; ++cls) EXPECT_EQ(_OSA_GetCfgName(cls, name), 0u);
      continue;
    }
    EXPECT_EQ(_OSA_GetCfgName(0, name), c.system.size() + 1);
    EXPECT_EQ(name, c.system);
    // A null buffer asks for the size alone, so a caller can measure before it copies.
    EXPECT_EQ(_OSA_GetCfgName(1, nullptr), c.user.size() + 1);
    EXPECT_EQ(_OSA_GetCfgName(1, name), c.user.size() + 1);
    EXPECT_EQ(name, c.user);
    // Four classes live in the user directory and the others in the system one. The system
    // directory is stored without a closing slash, so the prefix adds it. What follows the prefix
    // must be one plain file name: not empty, and with no further slash.
    for (uint32_t cls = 2; cls < OSA_CFG_CLASS_COUNT; ++cls) {
      SCOPED_TRACE(cls);
      const bool userClass = cls == 4 || cls == 6 || cls == 12 || cls == 13;
      ASSERT_GT(_OSA_GetCfgName(cls, name), 0u);
      const std::string text = name;
      const std::string prefix = userClass ? c.user : c.system + "/";
      EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
      EXPECT_GT(text.size(), prefix.size());
      EXPECT_EQ(text.find('/', prefix.size()), std::string::npos) << text;
    }
    EXPECT_EQ(_OSA_GetCfgName(14, name), 0u);
    // Filled once: a changed file is not read again.
    writeText(path("zenc.cfg"), "ConfigDirectory:s:1:/elsewhere\n");
    // "/elsewhere" would give 11; the first case must still give 7, for "/sys/z" and its
    // terminator.
    EXPECT_EQ(_OSA_GetCfgName(0, name), c.system.size() + 1);
  }
}

}  // namespace

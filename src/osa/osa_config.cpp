/*
 * Reads and writes one-line settings in a text file and derives from them the directories and file
 * names of the configuration classes. A lookup scans the stream from its start, then reads the
 * matching line a second time into the caller's buffer; setting values are not cached. The derived
 * names are: the first _GetZENCDirectories call fills the shared FirstUse, and _OSA_GetCfgName
 * copies from it. osaSetConfigPath replaces that whole object, and the next request fills it anew.
 */
#include "osa/osa_config.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "osa/osa_core.h"
#include "osa/osa_files.h"
#include "osa/osa_log.h"

namespace {

constexpr const char* kDefaultConfigPath = "/etc/zenc.cfg";
constexpr uint32_t kDirectoryRoom = 200;  // with the terminator

// Files of the key manager, classes 2 to 13; the user's classes follow the user directory
// directly, the others the system directory and a "/".
constexpr const char* kClassFiles[OSA_CFG_CLASS_COUNT] = {
    nullptr,         nullptr,        "km_system.db",  "km_policy.db", "km_user.db",   "km_roots.db",
    "km_ukeys.db",   "km_algs.db",   "km_sdi.db",     "km_audit.db",  "km_backup.db", "km_tokens.db",
    "km_uinit.db",   "km_ucfg.db"};
// Indexed like kClassFiles: classes 4, 6, 12 and 13 lie under the user directory. Entry 1 is that
// directory itself, and the loop that reads this table starts at 2.
constexpr bool kUserClass[OSA_CFG_CLASS_COUNT] = {false, true,  false, false, true,  false, true,
                                                  false, false, false, false, false, true,  true};

// What the configuration file gives, filled on first use.
struct FirstUse {
  std::string path = kDefaultConfigPath;
  // A once_flag cannot be reset, which is why a new path needs a new FirstUse.
  std::once_flag once;
  // Kept so that later calls report the same failure without reading the file again.
  int32_t rc = 0;
  std::string names[OSA_CFG_CLASS_COUNT];
};

// Returns the owning pointer by reference so that osaSetConfigPath can exchange the object behind
// it.
std::unique_ptr<FirstUse>& firstUse() {
  static std::unique_ptr<FirstUse> state = std::make_unique<FirstUse>();
  return state;
}

bool hexDigit(char c, uint8_t* v) {
  if (c >= '0' && c <= '9') *v = static_cast<uint8_t>(c - '0');
  else if (c >= 'a' && c <= 'f') *v = static_cast<uint8_t>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') *v = static_cast<uint8_t>(c - 'A' + 10);
  else return false;
  return true;
}

// Digits up to the next ":" or the end; false for anything else.
bool number(std::string_view& rest, uint32_t* out) {
  uint64_t v = 0;
  size_t i = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    v = v * 10 + static_cast<uint64_t>(rest[i] - '0');
    // Checked after each digit, so v stays far below the 64-bit limit: 4294967295 is accepted,
    // 4294967296 is refused at its last digit.
    if (v > 0xFFFFFFFFu) return false;
  }
  if (i == 0) return false;
  rest.remove_prefix(i);
  *out = static_cast<uint32_t>(v);
  return true;
}

// ":hh" per byte, nothing after the last.
int32_t readBytes(std::string_view rest, uint32_t count, void* value, uint32_t room) {
  // Each byte takes three characters, so two bytes need exactly six, as in ":0a:ff". The 64-bit
  // product cannot wrap for a huge count, and since a line has at most 299 characters, count stays
  // within the local array below.
  if (count > room || rest.size() != 3ull * count) return 0;
  auto* out = static_cast<uint8_t*>(value);
  // Decoding goes here first, so a bad pair late in the list leaves the caller's value untouched.
  uint8_t bytes[OSA_CFG_LINE_MAX / 3];
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t high = 0, low = 0;
    if (rest[3 * i] != ':' || !hexDigit(rest[3 * i + 1], &high) || !hexDigit(rest[3 * i + 2], &low)) return 0;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  if (count > 0) std::memcpy(out, bytes, count);
  return static_cast<int32_t>(count);
}

// The fields of one line (without its line end).
int32_t parseLine(std::string_view line, char* name, char* type, void* value, uint32_t room) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > OSA_CFG_NAME_MAX) return 0;
  // The name is written before the rest is checked. A line with the right name but a bad value
  // therefore still matches in OSA_unxCfgLookup, which stops there with 0.
  std::memcpy(name, line.data(), colon);
  name[colon] = '\0';
  std::string_view rest = line.substr(colon + 1);
  if (rest.size() < 2 || rest[1] != ':' || (rest[0] != 's' && rest[0] != 'b')) return 0;
  *type = rest[0];
  const bool isString = rest[0] == 's';
  rest.remove_prefix(2);
  uint32_t length = 0;
  if (!number(rest, &length)) return 0;
  if (!isString) return readBytes(rest, length, value, room);
  if (rest.empty() || rest[0] != ':') return 0;
  rest.remove_prefix(1);
  // The text runs to the end of the line and may contain ":"; the length field is not compared
  // with it. A zero byte is refused because the string would end before the size returned.
  if (rest.size() + 1 > room || rest.find('\0') != std::string_view::npos) return 0;
  std::memcpy(value, rest.data(), rest.size());
  static_cast<char*>(value)[rest.size()] = '\0';
  // An empty text gives 1, which keeps it apart from the 0 of an unreadable line.
  return static_cast<int32_t>(rest.size() + 1);
}

// One line of the stream: false at its end. A line longer than the limit is consumed and
// read as no line of the file's form (result 0).
bool nextLine(FILE* stream, char* name, char* type, void* value, uint32_t room, int32_t* result) {
  char line[OSA_CFG_LINE_MAX + 1];
  size_t n = 0;
  bool tooLong = false;
  int c = 0;
  while ((c = std::fgetc(stream)) != EOF && c != '\n') {
    // Up to 299 characters are kept. Reading goes on past that without storing, so the next call
    // starts at the next line.
    if (n + 1 < OSA_CFG_LINE_MAX) line[n++] = static_cast<char>(c);  // the line end takes one
    else tooLong = true;
  }
  // A last line without a line end still counts; only an end with nothing before it stops the
  // scan.
  if (c == EOF && n == 0 && !tooLong) return false;
  *result = tooLong ? 0 : parseLine(std::string_view(line, n), name, type, value, room);
  return true;
}

// A ":" in the name would shift the fields and a line end would split the line, so neither could
// be read back.
bool nameWritable(const char* name) {
  const size_t n = name == nullptr ? 0 : std::strlen(name);
  return n > 0 && n <= OSA_CFG_NAME_MAX && std::strpbrk(name, ":\n\r") == nullptr;
}

// A string setting of the configuration file; its size with the terminator, 0 when absent.
uint32_t readSetting(const char* key, char* out, uint32_t room) {
  const int32_t n = OSA_query_registry_value(osaConfigPath(), key, 0, out, room);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

void fillDirectories(FirstUse& state) {
  char system[OSA_PATH_ROOM] = {}, user[OSA_PATH_ROOM] = {};
  const uint32_t systemSize = readSetting("ConfigDirectory", system, sizeof system);
  // The size includes the terminator, so the longest directory accepted has 199 characters. On
  // failure the names stay empty, and rc keeps _OSA_GetCfgName from handing them out.
  if (systemSize < 1 || systemSize > kDirectoryRoom) {
    state.rc = OSA_ERR_CFG_DIRECTORY;
    return;
  }
  const uint32_t userSize = readSetting("UserDirectoryRoot", user, sizeof user);
  // A missing, empty or overlong user root falls back to the system directory. With "/var/zenc"
  // there and user id 1000, class 1 becomes "/var/zenc/1000/", class 4 "/var/zenc/1000/km_user.db"
  // and class 5 "/var/zenc/km_roots.db".
  if (userSize < 2 || userSize > kDirectoryRoom) std::memcpy(user, system, systemSize);
  state.names[0] = system;
  state.names[1] = std::string(user) + "/" + _OSA_GetUserName() + "/";
  for (uint32_t cls = 2; cls < OSA_CFG_CLASS_COUNT; ++cls) {
    state.names[cls] = kUserClass[cls] ? state.names[1] + kClassFiles[cls] : state.names[0] + "/" + kClassFiles[cls];
  }
  state.rc = 0;
}

}  // namespace

int32_t OSA_unxCfgRead(FILE* stream, char* name, char* type, void* value, uint32_t room) {
  int32_t result = 0;
  return nextLine(stream, name, type, value, room, &result) ? result : 0;
}

int32_t OSA_unxCfgWrite(FILE* stream, const char* name, char type, const void* value, uint32_t length) {
  if (stream == nullptr || !nameWritable(name) || value == nullptr) return 0;
  const size_t nameLength = std::strlen(name);
  char count[16];
  std::snprintf(count, sizeof count, "%u", length);  // std::to_string would pin the library in memory
  std::string line = std::string(name) + ":" + type + ":" + count;
  int32_t result = 0;
  if (type == 's') {
    const char* text = static_cast<const char*>(value);
    const size_t textLength = std::strlen(text);
    // A line end inside the text would make a line of its own.
    if (nameLength + textLength + 8 >= OSA_CFG_LINE_MAX + 1 || std::strpbrk(text, "\n\r") != nullptr) return 0;
    line += ":";
    line += text;
    result = static_cast<int32_t>(textLength);
  } else if (type == 'b') {
    if (nameLength + 3ull * length + 8 >= OSA_CFG_LINE_MAX + 1) return 0;
    static const char kHex[] = "0123456789abcdef";
    const auto* bytes = static_cast<const uint8_t*>(value);
    for (uint32_t i = 0; i < length; ++i) {
      line += ':';
      line += kHex[bytes[i] >> 4];
      line += kHex[bytes[i] & 0xF];
    }
    result = static_cast<int32_t>(length);
  } else {
    return 0;
  }
  // Besides name and text, a string line needs three colons, the type, the line end and the digits
  // of the length. Three digits make that 8, as checked above; a length of 1000 makes it 9, so the
  // finished line is measured again.
  if (line.size() + 1 > OSA_CFG_LINE_MAX) return 0;  // a long length field
  line += '\n';
  // After a short write the result is 0, though part of the line may already be in the stream.
  return std::fwrite(line.data(), 1, line.size(), stream) == line.size() ? result : 0;
}

int32_t OSA_unxCfgLookup(FILE* stream, const char* name, char* type, void* value, uint32_t room) {
  if (stream == nullptr || name == nullptr) return 0;
  // The caller's position in the stream is lost; after a match it stands behind the matching line.
  std::rewind(stream);
  std::clearerr(stream);
  char lineName[OSA_CFG_LINE_MAX + 1];
  int32_t result = 0;
  // Values of other names land in a scratch buffer: only the asked one reaches the caller.
  char scratch[OSA_CFG_LINE_MAX + 1];
  char lineType = 0;
  for (;;) {
    const long start = std::ftell(stream);
    // A line without a proper name leaves lineName alone, and strcmp needs a terminated string
    // even then.
    lineName[0] = '\0';
    if (!nextLine(stream, lineName, &lineType, scratch, sizeof scratch, &result)) return 0;
    if (std::strcmp(lineName, name) != 0) continue;
    // The second read applies the caller's room, so a value too large for it gives 0 although the
    // name was found.
    if (std::fseek(stream, start, SEEK_SET) != 0) return 0;
    return OSA_unxCfgRead(stream, lineName, type, value, room);
  }
}

int32_t OSA_query_registry_value(const char* fileName, const char* key, uint32_t, void* value, uint32_t room) {
  FILE* stream = fileName == nullptr ? nullptr : std::fopen(fileName, "re");
  if (stream == nullptr) return 0;
  char type = 0;
  const int32_t result = OSA_unxCfgLookup(stream, key, &type, value, room);
  std::fclose(stream);
  return result;
}

int32_t getIntegerFromCFG(const char* key, void* value, uint32_t* room) {
  if (value == nullptr || room == nullptr || *room < sizeof(uint32_t)) return OSA_ERR_FAILURE;
  std::memset(value, 0, *room);
  uint8_t bytes[OSA_CFG_LINE_MAX] = {};
  // A setting with more bytes than the caller's room is not shortened but reported as absent.
  const uint32_t capacity = *room < sizeof bytes ? *room : static_cast<uint32_t>(sizeof bytes);
  const int32_t n = OSA_query_registry_value(osaConfigPath(), key, 0, bytes, capacity);
  if (n <= 0) return OSA_ERR_CFG_ABSENT;
  uint32_t folded = 0;
  // The bytes 01 02 give 0x0102, which is 258. Beyond four bytes the earlier ones are shifted out
  // and the last four remain.
  for (int32_t i = 0; i < n; ++i) folded = folded << 8 | bytes[i];
  std::memcpy(value, &folded, sizeof folded);
  return 0;
}

int32_t OSA_GetResource(uint32_t resource, void* value, uint32_t* room) {
  const char* key = nullptr;
  switch (resource) {
    case OSA_RES_DAC: key = "DAC"; break;
    case OSA_RES_SHARED_LIBRARY: key = "SharedLibrary"; break;
    case OSA_RES_DAC2: key = "DAC2"; break;
    case OSA_RES_MK_USER_DIR: key = "MkUserDir"; break;
    case OSA_RES_TRACE_FILE: key = "TraceFile"; break;
    case OSA_RES_SYNC_PERIOD:
    case OSA_RES_TRACE: {
      const int32_t rc = getIntegerFromCFG(resource == OSA_RES_TRACE ? "Trace" : "ZENCSDI Sync Period", value, room);
      *room = 0;
      return rc;
    }
    default:
      *room = 0;
      return OSA_ERR_CFG_RESOURCE;
  }
  // *room is the capacity going in and the size coming out. A value too large for it looks the
  // same as a missing key.
  const int32_t n = OSA_query_registry_value(osaConfigPath(), key, 0, value, *room);
  *room = n > 0 ? static_cast<uint32_t>(n) : 0;
  return n > 0 ? 0 : OSA_ERR_CFG_ABSENT;
}

int32_t _GetZENCDirectories() {
  FirstUse& state = *firstUse();
  // Threads that arrive during the first fill wait for it. Afterwards nothing writes to the
  // object, so rc and the names are read without a lock.
  std::call_once(state.once, [&state] { fillDirectories(state); });
  return state.rc;
}

const char* _OSA_GetUserName() {
  static char userName[16];
  static std::once_flag once;
  // A 32-bit id has at most ten digits, so 16 characters suffice. The text is fixed at the first
  // call.
  std::call_once(once, [] { std::snprintf(userName, sizeof userName, "%u", static_cast<unsigned>(getuid())); });
  OSA_syslog(0, 0, "_OSA_GetUserName:%s\n", userName);
  return userName;
}

uint32_t _OSA_GetCfgName(uint32_t cls, char* name) {
  // On a 0 result name is not written, so callers must test the size before using their buffer.
  if (cls >= OSA_CFG_CLASS_COUNT || _GetZENCDirectories() != 0) return 0;
  const std::string& text = firstUse()->names[cls];
  if (text.size() + 1 > OSA_PATH_ROOM) return 0;  // refused, never cut
  if (name != nullptr) std::memcpy(name, text.c_str(), text.size() + 1);
  return static_cast<uint32_t>(text.size() + 1);
}

const char* osaConfigPath() { return firstUse()->path.c_str(); }

void osaSetConfigPath(const char* path) {
  auto fresh = std::make_unique<FirstUse>();
  fresh->path = path == nullptr ? kDefaultConfigPath : path;
  // The old object is destroyed here, and pointers obtained earlier from osaConfigPath die with
  // it.
  firstUse() = std::move(fresh);
}

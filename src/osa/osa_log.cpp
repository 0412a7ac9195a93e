#include "osa/osa_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "osa/no_memory.h"
#include "osa/osa_config.h"

const char* OSA_TraceIdent = nullptr;
uint32_t OSA_TraceEnabled = 0;
uint32_t OSA_SyslogInitialized = 0;
char OSA_TraceFileName[OSA_TRACE_FILE_ROOM] = "/tmp/zenc.log";
OSA_MUTEX OSA_LogMutex;

namespace {

constexpr const char* kDefaultTraceFile = "/tmp/zenc.log";
std::string identityText;  // OSA_TraceIdent points into it

void readSettings() {
  uint32_t trace[1] = {0};
  uint32_t room = sizeof trace;
  // Tracing stays off when the setting cannot be read or is 0; any other value is stored as 1.
  OSA_TraceEnabled = OSA_GetResource(OSA_RES_TRACE, trace, &room) == 0 && trace[0] != 0 ? 1 : 0;
  char name[OSA_TRACE_FILE_ROOM];
  room = sizeof name;
  // A name that does not fit is not read; the default is used, never a cut name.
  if (OSA_GetResource(OSA_RES_TRACE_FILE, name, &room) == 0 && room > 1) {
    std::memcpy(OSA_TraceFileName, name, room);
  } else {
    std::memcpy(OSA_TraceFileName, kDefaultTraceFile, std::strlen(kDefaultTraceFile) + 1);
  }
}

// One conversion at format[0] == '%': its text up to the letter, or 0 when it is none of
// the letters taken.
size_t conversionLength(const char* format) {
  // Takes flags, then width, then precision, then the letter: "%-08.3x" gives 7. "%ld" and "%*d"
  // give 0, since neither a length modifier nor a star is accepted.
  size_t i = 1;
  while (format[i] != '\0' && std::strchr("-+ #0", format[i]) != nullptr) ++i;
  while (format[i] >= '0' && format[i] <= '9') ++i;
  if (format[i] == '.') {
    ++i;
    while (format[i] >= '0' && format[i] <= '9') ++i;
  }
  return format[i] != '\0' && std::strchr("cdiopsuxX", format[i]) != nullptr ? i + 1 : 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The argument list comes by reference so that each conversion goes on where the one before
// stopped. The spec holds exactly one conversion, and the type fetched must match its letter, or
// later arguments would be read wrongly.
void appendConversion(std::string& out, const std::string& spec, va_list& args) {
  char text[512];
  int n = 0;
  switch (spec.back()) {
    case 's': {
      const char* s = va_arg(args, const char*);
      n = std::snprintf(text, sizeof text, spec.c_str(), s == nullptr ? "(null)" : s);
      break;
    }
    case 'p': n = std::snprintf(text, sizeof text, spec.c_str(), va_arg(args, void*)); break;
    case 'd':
    case 'i':
    // A char argument is promoted to int when passed through the ellipsis, so c is fetched like d
    // and i.
    case 'c': n = std::snprintf(text, sizeof text, spec.c_str(), va_arg(args, int)); break;
    default: n = std::snprintf(text, sizeof text, spec.c_str(), va_arg(args, unsigned)); break;
  }
  // snprintf returns the length the whole text would have had, so the append is held to the 511
  // characters that are really in the buffer; a negative result adds nothing.
  if (n > 0) out.append(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}
#pragma GCC diagnostic pop

std::string formatRecord(const char* format, va_list& args) {
  const time_t now = static_cast<time_t>(static_cast<uint32_t>(OSA_GetTODULong(0)));
  tm utc{};
  char stamp[32] = {};
  gmtime_r(&now, &utc);
  asctime_r(&utc, stamp);  // 24 characters and a line end
  std::string out(stamp, 24);
  out += ' ';
  out += OSA_TraceIdent != nullptr ? OSA_TraceIdent : ":";
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      out += *p++;
    } else if (p[1] == '%') {
      out += '%';
      p += 2;
    } else if (const size_t n = conversionLength(p); n > 0) {
      appendConversion(out, std::string(p, n), args);
      p += n;
    } else {
      // A percent sign that starts no accepted conversion is copied alone and takes no argument;
      // the characters after it then follow as plain text, so "%ld" appears unchanged.
      out += *p++;
    }
  }
  return out;
}

// Appends to the log file only when it is a regular file of ours with one name.
void appendToFile(const std::string& record) {
  const int fd = open(OSA_TraceFileName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  // The checks use the open descriptor and not the name, so the file examined is the very file
  // written, even if the name is changed meanwhile.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1) {
    size_t done = 0;
    while (done < record.size()) {
      const ssize_t n = write(fd, record.data() + done, record.size() - done);
      // A failed write drops the rest of the record; OSA_syslog does not learn of it and returns
      // the result of the mutex call.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  close(fd);
}

}  // namespace

int32_t OSA_openlog(const char* identity, uint32_t mustBeZero1, uint32_t mustBeZero2) {
  if (mustBeZero1 != 0 || mustBeZero2 != 0) return -1;
  // The text is copied so the caller may release its string, and the pointer is taken only after
  // the assignment, which can move the storage.
  identityText = identity == nullptr ? "" : identity;
  OSA_TraceIdent = identity == nullptr ? nullptr : identityText.c_str();
  OSA_TraceEnabled = 0;
  int32_t rc = 0;
  if (OSA_SyslogInitialized == 0) {
    readSettings();
    rc = OSA_mutex_init(&OSA_LogMutex);
  }
  ++OSA_SyslogInitialized;
  return rc;
}

int32_t OSA_syslog(uint32_t, uint32_t, const char* format, ...) {
  if (format == nullptr) return 0;
  if (OSA_SyslogInitialized == 0) {
    const int32_t rc = OSA_openlog("OSA/ZENC:", 0, 0);
    if (rc != 0) return rc;
  }
  if (OSA_TraceEnabled == 0) return 0;
  std::string record;
  va_list args;
  va_start(args, format);
  const int32_t formatted = vriq::noMemoryAs(OSA_ERR_FAILURE, [&] {
    record = formatRecord(format, args);
    return 0;
  });
  va_end(args);
  if (formatted != 0) return formatted;
  const int32_t rc = OSA_mutex_lock(&OSA_LogMutex);
  if (rc != 0) return rc;
  appendToFile(record);
  return OSA_mutex_unlock(&OSA_LogMutex);
}

int32_t OSA_closelog() {
  if (OSA_SyslogInitialized == 0) return -1;
  OSA_TraceEnabled = 0;
  // The pointer is dropped before the text it points into is cleared.
  OSA_TraceIdent = nullptr;
  identityText.clear();
  if (--OSA_SyslogInitialized == 0) OSA_mutex_destroy(&OSA_LogMutex);
  return 0;
}

int32_t OSA_WriteAlertMessage(uint32_t, uint32_t, uint32_t, const char* text) {
  std::printf("%s\n", text == nullptr ? "" : text);
  return 0;
}

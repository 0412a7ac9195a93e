/*
 * Forwards printf-style messages to the host's extended trace. The four public functions differ in
 * where the flags come from and in whether %s means 8-bit or 16-bit text; they turn their
 * arguments into a va_list and share trace(), which cleans a copy of the format before ZQSVTraceEx
 * gets it.
 */
#include "core/trace/trace.h"

#include <cstdarg>
#include <cstddef>

#include "core/binding/zqs_host.h"

namespace {

constexpr size_t kFormatMax = 514;

// The copy lives on the stack, so the caller's format is never changed. The zeroed array has one
// byte more than kFormatMax, which keeps it terminated even after a cut.
struct CleanFormat {
  char text[kFormatMax + 1] = {};

  CleanFormat(const char* format, bool unicode) {
    for (size_t i = 0; i < kFormatMax && format[i] != 0; ++i) text[i] = format[i];
    for (size_t i = 0; text[i] != 0; ++i) {
      // With unicode set, "%s:%d\n" becomes "%U:%d ".
      if (text[i] == '\n') text[i] = ' ';
      // The host reads %U as a 16-bit string.
      if (unicode && text[i] == 's' && i > 0 && text[i - 1] == '%') text[i] = 'U';
    }
  }
};

int32_t trace(uint32_t category, uint32_t flags, const char* format, bool unicode, va_list args) {
  CleanFormat clean(format, unicode);
  return ZQSVTraceEx(category, flags, clean.text, args);
}

}  // namespace

int32_t TraceConvert(uint32_t category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t rc = trace(category, VRIQ_TRACE_EX_FLAGS, format, false, args);
  va_end(args);
  return rc;
}

int32_t UnicodeTraceConvert(uint32_t category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t rc = trace(category, VRIQ_TRACE_EX_FLAGS, format, true, args);
  va_end(args);
  return rc;
}

int32_t TraceConvertEx(uint32_t category, uint32_t flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t rc = trace(category, flags, format, false, args);
  va_end(args);
  return rc;
}

int32_t UnicodeTraceConvertEx(uint32_t category, uint32_t flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t rc = trace(category, flags, format, true, args);
  va_end(args);
  return rc;
}

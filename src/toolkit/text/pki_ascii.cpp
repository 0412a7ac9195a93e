/*
 * Converts 16-bit strings to a printable bracketed form and back, and traces them in that form.
 * UnicodeToPKIASCIIStringSize and UnicodeToPKIASCII share printable and kCodeLength, so a buffer
 * sized by the first fits the output of the second. PKIASCIIprintf relies on this and hands the
 * text to traceWith, which rebuilds the format through safeFormat before tracing. In the other
 * direction PKIASCIIToUnicode only works out a room and leaves the parsing to
 * PKIASCIIToUnicodeLen.
 */
#include "toolkit/text/pki_ascii.h"

#include <cstdlib>
#include <cstring>

#include "core/trace/trace.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kCodeLength = 6;  // "[XXXX]"
constexpr uint32_t kMaxDigits = 4;
constexpr size_t kFormatMax = 514;  // what the trace keeps of a format

bool printable(char16_t u) { return u >= 0x20 && u <= 0x7E; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The leading hexadecimal digits of the collected bytes, as a unit.
char16_t codeValue(const char* digits, uint32_t n) {
  // At most kMaxDigits characters arrive, so the value fits 16 bits; "4G" stops at the G and gives
  // 4.
  uint32_t v = 0;
  for (uint32_t i = 0; i < n && hexValue(digits[i]) >= 0; ++i) v = (v << 4) | hexValue(digits[i]);
  return static_cast<char16_t>(v);
}

// The caller's format with every conversion but the first %s made literal.
void safeFormat(const char* format, char* out) {
  // "%d of %s, %s" becomes "%%d of %s, %%s": a lone percent is doubled and the letter after it is
  // copied as text. Room is checked for a whole pair, so a cut never splits one. The output must
  // hold kFormatMax + 1 bytes.
  size_t o = 0;
  bool argumentUsed = false;
  for (size_t i = 0; format[i] != 0;) {
    const bool percent = format[i] == '%';
    const bool keepPair = percent && format[i + 1] == '%';
    const bool argument = percent && format[i + 1] == 's' && !argumentUsed;
    const size_t need = keepPair || argument || percent ? 2 : 1;
    if (o + need > kFormatMax) break;
    if (keepPair || argument) {
      out[o++] = '%';
      out[o++] = format[i + 1];
      argumentUsed = argumentUsed || argument;
      i += 2;
    } else if (percent) {
      out[o++] = '%';
      out[o++] = '%';
      ++i;
    } else {
      out[o++] = format[i++];
    }
  }
  out[o] = 0;  // without a %s the text is simply not traced
}

int32_t traceWith(const char* format, const char* text) {
  char safe[kFormatMax + 1];
  safeFormat(format, safe);
  TraceConvert(VRIQ_TRACE_CATEGORY, safe, text);
  // The 2 is the length of the %s itself: "name=%s" with "abc" gives 7 + 3 - 2 = 8.
  return static_cast<int32_t>(std::strlen(format) + std::strlen(text)) - 2;
}

}  // namespace

int32_t UnicodeToPKIASCII(const char16_t* in, char* out, uint32_t size) {
  if (in == nullptr || out == nullptr || size == 0) return VRIQ_ERR_FAILURE;
  uint32_t o = 0;
  for (const char16_t* u = in; *u != 0; ++u) {
    if (size == 0) return VRIQ_ERR_FAILURE;
    if (printable(*u)) {
      out[o++] = static_cast<char>(*u);
      size -= 1;
    } else {
      // The extra byte is kept for the terminator: U+00E9 becomes "[00E9]" and needs 7 free bytes.
      if (size < kCodeLength + 1) return VRIQ_ERR_FAILURE;
      static const char kHex[] = "0123456789ABCDEF";
      out[o++] = '[';
      for (int shift = 12; shift >= 0; shift -= 4) out[o++] = kHex[(*u >> shift) & 0xF];
      out[o++] = ']';
      size -= kCodeLength;
    }
  }
  if (size == 0) return VRIQ_ERR_FAILURE;  // no room for the terminator
  out[o] = 0;
  return 0;
}

uint32_t UnicodeToPKIASCIIStringSize(const char16_t* in) {
  if (in == nullptr) return 1;
  // Summed in 64 bits so that a huge string reaches the clamp below instead of wrapping to a small
  // size.
  uint64_t n = 1;
  for (const char16_t* u = in; *u != 0; ++u) n += printable(*u) ? 1 : kCodeLength;
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

int32_t PKIASCIIToUnicodeLen(const char* in, char16_t* out, uint32_t room) {
  if (in == nullptr || out == nullptr) return 0;
  // A code collects up to four characters, hexadecimal or not. A fifth ends it at once and skip
  // drops the rest up to the bracket, so "[00E9zz]" yields U+00E9 once.
  enum class State { plain, code, skip } state = State::plain;
  char digits[kMaxDigits];
  uint32_t collected = 0;
  uint32_t n = 0;
  bool full = false;
  auto emit = [&](char16_t u) {
    // One unit stays reserved for the terminator.
    if (n + 1 >= room) {
      full = true;
      return;
    }
    out[n++] = u;
  };
  auto endCode = [&] {
    if (collected > 0) {
      const char16_t u = codeValue(digits, collected);
      // A zero unit would end the output early, so "[0000]" produces nothing.
      if (u != 0) emit(u);
    }
    collected = 0;
  };
  for (const char* p = in; *p != 0 && !full; ++p) {
    const char c = *p;
    switch (state) {
      case State::plain:
        if (c == '[') {
          state = State::code;
          collected = 0;
        } else {
          // Going through uint8_t keeps bytes from 0x80 up from being sign-extended where char is
          // signed.
          emit(static_cast<char16_t>(static_cast<uint8_t>(c)));
        }
        break;
      case State::code:
        if (c == ']') {
          endCode();
          state = State::plain;
        } else if (collected < kMaxDigits) {
          digits[collected++] = c;
        } else {
          endCode();
          state = State::skip;
        }
        break;
      case State::skip:
        if (c == ']') state = State::plain;
        break;
    }
  }
  // A text that ends inside a code still yields it: "[41" gives U+0041.
  if (!full && state == State::code) endCode();
  // The test of room catches an empty text, for which emit never ran.
  if (full || room == 0) return VRIQ_ERR_BUFFER_TOO_SMALL;
  out[n] = 0;
  return static_cast<int32_t>(n);
}

int32_t PKIASCIIToUnicode(const char* in, char16_t* out) {
  if (in == nullptr || out == nullptr) return 0;
  // Every unit takes at least one byte of the text.
  const size_t bytes = std::strlen(in);
  const uint32_t room = bytes >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes + 1);
  return PKIASCIIToUnicodeLen(in, out, room);
}

int32_t PKIASCIIprintf(const char* format, const char16_t* ustr) {
  if (format == nullptr) return 0;
  if (ustr == nullptr || ustr[0] == 0) {
    traceWith(format, "");
    return static_cast<int32_t>(std::strlen(format));
  }
  const uint32_t size = UnicodeToPKIASCIIStringSize(ustr);
  char* text = static_cast<char*>(std::malloc(size));
  if (text == nullptr) return traceWith(format, "<<< No memory >>>");
  if (UnicodeToPKIASCII(ustr, text, size) != 0) {
    std::free(text);
    return traceWith(format, "<<< Conversion failed >>>");
  }
  const int32_t rc = traceWith(format, text);
  std::free(text);
  return rc;
}

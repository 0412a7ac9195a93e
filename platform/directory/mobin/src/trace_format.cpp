/*
 * Turns a printf-style format and its va_list into a std::string, with %U added for UTF-16 text.
 * The format is walked once; each conversion is split into flags, width, precision and length,
 * then rebuilt as a format of its own that snprintf runs on one value. %U, %% and %n are handled
 * without snprintf. Arguments must be fetched with the type the caller passed, because a wrong or
 * skipped fetch would misalign those after it.
 */
#include "trace_format.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace mobin {
namespace {

// The first byte tells the sequence length and each later byte carries six bits: 0x20AC becomes E2
// 82 AC.
void append_utf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Formats one value with a rebuilt single conversion.
template <typename T>
void append_formatted(std::string &out, const std::string &spec, T value) {
  char small[128];
  // snprintf returns the length the whole text needs, without the NUL. So 127 still fits in the
  // buffer, while 128 takes the second pass with a string of the exact size.
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(&big[0], big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<size_t>(n));
}

// Continuation bytes have the form 10xxxxxx, so counting the other bytes counts the characters.
size_t count_code_points(const std::string &utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

enum class Length { none, hh, h, l, ll, j, z, t, L };

// Widths and precisions saturate here: a trace line is never padded beyond it.
constexpr int kMaxField = 4096;

// Consumes every digit but stops adding once n reaches kMaxField, which keeps the int from
// overflowing. "99999" yields 9999, and the caller then clamps it to 4096. Without digits the
// result is 0, so "%.s" has precision 0.
int read_number(const char *&p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    if (n < kMaxField) n = n * 10 + (*p - '0');
    ++p;
  }
  return n;
}

}  // namespace

// Stops at a 0 unit or after max_units, whichever comes first. The limit is tested before the unit
// is read, so text bounded by a precision needs no terminator. Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(const char16_t *text, size_t max_units) {
  std::string out;
  for (size_t i = 0; i < max_units && text[i] != 0; ++i) {
    char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A pair split by the limit counts as unpaired, because the second unit must not be read.
      if (i + 1 < max_units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        u = 0xFFFD;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    append_utf8(out, u);
  }
  return out;
}

std::string format_trace(const char *format, va_list args) {
  std::string out;
  if (format == nullptr) return out;
  const char *p = format;
  while (*p != 0) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char *start = p++;
    // A leading 0 is taken here as a flag, so "%08x" gives flags "0" and width 8.
    std::string flags;
    while (*p != 0 && std::strchr("-+ #0'", *p) != nullptr) flags += *p++;
    int width = -1;
    if (*p == '*') {
      width = va_arg(args, int);
      ++p;
      // As in printf, a negative * width means left-justify: -8 becomes flag '-' and width 8.
      // INT_MIN is handled apart because negating it overflows.
      if (width < 0) {
        flags += '-';
        width = width == INT_MIN ? kMaxField : -width;
      }
    } else if (*p >= '0' && *p <= '9') {
      width = read_number(p);
    }
    if (width > kMaxField) width = kMaxField;
    // -1 stands for no precision. A negative * precision also stays below 0 and is left out of the
    // rebuilt conversion, as printf treats it.
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      if (*p == '*') {
        precision = va_arg(args, int);
        ++p;
      } else {
        precision = read_number(p);
      }
    }
    if (precision > kMaxField) precision = kMaxField;
    Length length = Length::none;
    // The two-letter lengths must be tried first; otherwise "hhd" would be read as length h with
    // conversion 'h'.
    if (p[0] == 'h' && p[1] == 'h') { length = Length::hh; p += 2; }
    else if (p[0] == 'l' && p[1] == 'l') { length = Length::ll; p += 2; }
    else if (*p == 'h') { length = Length::h; ++p; }
    else if (*p == 'l') { length = Length::l; ++p; }
    else if (*p == 'q') { length = Length::ll; ++p; }
    else if (*p == 'j') { length = Length::j; ++p; }
    else if (*p == 'z') { length = Length::z; ++p; }
    else if (*p == 't') { length = Length::t; ++p; }
    else if (*p == 'L') { length = Length::L; ++p; }
    const char conv = *p;
    if (conv == 0) {  // the format ends inside a conversion: keep it as text
      out.append(start);
      break;
    }
    ++p;

    // The conversion rebuilt with explicit width and precision.
    std::string spec = "%" + flags;
    // A * has already been replaced by its number, so the rebuilt conversion takes exactly one
    // argument, the one append_formatted passes.
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    // Puts the length and conversion letter behind the common part: "%-8" with "ll" and 'd' gives
    // "%-8lld".
    auto with = [&spec](const char *len, char c) { return spec + len + c; };

    switch (conv) {
      case '%':
        out += '%';
        break;
      case 'd':
      case 'i':
        switch (length) {
          // Variadic calls promote char and short to int, so both are fetched as int and then
          // narrowed.
          case Length::hh: append_formatted(out, with("hh", conv), static_cast<signed char>(va_arg(args, int))); break;
          case Length::h: append_formatted(out, with("h", conv), static_cast<short>(va_arg(args, int))); break;
          case Length::l: append_formatted(out, with("l", conv), va_arg(args, long)); break;
          case Length::ll: append_formatted(out, with("ll", conv), va_arg(args, long long)); break;
          case Length::j: append_formatted(out, with("j", conv), va_arg(args, intmax_t)); break;
          case Length::z: append_formatted(out, with("z", conv), va_arg(args, ptrdiff_t)); break;
          case Length::t: append_formatted(out, with("t", conv), va_arg(args, ptrdiff_t)); break;
          default: append_formatted(out, with("", conv), va_arg(args, int)); break;
        }
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        switch (length) {
          case Length::hh: append_formatted(out, with("hh", conv), static_cast<unsigned char>(va_arg(args, unsigned))); break;
          case Length::h: append_formatted(out, with("h", conv), static_cast<unsigned short>(va_arg(args, unsigned))); break;
          case Length::l: append_formatted(out, with("l", conv), va_arg(args, unsigned long)); break;
          case Length::ll: append_formatted(out, with("ll", conv), va_arg(args, unsigned long long)); break;
          case Length::j: append_formatted(out, with("j", conv), va_arg(args, uintmax_t)); break;
          case Length::z: append_formatted(out, with("z", conv), va_arg(args, size_t)); break;
          case Length::t: append_formatted(out, with("t", conv), va_arg(args, size_t)); break;
          default: append_formatted(out, with("", conv), va_arg(args, unsigned)); break;
        }
        break;
      case 'c':
        if (length == Length::l)
          append_formatted(out, with("l", 'c'), static_cast<wint_t>(va_arg(args, wint_t)));
        else
          append_formatted(out, with("", 'c'), va_arg(args, int));
        break;
      case 's':
        if (length == Length::l) {
          const wchar_t *w = va_arg(args, const wchar_t *);
          append_formatted(out, with("l", 's'), w != nullptr ? w : L"(null)");
        } else {
          // A null pointer is replaced before snprintf sees it, and width and precision apply to
          // the replacement too.
          const char *s = va_arg(args, const char *);
          append_formatted(out, with("", 's'), s != nullptr ? s : "(null)");
        }
        break;
      case 'U': {
        const char16_t *u = va_arg(args, const char16_t *);
        // The precision bounds how many 16-bit units are read.
        std::string text = u != nullptr ? utf16_to_utf8(u, precision >= 0 ? size_t(precision) : SIZE_MAX)
                                        : std::string("(null)");
        // The width counts code points, not bytes: a two-byte character with width 3 gets two
        // spaces.
        size_t shown = count_code_points(text);
        std::string pad = (width > 0 && size_t(width) > shown) ? std::string(size_t(width) - shown, ' ') : "";
        // Of the flags only '-' matters for %U; padding is done with spaces.
        if (flags.find('-') != std::string::npos)
          out += text + pad;
        else
          out += pad + text;
        break;
      }
      case 'p':
        append_formatted(out, with("", 'p'), va_arg(args, void *));
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        if (length == Length::L)
          append_formatted(out, with("L", conv), va_arg(args, long double));
        else
          append_formatted(out, with("", conv), va_arg(args, double));
        break;
      // The pointer is still fetched so that the conversions after it get their own arguments.
      case 'n':
        (void)va_arg(args, void *);  // never written: a trace format must not store into memory
        break;
      // An unknown conversion is copied as written, from its '%' through its letter. Its value is
      // not fetched, as the type is unknown; only * arguments have been consumed.
      default:
        out.append(start, static_cast<size_t>(p - start));
        break;
    }
  }
  return out;
}

}  // namespace mobin

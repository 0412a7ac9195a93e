// printf-style formatting with the host's extra conversion %U (a NUL-terminated char16_t
// string, written as UTF-8).
#pragma once

#include <cstdarg>
#include <string>

namespace mobin {

// Formats like vsnprintf, plus %U. %n writes nothing (its pointer is consumed). An
// unknown conversion is copied as written. The argument list is consumed.
std::string format_trace(const char *format, va_list args);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. Reads at most max_units units.
std::string utf16_to_utf8(const char16_t *text, size_t max_units);

}  // namespace mobin

// Collects the toolkit's trace lines for a test.
#pragma once

#include "vriqt/vriqt.h"

#include <cstdio>
#include <string>
#include <vector>

// The static inside an inline function is one list for the whole program, so tests clear it
// themselves.
inline std::vector<std::string> &captured_traces() {
  static std::vector<std::string> lines;
  return lines;
}

inline int32_t capture_trace(uint32_t category, uint32_t flags, const char *format, va_list args) {
  // Longer lines are cut to 1023 characters.
  char text[1024];
  vsnprintf(text, sizeof text, format, args);
  captured_traces().push_back(std::to_string(category) + "/" + std::to_string(flags) + " " + text);
  return 0;
}

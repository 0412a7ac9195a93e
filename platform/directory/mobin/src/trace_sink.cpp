/*
 * Sends host trace calls to one shared stream, a file or standard output. The two exported
 * functions format the text, then write_trace_line builds the whole line before it takes
 * sink_lock, so lines from several threads do not mix.
 */
#include "trace_sink.h"

#include "mobin/zqs_host.h"
#include "trace_format.h"

#include <mutex>

namespace {
std::mutex sink_lock;
FILE *sink = nullptr;
// True only for a stream that fopen returned, so close_trace_sink leaves stdout open.
bool sink_is_file = false;
}  // namespace

namespace mobin {

bool open_trace_sink(const std::string &path) {
  std::lock_guard<std::mutex> g(sink_lock);
  if (path.empty()) {
    sink = stdout;
    sink_is_file = false;
    return true;
  }
  sink = std::fopen(path.c_str(), "w");
  sink_is_file = sink != nullptr;
  return sink != nullptr;
}

void close_trace_sink() {
  std::lock_guard<std::mutex> g(sink_lock);
  if (sink_is_file) std::fclose(sink);
  sink = nullptr;
  sink_is_file = false;
}

void write_trace_line(uint32_t category, const uint32_t *flags, const std::string &text) {
  std::string line = "[" + std::to_string(category);
  if (flags != nullptr) line += "/" + std::to_string(*flags);
  line += "] ";
  for (char c : text) {
    if (c == '\n')
      line += "\\n";
    else
      line += c;
  }
  line += '\n';
  std::lock_guard<std::mutex> g(sink_lock);
  // Before the sink is opened and after it is closed, lines are dropped silently.
  if (sink == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), sink);
  // Flushed per line, so a process that dies later still leaves its last lines.
  std::fflush(sink);
}

}  // namespace mobin

extern "C" int32_t ZQSVTrace(uint32_t category, const char *format, va_list args) {
  mobin::write_trace_line(category, nullptr, mobin::format_trace(format, args));
  return 0;
}

#ifndef MOBIN_WITHOUT_TRACE_EX
extern "C" int32_t ZQSVTraceEx(uint32_t category, uint32_t flags, const char *format, va_list args) {
  mobin::write_trace_line(category, &flags, mobin::format_trace(format, args));
  return 0;
}
#endif

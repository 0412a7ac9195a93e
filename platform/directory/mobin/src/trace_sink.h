// Where the host writes the trace lines it receives: one line per trace call.
#pragma once

#include <cstdio>
#include <string>

namespace mobin {

// Opens the sink: a file (truncated) or, for an empty path, standard output.
bool open_trace_sink(const std::string &path);
void close_trace_sink();

// Writes "[category] text" or "[category/flags] text"; line feeds in the text are written
// as the two characters \n so that one call stays one line.
void write_trace_line(uint32_t category, const uint32_t *flags, const std::string &text);

}  // namespace mobin

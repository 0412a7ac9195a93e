#ifndef VRIQ_OSA_OSA_LOG_H
#define VRIQ_OSA_OSA_LOG_H

// Trace log of the OS layer: records go to the file the configuration names
// ("/tmp/zenc.log" by default), only while its "Trace" switch is on. A record is the
// 24-character UTC time, a blank, the identity (":" when none) and the formatted text.
// The file is opened without following a link, created with mode 0600, and written only
// when it is a regular file of the effective user with one link.

#include <cstdint>

#include "osa/osa_core.h"

constexpr uint32_t OSA_TRACE_FILE_ROOM = 128;

extern const char* OSA_TraceIdent;
extern uint32_t OSA_TraceEnabled;
extern uint32_t OSA_SyslogInitialized;  // open count
extern char OSA_TraceFileName[OSA_TRACE_FILE_ROOM];
extern OSA_MUTEX OSA_LogMutex;

// -1 when either number is nonzero. The first open reads the switch and the file name and
// creates the log mutex (its result); a later open returns 0.
int32_t OSA_openlog(const char* identity, uint32_t mustBeZero1, uint32_t mustBeZero2);
// Conversions c, d, i, o, p, s, u, x and X with flags, width and precision, and "%%";
// anything else is written as it stands. Opens the log with the identity "OSA/ZENC:"
// when it is not open.
int32_t OSA_syslog(uint32_t level, uint32_t unused, const char* format, ...);
// -1 when not open; the last close destroys the log mutex.
int32_t OSA_closelog();
// The text and a line feed on standard output; 0.
int32_t OSA_WriteAlertMessage(uint32_t a, uint32_t b, uint32_t c, const char* text);

#endif

#ifndef VRIQ_OSA_OSA_CONFIG_H
#define VRIQ_OSA_OSA_CONFIG_H

// The crypto infrastructure's configuration file: lines of four ":"-separated fields,
//   name:s:length:text            a string (length: the number the writer was given)
//   name:b:count:hh:hh:...        bytes as lower-case hexadecimal pairs
// at most 300 characters with the line end; names at most 32 characters without ":".
// Its resources, the system and user directories named there, and the names of the
// configuration-class files. The directories and class names are filled once per process.

#include <cstdint>
#include <cstdio>

constexpr uint32_t OSA_CFG_LINE_MAX = 300;     // characters with the line end
constexpr uint32_t OSA_CFG_NAME_MAX = 32;
constexpr uint32_t OSA_CFG_CLASS_COUNT = 14;
constexpr int32_t OSA_ERR_CFG_ABSENT = -7;     // no configuration file, or no such key
constexpr int32_t OSA_ERR_CFG_DIRECTORY = -14;  // the system directory setting is out of range
constexpr int32_t OSA_ERR_CFG_RESOURCE = -18;  // no such resource

constexpr uint32_t OSA_RES_DAC = 4096;
constexpr uint32_t OSA_RES_SYNC_PERIOD = 4098;
constexpr uint32_t OSA_RES_SHARED_LIBRARY = 4099;
constexpr uint32_t OSA_RES_DAC2 = 4100;
constexpr uint32_t OSA_RES_MK_USER_DIR = 4101;
constexpr uint32_t OSA_RES_TRACE = 4102;
constexpr uint32_t OSA_RES_TRACE_FILE = 4103;

// One line. name needs room for OSA_CFG_LINE_MAX + 1 characters. A string is copied with
// its terminator when it fits room (result: its size); bytes are decoded when their count
// fits room (result: the count). Any other line, a value that does not fit, a malformed
// byte list or the end of the stream: 0, value untouched.
int32_t OSA_unxCfgRead(FILE* stream, char* name, char* type, void* value, uint32_t room);
// One line; the text length for a string, the byte count for bytes, 0 when nothing was
// written (a line that would not fit, a bad name, a string with a line end in it).
int32_t OSA_unxCfgWrite(FILE* stream, const char* name, char type, const void* value, uint32_t length);
// From the start of the stream, the first line with the name; as OSA_unxCfgRead, 0 when none.
int32_t OSA_unxCfgLookup(FILE* stream, const char* name, char* type, void* value, uint32_t room);
// The lookup in the named file; 0 when it cannot be opened.
int32_t OSA_query_registry_value(const char* fileName, const char* key, uint32_t unused, void* value, uint32_t room);

// Clears room bytes of value (room at least 4), reads the key from the configuration file
// and stores the bytes read, folded most significant first, as the first u32 of value.
// OSA_ERR_CFG_ABSENT when nothing was read, OSA_ERR_FAILURE for a room below 4.
int32_t getIntegerFromCFG(const char* key, void* value, uint32_t* room);
// String resources: room in, size read out. Integer resources (4098, 4102): the u32 in
// value, size 0. OSA_ERR_CFG_ABSENT, or OSA_ERR_CFG_RESOURCE (size 0) for any other number.
int32_t OSA_GetResource(uint32_t resource, void* value, uint32_t* room);

// Fills the system and user directories once: 0 or OSA_ERR_CFG_DIRECTORY.
int32_t _GetZENCDirectories();
// The numeric user id as text, in one process-wide buffer.
const char* _OSA_GetUserName();
// The size of the class's name with its terminator (0: no name); copies the name into
// name (room for OSA_PATH_ROOM characters) when it is given.
uint32_t _OSA_GetCfgName(uint32_t cls, char* name);

// The configuration file, "/etc/zenc.cfg" unless set. Setting it drops what was filled
// from the previous one; for tests, before any other thread uses the layer.
const char* osaConfigPath();
void osaSetConfigPath(const char* path);

#endif

#ifndef VRIQ_OSA_OSA_FILES_H
#define VRIQ_OSA_OSA_FILES_H

// Files of the OS layer. An open places a share reservation (an advisory flock on the open
// file): a read-only open shares, denying others writing; a read-write open denies others
// reading and writing. Failures are -1 or the POSIX result of the failing call. Paths that
// do not fit the record are refused, never cut. Files are created with mode 0600.

#include <cstdint>

constexpr uint32_t OSA_PATH_ROOM = 256;           // path characters with the terminator
constexpr uint32_t OSA_FILE_READ_ONLY = 0x01;     // else read and write
constexpr uint32_t OSA_FILE_CREATE = 0x40;        // create, and truncate once reserved
constexpr int32_t OSA_ERR_COPY_NO_MEMORY = -17;   // OSA_CopyFile without its buffer

struct OSA_FILE {
  char path[OSA_PATH_ROOM];
  int32_t fd;  // -1 when closed
};

// 0, or -1 when the path with its terminator does not fit room (dst then holds "").
int32_t OSA_ExpandPath(const char* src, char* dst, uint32_t room);
int32_t OSA_OpenFile(const char* path, uint32_t mode, OSA_FILE* file);
int32_t OSA_CreateFile(const char* path, uint32_t mode, OSA_FILE* file);
int32_t OSA_CloseFile(OSA_FILE* file);
// Reads up to length bytes at offset; the count read (less at the end of the file).
int32_t OSA_ReadBytes(OSA_FILE* file, uint32_t offset, void* buffer, uint32_t length, uint32_t* count);
// 0 when every byte was written at offset, else -1.
int32_t OSA_WriteBytes(OSA_FILE* file, uint32_t offset, const void* buffer, uint32_t length, uint32_t* count);
// -1 as well for a file of 4 GiB or more.
int32_t OSA_GetFileSize(const char* path, uint32_t* size);
int32_t OSA_FileExist(const char* path);
int32_t OSA_DeleteFile(const char* path);
int32_t OSA_Mkdir(const char* path);
// -1 when destination and source are the same file.
int32_t OSA_CopyFile(const char* destination, const char* source);
// The whole file in a new buffer (std::malloc) that the caller frees with std::free.
int32_t OSA_ReadFile(const char* path, uint8_t** buffer, uint32_t* size);
// Written to a temporary file beside the path, synced and renamed over it: a reader sees the
// old file or the new one, never a part.
int32_t OSA_WriteFile(const char* path, const void* data, uint32_t size);

#endif

/*
 * Maps a class number to a path and creates, opens, reports on or deletes the file there;
 * functions that take a class look the path up again on each call. OSA_cfg_Open allocates a handle
 * with its own copy of the path, read, write and close pass it through CheckCfPtr before touching
 * the file inside, and OSA_cfg_Close frees it. OSA_MkUserdir runs a configured shell command or
 * makes the directory itself, depending on who may change the configuration file.
 */
#include "osa/osa_cfg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "osa/osa_config.h"
#include "osa/osa_log.h"

namespace {

constexpr uint32_t kCommandRoom = 300;

// Copies at most room - 1 characters and the terminator.
void copyCut(const char* text, char* out, uint32_t room) {
  if (out == nullptr || room == 0) return;
  const size_t n = std::strlen(text);
  // With room 4, "abc" is copied whole, but "abcd" is cut to "abc" because the terminator takes
  // the last place.
  const size_t taken = n < room ? n : room - 1;
  std::memcpy(out, text, taken);
  out[taken] = '\0';
}

bool classExists(uint32_t cls) {
  char name[OSA_PATH_ROOM];
  return _OSA_GetCfgName(cls, name) != 0 && OSA_FileExist(name) == 0;
}

// Only a file that root alone can change may hand the shell a command.
bool trustedForShell(FILE* stream) {
  struct stat st {};
  // Asking the open descriptor, not the path, ties the answer to the very file the command was
  // read from. 022 is write permission for group and others: mode 0644 passes, 0664 does not. A
  // failed fstat counts as a no.
  return fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 022) == 0;
}

int32_t makeDirectly(const char* directory) {
  char name[OSA_PATH_ROOM];
  if (directory == nullptr || directory[0] == '\0') {
    if (_OSA_GetCfgName(1, name) == 0) return OSA_CFG_NO_NAME;
    directory = name;
  }
  if (OSA_Mkdir(directory) == 0) return 0;
  struct stat st {};
  // A directory that is already there counts as success, a plain file of that name does not. errno
  // is tested first because stat may overwrite it.
  return errno == EEXIST && stat(directory, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

}  // namespace

int32_t CheckCfPtr(const OSA_CFG_HANDLE* handle) {
  if (handle == nullptr) return OSA_CFG_NO_NAME;
  // A handle copied to another address fails here, since self still holds the address of the
  // original.
  if (handle->self != handle) return OSA_CFG_BAD_SELF;
  if (handle->sizeTag != OSA_CFG_HANDLE_TAG) return OSA_CFG_BAD_TAG;
  return 0;
}

int32_t OSA_cfg_Init() {
  OSA_syslog(0, 0, "OSA_cfg_Init\n");
  return _GetZENCDirectories();
}

int32_t OSA_cfg_Shutdown() {
  OSA_syslog(0, 0, "OSA_cfg_Shutdown\n");
  return 0;
}

int32_t OSA_cfg_Create(uint32_t) {
  char name[OSA_PATH_ROOM] = {};
  _OSA_GetCfgName(1, name);
  OSA_syslog(0, 0, "OSA_cfg_Create: %s\n", name);
  OSA_MkUserdir(name);
  return 0;
}

int32_t OSA_cfg_Status(uint32_t, uint32_t cls, uint32_t* exists, uint32_t* fileSize, uint32_t, uint32_t room,
                       char* name, uint32_t* nameSize) {
  OSA_syslog(0, 0, "OSA_cfg_Status\n");
  char path[OSA_PATH_ROOM];
  const uint32_t size = _OSA_GetCfgName(cls, path);
  if (size == 0) return OSA_CFG_NO_NAME;
  *exists = OSA_FileExist(path) == 0 ? 1 : 0;
  if (OSA_GetFileSize(path, fileSize) != 0) *fileSize = 0;
  copyCut(path, name, room);
  *nameSize = size;
  return 0;
}

int32_t OSA_cfg_Open(uint32_t, uint32_t cls, uint32_t mode, OSA_CFG_HANDLE** handle) {
  OSA_syslog(0, 0, "OSA_cfg_Open\n");
  if (handle != nullptr) *handle = nullptr;
  char path[OSA_PATH_ROOM];
  const uint32_t size = _OSA_GetCfgName(cls, path);
  if (size == 0) return OSA_CFG_NO_NAME;
  auto* made = static_cast<OSA_CFG_HANDLE*>(std::calloc(1, sizeof(OSA_CFG_HANDLE)));
  char* name = static_cast<char*>(std::malloc(size));
  // Either allocation can fail alone; free accepts the null one.
  if (made == nullptr || name == nullptr) {
    std::free(name);
    std::free(made);
    return OSA_CFG_NO_MEMORY;
  }
  std::memcpy(name, path, size);
  *made = OSA_CFG_HANDLE{OSA_CFG_HANDLE_TAG, made, {{}, -1}, name, size};
  OSA_syslog(0, 0, "OSA_cfg_Open:handle->Name=%s\n", name);
  int32_t rc = 0;
  if (OSA_FileExist(name) != 0) {
    // The new file is closed again so that the open below applies the caller's mode to new and
    // existing files alike.
    rc = OSA_CreateFile(name, 0, &made->file);
    if (rc == 0) rc = OSA_CloseFile(&made->file);
  }
  if (rc == 0) rc = OSA_OpenFile(name, mode, &made->file);
  if (rc == 0 && handle != nullptr) {
    *handle = made;
    return 0;
  }
  // Only a successful open without an out pointer gets here with rc 0.
  if (rc == 0) OSA_CloseFile(&made->file);
  std::free(name);
  std::free(made);
  return rc;
}

int32_t OSA_cfg_Read(OSA_CFG_HANDLE* handle, uint32_t offset, uint32_t length, void* buffer, uint32_t* count) {
  OSA_syslog(0, 0, "OSA_cfg_Read\n");
  const int32_t rc = CheckCfPtr(handle);
  return rc != 0 ? rc : OSA_ReadBytes(&handle->file, offset, buffer, length, count);
}

int32_t OSA_cfg_Write(OSA_CFG_HANDLE* handle, uint32_t offset, uint32_t length, const void* buffer,
                      uint32_t* count) {
  OSA_syslog(0, 0, "OSA_cfg_Write\n");
  const int32_t rc = CheckCfPtr(handle);
  return rc != 0 ? rc : OSA_WriteBytes(&handle->file, offset, buffer, length, count);
}

int32_t OSA_cfg_Close(OSA_CFG_HANDLE* handle) {
  OSA_syslog(0, 0, "OSA_cfg_Cloe\n");
  const int32_t rc = CheckCfPtr(handle);
  if (rc != 0) return rc;
  // The handle is freed even when closing the file fails, so the caller must not use it again
  // after either result.
  const int32_t closed = OSA_CloseFile(&handle->file);
  std::free(handle->name);
  std::free(handle);
  return closed;
}

int32_t OSA_cfg_Delete(uint32_t cls) {
  OSA_syslog(0, 0, "OSA_cfg_Delete\n");
  char path[OSA_PATH_ROOM];
  if (_OSA_GetCfgName(cls, path) == 0) return OSA_CFG_NO_NAME;
  return OSA_DeleteFile(path);
}

int32_t OSA_cfg_Class(uint32_t, int32_t* state, uint32_t* word, uint32_t room, char* userName,
                      uint32_t* userNameLength) {
  OSA_syslog(0, 0, "OSA_cfg_Class\n");
  *state = classExists(2) ? -1 : classExists(12) ? 1 : 0;
  const char* user = _OSA_GetUserName();
  copyCut(user, userName, room);
  // The full length without the terminator, even when the copy was cut.
  if (userNameLength != nullptr) *userNameLength = static_cast<uint32_t>(std::strlen(user));
  *word = 0;
  return 0;
}

int32_t OSA_MkUserdir(const char* directory) {
  FILE* stream = std::fopen(osaConfigPath(), "re");
  if (stream == nullptr) return errno;
  char command[kCommandRoom];
  char type = 0;
  const int32_t found = OSA_unxCfgLookup(stream, "MkUserDir", &type, command, sizeof command);
  const bool trusted = trustedForShell(stream);
  std::fclose(stream);
  // Decoded bytes carry no terminator of their own, so only a string entry can serve as a command.
  if (found <= 0 || type != 's') return OSA_CFG_NO_NAME;
  return trusted ? std::system(command) : makeDirectly(directory);
}

#ifndef VRIQ_OSA_OSA_CFG_H
#define VRIQ_OSA_OSA_CFG_H

// Configuration classes: the files of the crypto infrastructure's key manager, named by
// class (_OSA_GetCfgName), opened through a checked handle. Codes of their own: 2 for a
// class without a name or a null handle, 3 for a handle whose self pointer is wrong, 4 for
// a wrong size tag, 5 when memory runs out; file errors as the file functions give them.
// Each function writes its name to the log first.

#include <cstdint>

#include "osa/osa_files.h"

constexpr uint32_t OSA_CFG_HANDLE_TAG = 532;
constexpr int32_t OSA_CFG_NO_NAME = 2;
constexpr int32_t OSA_CFG_BAD_SELF = 3;
constexpr int32_t OSA_CFG_BAD_TAG = 4;
constexpr int32_t OSA_CFG_NO_MEMORY = 5;

struct OSA_CFG_HANDLE {
  uint32_t sizeTag;  // OSA_CFG_HANDLE_TAG
  OSA_CFG_HANDLE* self;
  OSA_FILE file;
  char* name;
  uint32_t nameSize;  // with the terminator
};

int32_t CheckCfPtr(const OSA_CFG_HANDLE* handle);

int32_t OSA_cfg_Init();
int32_t OSA_cfg_Shutdown();
// Makes the user directory; 0.
int32_t OSA_cfg_Create(uint32_t unused);
// exists 1 when the class file opens; its size; its name, cut to room (and terminated)
// when longer; the name's full size.
int32_t OSA_cfg_Status(uint32_t unused, uint32_t cls, uint32_t* exists, uint32_t* fileSize, uint32_t unused2,
                       uint32_t room, char* name, uint32_t* nameSize);
// Creates the class file when it is missing, then opens it with the mode. Without an out
// pointer a successful open is closed again; on failure *handle is null.
int32_t OSA_cfg_Open(uint32_t unused, uint32_t cls, uint32_t mode, OSA_CFG_HANDLE** handle);
int32_t OSA_cfg_Read(OSA_CFG_HANDLE* handle, uint32_t offset, uint32_t length, void* buffer, uint32_t* count);
int32_t OSA_cfg_Write(OSA_CFG_HANDLE* handle, uint32_t offset, uint32_t length, const void* buffer, uint32_t* count);
int32_t OSA_cfg_Close(OSA_CFG_HANDLE* handle);
int32_t OSA_cfg_Delete(uint32_t cls);
// state -1 when the class 2 file exists, 1 when only the class 12 file does, else 0; the
// user id text cut to room (and terminated) and its length; word 0.
int32_t OSA_cfg_Class(uint32_t unused, int32_t* state, uint32_t* word, uint32_t room, char* userName,
                      uint32_t* userNameLength);

// Makes the user directory. The command stored under "MkUserDir" goes to the system shell
// only when the configuration file is a regular file of root's that nobody else may write;
// otherwise the directory (the argument, else the class 1 name) is made directly, mode
// 0700. The shell's result or the directory's; the open error number when the
// configuration file cannot be opened, 2 when the key is absent.
int32_t OSA_MkUserdir(const char* directory);

#endif

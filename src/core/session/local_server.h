#ifndef VRIQ_CORE_SESSION_LOCAL_SERVER_H
#define VRIQ_CORE_SESSION_LOCAL_SERVER_H

// The local server's DN and tree, found once for the whole process. Empty until
// getDefaults fills them. Writers hold localServerMutex(); the buffers are handed out by
// address, so getDefaults only writes a buffer whose contents change.

#include <cstdint>
#include <mutex>

extern char16_t myLocalServerDN[257];
extern char16_t myLocalTree[257];

std::mutex& localServerMutex();

// Asks the directory client for the local server's full name and splits it into the two
// buffers. 0 or the first failing client code (the buffers then stay as they were).
int32_t getDefaults();
// The same with localServerMutex() already held by the caller.
int32_t getDefaultsLocked();

#endif

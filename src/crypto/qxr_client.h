#ifndef VRIQ_CRYPTO_QXR_CLIENT_H
#define VRIQ_CRYPTO_QXR_CLIENT_H

// Start and stop of the crypto services client. One process-wide start, counted; callers
// start it when they find qxrInitialized at 0, and the library stops it at unload.

#include <cstdint>

#include "crypto/qxr_state.h"

// Starts the client (or counts one more start). The pointer only feeds the module handle;
// NULL is QXR_ERR_BAD_ARGUMENT with nothing changed.
int32_t QXR_Init(void* pointer);
// Undoes one start; the client stops when the count is no longer above 0.
void QXR_Shutdown();
// Stops the client whatever the count.
void QXR_ShutdownAll();
// Common body of the two above: all = 0 for one start, nonzero for every start.
void QXR_I_DoShutdown(uint32_t all);
// QXR_ERR_BAD_ARGUMENT for nonzero flags, else 0.
int32_t QXR_SetInitFlags(int32_t flags);

// The client's code for a start-up result.
int32_t _TranslateTreloErr(int32_t result);
// A module handle that differs between processes and starts.
uint32_t generateModuleID(const void* pointer);

#endif

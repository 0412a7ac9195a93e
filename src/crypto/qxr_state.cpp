/*
 * The process begins with the client stopped: flag, count and handle are 0.
 */
#include "crypto/qxr_state.h"

std::atomic<uint32_t> qxrInitialized{0};
int32_t InitCounter = 0;
std::atomic<uint32_t> hModule{0};
OSA_MUTEX qxrLock = PTHREAD_MUTEX_INITIALIZER;
std::mutex stateLock;

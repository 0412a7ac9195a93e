#ifndef KVR_SERVICES_SESSION_KEY_STORE_H
#define KVR_SERVICES_SESSION_KEY_STORE_H

// The session keys the servers agreed, by server-side connection and exchange type, under
// one mutex; wiped when replaced or dropped.

#include <cstdint>

namespace kvr::services {

void putSessionKey(uint32_t connection, uint32_t type, const uint8_t key[32]);
// Whether there is one; out receives it (the caller wipes it).
bool getSessionKey(uint32_t connection, uint32_t type, uint8_t out[32]);
void dropSessionKeys(uint32_t connection);

}  // namespace kvr::services

#endif

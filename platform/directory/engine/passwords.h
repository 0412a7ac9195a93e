#ifndef KVR_ENGINE_PASSWORDS_H
#define KVR_ENGINE_PASSWORDS_H

// Salted password hashes (PBKDF2-HMAC-SHA256, a random 16-byte salt per hash, the
// iteration count kept with each); the store never sees a password. New hashes use the
// engine's count (600,000 unless a test lowers it); an older hash with fewer iterations is
// made again at its next successful login.

#include <cstddef>

#include "engine/store.h"

namespace kvr {

int32_t setPasswordHash(Engine& e, int64_t entry, const char* password, size_t length);
// 0, KVR_ERR_FAILED_AUTHENTICATION, or a store failure.
int32_t verifyPassword(Engine& e, int64_t entry, const char* password, size_t length);

}  // namespace kvr

#endif

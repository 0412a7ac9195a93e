#ifndef KVR_ENGINE_PASSWORDS_H
#define KVR_ENGINE_PASSWORDS_H

// Salted password hashes (PBKDF2-HMAC-SHA256); the store never sees a password.

#include <cstddef>

#include "engine/store.h"

namespace kvr {

int32_t setPasswordHash(Engine& e, int64_t entry, const char* password, size_t length);
// 0, KVR_ERR_FAILED_AUTHENTICATION, or a store failure.
int32_t verifyPassword(Engine& e, int64_t entry, const char* password, size_t length);

}  // namespace kvr

#endif

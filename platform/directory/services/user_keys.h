#ifndef KVR_SERVICES_USER_KEYS_H
#define KVR_SERVICES_USER_KEYS_H

// The user keys a key-generation server keeps (verbs 3 for users, 11 and 12).

#include <cstdint>

#include "engine/store.h"
#include "zenc_protocol/ossl_ptr.h"

namespace kvr::services {

// Keeps the key sealed under the user and identifier, replacing one of the same identifier
// (compared without regard to case). Inside the caller's transaction.
[[nodiscard]] int32_t keepUserKey(Engine& e, int64_t user, int64_t server, const U16& keyId, EVP_PKEY* key);

// Adds Remove Key and Enumerate Key IDs to the verb table.
void registerUserKeyVerbs();

}  // namespace kvr::services

#endif

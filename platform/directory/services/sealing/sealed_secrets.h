#ifndef KVR_SERVICES_SEALED_SECRETS_H
#define KVR_SERVICES_SEALED_SECRETS_H

// Secrets of the servers as the store keeps them: AES-256-GCM under the store's
// key-encryption key. The key lives beside a store file (its name with ".kek" appended,
// mode 0600, made on first use); a store in memory gets a key of the process. A missing key
// file is made again only for a store that holds nothing sealed: otherwise sealing and
// opening answer VRIQ_ERR_WRAPPING_KEY_NOT_FOUND (-1261) until the file is back.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zenc_protocol/secret_bytes.h"

namespace kvr::services {

// 0 and nonce | ciphertext | tag, VRIQ_ERR_WRAPPING_KEY_NOT_FOUND, or VRIQ_ERR_FAILURE.
// context binds the secret to its use.
int32_t sealSecret(sqlite3* db, const std::string& context, const std::vector<uint8_t>& plain,
                   std::vector<uint8_t>& sealed);
// 0 and the secret (the caller wipes it), VRIQ_ERR_WRAPPING_KEY_NOT_FOUND, or
// VRIQ_ERR_FAILURE for a damaged or foreign one.
int32_t openSecret(sqlite3* db, const std::string& context, const std::vector<uint8_t>& sealed,
                   std::vector<uint8_t>& plain);

// The same for secrets in the stand-ins' holder (sized before the secret goes in).
int32_t sealSecret(sqlite3* db, const std::string& context, const zenc_protocol::SecretBytes& plain,
                   std::vector<uint8_t>& sealed);
int32_t openSecret(sqlite3* db, const std::string& context, const std::vector<uint8_t>& sealed,
                   zenc_protocol::SecretBytes& plain);

}  // namespace kvr::services

#endif

#ifndef KVR_SERVICES_SESSION_SERVER_KEY_H
#define KVR_SERVICES_SESSION_SERVER_KEY_H

// The long-term key pair of a server's session-key service (X25519), kept in the store
// with its private key sealed; made on first use.

#include <cstdint>
#include <vector>

#include "zenc_protocol/session_messages.h"

namespace kvr::services {

// 0 and the server's key pair, or a completion code.
int32_t serverKeyPair(uint32_t serverEntryId, zenc_protocol::PkeyPtr& key);
// 0 and the DER SubjectPublicKeyInfo of the server's key, or a completion code.
int32_t serverPublicKey(uint32_t serverEntryId, std::vector<uint8_t>& spki);

}  // namespace kvr::services

#endif

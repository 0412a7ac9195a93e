#ifndef KVR_SERVICES_USER_KEYS_H
#define KVR_SERVICES_USER_KEYS_H

// The user keys a key-generation server keeps (verbs 3 for users, 11 and 12).

#include <cstdint>
#include <vector>

#include "engine/store.h"
#include "services/ca/pki_requests.h"
#include "vqp/pki_verbs.h"
#include "zenc_protocol/ossl_ptr.h"

namespace kvr::services {

// Keeps the key sealed under the user and identifier, replacing one of the same identifier
// (compared without regard to case). Inside the caller's transaction.
[[nodiscard]] int32_t keepUserKey(Engine& e, int64_t user, int64_t server, const U16& keyId, EVP_PKEY* key);

// The user's key of that identifier: 0, KVR_ERR_ENTRY_NOT_FOUND when there is none.
[[nodiscard]] int32_t loadUserKey(Engine& e, int64_t user, const U16& keyId, zenc_protocol::PkeyPtr& key);

// The caller acting with its own rights.
Context callerContext(const vqp::PkiCall& call);

// The certificate on the user's "userCertificate" with its info record (status 4, vendor
// ID 3, the nickname, the server as the record's volume) in "KVRPKI:userCertificateInfo",
// written with the caller's rights; a value the entry holds already counts as written.
// The nickname's records there before go, with the certificates only they name, so that
// the nickname keeps one record, for the key kept with it; cert null: they only go.
// Inside the caller's transaction, which the key's replacement shares.
[[nodiscard]] int32_t writeUserCertificate(Engine& e, const vqp::PkiCall& call, int64_t user, const U16& nickname,
                                           const U16& server, X509* cert, const std::vector<uint8_t>& der);

// Create KeyPair for a user (key pair type 2), the request already read.
[[nodiscard]] int32_t createUserKeyPair(const vqp::PkiCall& call, const KeyPairRequest& r,
                                        std::vector<uint8_t>& reply);

// Remove Key and Enumerate Key IDs.
int32_t answerRemoveKey(const vqp::PkiCall& call, std::vector<uint8_t>& reply);
int32_t answerEnumerateKeyIds(const vqp::PkiCall& call, std::vector<uint8_t>& reply);

}  // namespace kvr::services

#endif

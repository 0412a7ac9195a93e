#ifndef KVR_SERVICES_KEY_TRANSFER_VERBS_H
#define KVR_SERVICES_KEY_TRANSFER_VERBS_H

// Read Key (verb 9) and Write Key (verb 10): private keys leave and enter the PKI service
// only wrapped under the session key of the connection they travel on (layouts in
// key_transfer_requests.h). Every answer is a service status in the reply (0, or the code):
// VRIQ_ERR_SESSION_KEY_STALE when the connection has no session key or a wrapped key does
// not open under it, KVR_ERR_ENTRY_NOT_FOUND for a key the service does not keep,
// KVR_ERR_NO_ACCESS for a caller without the right.
//
// Keys and who may move them (the connection's authenticated identity):
//   CA key (type 8), named by the CA object's DN, kept by the CA's host server: entry
//     supervisor on the CA object. A written key (with its certificate, or the extra data
//     when that is the certificate) replaces the CA's key, certificate and chain, and the
//     receiving server becomes the CA's "Host Server".
//   Server key (type 1), named by the escaped certificate name, in the receiving server's key
//     material object: entry supervisor on that object; writing also needs write on the PRX
//     service object's "KVRPKI:Key Material DN" (as Create KeyPair); the object is made when
//     missing, changed and listed there with the caller's rights, and its name answered.
//   User key (type 2), under the nickname: read only the caller's own; writing needs write on
//     the user's "userCertificate" and puts the certificate there with its info record.
// A written key is stored all or nothing; a certificate that comes with it must hold its
// public key (VRIQ_ERR_KEY_MISMATCH), each certificate must be exactly its DER.

#include <cstdint>
#include <vector>

#include "vqp/pki_verbs.h"

namespace kvr::services {

int32_t answerReadKey(const vqp::PkiCall& call, std::vector<uint8_t>& reply);
int32_t answerWriteKey(const vqp::PkiCall& call, std::vector<uint8_t>& reply);

}  // namespace kvr::services

#endif

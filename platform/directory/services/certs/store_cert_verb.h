#ifndef KVR_SERVICES_STORE_CERT_VERB_H
#define KVR_SERVICES_STORE_CERT_VERB_H

// Store Certificates (verb 7): a server's certificate and its chain onto a key material
// object. The object is named by its DN, or, when it does not exist yet, by the name
// "<certificate name> - <this server's DN>"; such a name makes the object for this server.
// A leading certificate replaces "KVRPKI:Public Key Certificate" and must carry the public
// key of the object's private key when it has one; further certificates replace "KVRPKI:Certificate Chain",
// one value each at positions from 1, the root flag on the position the root index names
// (none for an index outside [1, count)). All or nothing in one transaction.
//   reply: u32 version (as sent).
// The caller needs write on each attribute it replaces, and to make an object the verb 3
// right (write on the PRX service object's "KVRPKI:Key Material DN").

#include <cstdint>
#include <vector>

#include "vqp/pki_verbs.h"

namespace kvr::services {

constexpr uint32_t kVerbStoreCertificates = 7;

int32_t answerStoreCertificates(const vqp::PkiCall& call, std::vector<uint8_t>& reply);

}  // namespace kvr::services

#endif

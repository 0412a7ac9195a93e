#ifndef KVR_SERVICES_KMO_OBJECTS_H
#define KVR_SERVICES_KMO_OBJECTS_H

// A server's key material objects: "CN=<certificate name> - <value of the server's own
// first name component>" in the server's container, listed in "KVRPKI:Key Material DN" of
// the server's PRX service object. Requests carry the certificate name with its dots
// escaped; the object's name holds them plain. Everything runs inside the caller's hold of
// the engine.

#include <cstdint>
#include <vector>

#include "engine/store.h"
#include "vqp/pki_verbs.h"

namespace kvr::services {

// The certificate name without its escapes.
U16 unescapedCertificateName(const U16& name);

// The server's object for the (unescaped) certificate name: 0, or KVR_ERR_ENTRY_NOT_FOUND
// when it has none.
[[nodiscard]] int32_t findKeyMaterialObject(Engine& e, int64_t server, const U16& certificateName, int64_t& kmo);
// The same, made with the rights of `as` when missing.
[[nodiscard]] int32_t keyMaterialObject(Engine& e, const Context& as, int64_t server, const U16& certificateName,
                                        int64_t& kmo);

// The server's PRX service object, and the caller's right to list key material on it
// (write on its "KVRPKI:Key Material DN"); KVR_ERR_ENTRY_NOT_FOUND without one.
[[nodiscard]] int32_t prxServiceOf(Engine& e, const vqp::PkiCall& call, int64_t& prx);

// Lists the object on the PRX service object as the server (a value already there counts
// as done).
[[nodiscard]] int32_t listKeyMaterial(Engine& e, int64_t server, int64_t prx, int64_t kmo);

// One "KVRPKI:Certificate Chain" value: u16 root flag, u16 position (from 1), the DER.
std::vector<uint8_t> chainValue(bool root, uint16_t position, const std::vector<uint8_t>& der);

}  // namespace kvr::services

#endif

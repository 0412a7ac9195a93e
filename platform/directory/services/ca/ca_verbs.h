#ifndef KVR_SERVICES_CA_VERBS_H
#define KVR_SERVICES_CA_VERBS_H

// The organizational CA in the PKI service of its host server, and the key pairs of the
// servers: verbs 2 (Create Organizational CA), 3 (Create KeyPair) and 4 (Sign
// Certificate). Layouts in pki_requests.h; replies:
//   verb 2: u32 version;
//   verb 3: u32 version, key pair block {u32 length, certificate or request DER, pad,
//           u32 length, the key material object's DN (16-bit units, little-endian, with a
//           zero unit) or nothing when the certificate was issued, pad, u32 0}, then u16 n
//           and n + 1 units: the key material object's DN and a zero unit;
//   verb 4: u32 version, u32 length, the certificate's DER.
//
// Who may ask: the caller's authenticated identity needs entry supervisor on the CA object
// to create the CA, write on the CA object's "KVRPKI:Public Key Certificate" to have
// certificates signed, and write on the server's PRX service object's "KVRPKI:Key Material
// DN" to have a key pair made for the server (and the signing right too when the server's
// own CA issues the certificate). Refusals answer KVR_ERR_NO_ACCESS (-672).

#include <cstdint>
#include <vector>

#include "vqp/pki_verbs.h"

namespace kvr::services {

constexpr uint32_t kVerbCreateOrganizationalCa = 2;
constexpr uint32_t kVerbCreateKeyPair = 3;
constexpr uint32_t kVerbSignCertificate = 4;

int32_t answerCreateOrganizationalCa(const vqp::PkiCall& call, std::vector<uint8_t>& reply);
int32_t answerCreateKeyPair(const vqp::PkiCall& call, std::vector<uint8_t>& reply);
int32_t answerSignCertificate(const vqp::PkiCall& call, std::vector<uint8_t>& reply);

}  // namespace kvr::services

#endif

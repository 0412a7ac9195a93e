#ifndef KVR_SERVICES_CERT_VERBS_H
#define KVR_SERVICES_CERT_VERBS_H
// Get Certificates (verb 5): the certificates kept for a CA object or a key material object.
//   request: u32 version 0, u32 flags, counted string object DN.
//   reply:   u32 version 0, u32 count (leading included), u32 root index, u32 leading
//            length, leading DER, pad to 4, then count - 1 entries {u32 length, DER, pad}.
// Flags: 0x01 the object's certificate, 0x02 / 0x04 the chain, 0x10 a CA's self-signed
// certificate as the leading one. The caller needs read on each attribute the flags name.
#include <cstdint>
#include <vector>

#include "services/certs/cert_requests.h"
#include "vqp/pki_verbs.h"

namespace kvr::services {

constexpr uint32_t kVerbGetCertificates = 5;

int32_t answerGetCertificates(const vqp::PkiCall& call, std::vector<uint8_t>& reply);

}  // namespace kvr::services

#endif

#ifndef VRIQ_CA_RETRIEVAL_CERTIFICATES_REPLY_H
#define VRIQ_CA_RETRIEVAL_CERTIFICATES_REPLY_H

// Get Certificates (verb 5): what it asks for, and its reply: u32 version 0, u32 count
// (leading included), u32 root index, u32 leading length, the leading DER, pad to 4, then
// count - 1 chain entries {u32 length, DER}, each after the first starting at a multiple of
// 4 from the first.

#include <cstdint>

namespace vriq::ca {

// The flags of GetCertificates, GetCACertificates and GetServerCertificates: at least one;
// kChainToo with neither kChain nor kSelfSigned, kChain not with kSelfSigned. The server
// tells the two chain bits apart; the library treats them alike.
inline constexpr uint32_t kObjectCertificate = 0x01;
inline constexpr uint32_t kChain = 0x02;
inline constexpr uint32_t kChainToo = 0x04;
inline constexpr uint32_t kSelfSigned = 0x10;  // the CA's self-signed certificate

struct CertificatesReply {
  uint32_t count = 0;
  uint32_t rootIndex = 0;
  const uint8_t* leading = nullptr;  // into the reply; NULL for length 0
  uint32_t leadingLength = 0;
  const uint8_t* chain = nullptr;  // the chain entries as they stand, into the reply
  uint32_t chainLength = 0;        // 0 when count is 0 or 1
};

// VRIQ_ERR_VERSION_MISMATCH for a version other than 0, VRIQ_ERR_BAD_PARAMETER for a field
// that runs past size.
[[nodiscard]] int32_t readCertificatesReply(const uint8_t* reply, uint32_t size, CertificatesReply& out);

}  // namespace vriq::ca

#endif

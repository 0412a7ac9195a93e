#ifndef VRIQ_TOOLKIT_X509_SIGNATURE_ALGORITHMS_H
#define VRIQ_TOOLKIT_X509_SIGNATURE_ALGORITHMS_H

// The signature identifiers that certificates, CRLs and the digest and signature helpers
// know, with their signature-type flags. Any other identifier has the flag 0.

#include <cstdint>

struct SignatureAlgorithm {
  uint32_t flag;           // 1, 2, 4, 8, 16, 32
  const char* digestName;  // the digest the signature is made over
  uint8_t derLength;
  uint8_t der[13];  // the whole object identifier element
};

inline constexpr uint32_t kSignatureAlgorithmCount = 6;
// In flag order: md2, md5, sha1, sha256, sha384 and sha512 with RSA.
extern const SignatureAlgorithm kSignatureAlgorithms[kSignatureAlgorithmCount];

inline constexpr uint32_t kSignatureMd2WithRsa = 1;
inline constexpr uint32_t kSignatureMd5WithRsa = 2;
inline constexpr uint32_t kSignatureSha1WithRsa = 4;
inline constexpr uint32_t kSignatureSha256WithRsa = 8;
inline constexpr uint32_t kSignatureSha384WithRsa = 16;
inline constexpr uint32_t kSignatureSha512WithRsa = 32;

// The flag of a whole object identifier element oid[0..length), 0 when not in the table.
uint32_t SignatureTypeFlag(const uint8_t* oid, uint32_t length);
// The row of a flag, null for 0 or an unknown flag.
const SignatureAlgorithm* FindSignatureAlgorithm(uint32_t flag);

// rsaEncryption, 1.2.840.113549.1.1.1, as a whole element: the only key type with a size.
inline constexpr uint8_t RSAEncryption[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                            0xF7, 0x0D, 0x01, 0x01, 0x01};

#endif

#ifndef KVR_SERVICES_PKI_REQUESTS_H
#define KVR_SERVICES_PKI_REQUESTS_H

// The certificate-issuing requests as the PKI service reads them: Create Organizational CA
// (verb 2), Create KeyPair (verb 3) and Sign Certificate (verb 4). All integers
// little-endian; "pad" is zero bytes up to the next multiple of 4 counted from the start of
// the payload; a counted string is u16 unit count, the units, u16 0.
//
//   verb 2: u32 version (1..3), keyType, keySize, privateKeyFlags, publicKeyFlags,
//           signatureAlgorithm, flags, validFrom, validTo, subject + pad, the four extension
//           records, [version 3: extension list], CA name, [version 2+: directory server]
//   verb 3: u32 version (2..4), keyType, keySize, keyPairType, privateKeyFlags,
//           publicKeyFlags, signatureAlgorithm, flags, validFrom, validTo, subject + pad,
//           the four records, [version 4: extension list], userDN + pad, certificate name
//           (+ pad in version 4, either way accepted), [version 3+: rights server]
//   verb 4: u32 version (1..2), key pair block, signatureAlgorithm, flags, validFrom,
//           validTo, subject + pad, the four records, [version 2: extension list],
//           key generation server
//
// Extension record: u32 flags, u32 length, the bytes, pad. Extension list: u32 count, then
// that many records. Key pair block: u32 length, request DER, pad, u32 length, bytes, pad,
// u32 count, count times {u32 length, bytes, pad}. The last string ends at the payload end.
//
// Views point into the payload; the parsed request lives no longer than it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvr::services {

struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct ExtensionRecord {
  uint32_t flags = 0;
  ByteView value;
};

struct AltName {
  uint16_t type = 0;  // GeneralName choice 0..8
  ByteView value;     // text types (1, 2, 4, 6): 16-bit units, little-endian
};

// What every issuing request says about the certificate.
struct CertificateFields {
  uint32_t signatureAlgorithm = 0;
  uint32_t flags = 0;
  uint32_t validFrom = 0;
  uint32_t validTo = 0;
  std::u16string subject;
  ExtensionRecord keyUsage;
  ExtensionRecord basicConstraints;
  ExtensionRecord altNames;
  ExtensionRecord securityAttribute;
  std::vector<ExtensionRecord> extensions;  // the extension list, when the version has one
};

struct CreateCaRequest {
  uint32_t version = 0;
  uint32_t keyType = 0;
  uint32_t keySize = 0;
  uint32_t privateKeyFlags = 0;
  uint32_t publicKeyFlags = 0;
  CertificateFields cert;
  std::u16string caName;
  std::u16string directoryServer;  // empty in version 1
};

struct KeyPairBlock {
  ByteView request;  // PKCS#10 DER
  ByteView second;
  std::vector<ByteView> entries;
};

struct SignRequest {
  uint32_t version = 0;
  KeyPairBlock block;
  CertificateFields cert;
  std::u16string keyGenerationServer;
};

struct KeyPairRequest {
  uint32_t version = 0;
  uint32_t keyType = 0;
  uint32_t keySize = 0;
  uint32_t keyPairType = 0;  // 1 server, 2 user
  uint32_t privateKeyFlags = 0;
  uint32_t publicKeyFlags = 0;
  CertificateFields cert;
  std::u16string userDN;
  std::u16string certificateName;  // as sent: dots escaped
  std::u16string rightsServer;     // empty in version 2
};

// Each: 0, VRIQ_ERR_UNSUPPORTED (-1222) for a version the service does not read, or
// VRIQ_ERR_BAD_PARAMETER (-1214) for a request of another shape (short, a count or length
// past the end, a string without its terminator or holding a zero unit, bytes left over).
[[nodiscard]] int32_t parseCreateCaRequest(const uint8_t* payload, size_t size, CreateCaRequest& out);
[[nodiscard]] int32_t parseKeyPairRequest(const uint8_t* payload, size_t size, KeyPairRequest& out);
[[nodiscard]] int32_t parseSignRequest(const uint8_t* payload, size_t size, SignRequest& out);

// The alternative-name block of an extension record: u16 count, then per name u16 type,
// u16 length, the value and one zero byte when the length is odd; nothing left over.
// 0, VRIQ_ERR_UNSUPPORTED for a type above 8, VRIQ_ERR_BAD_PARAMETER otherwise.
[[nodiscard]] int32_t parseAltNameBlock(ByteView block, std::vector<AltName>& out);

}  // namespace kvr::services

#endif

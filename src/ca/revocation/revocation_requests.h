#ifndef VRIQ_CA_REVOCATION_REVOCATION_REQUESTS_H
#define VRIQ_CA_REVOCATION_REVOCATION_REQUESTS_H

// The two requests that make a CA's host server act on revocation (integers little-endian):
//
// Revoke Certificate (verb 15), sent in four pieces, reply u32 version 0, u32 result word:
//   u32 version 0, u32 number 1, u32 number 2, u32 number 3
//   counted comment (u16 units, the units, u16 0; absent: four zero bytes), pad to 4
//   u32 certificate length, the certificate, pad to 4
//   an empty counted string (four zero bytes)
// Issue CRL (verb 16), reply u32 version:
//   u32 version 1 (0 on the fallback), u32 number
//   version 1 only: the object's DN as a counted string, pad to 4

#include <cstdint>
#include <vector>

namespace revocation {

inline constexpr uint32_t kVerbRevokeCertificate = 15;
inline constexpr uint32_t kVerbIssueCRL = 16;
inline constexpr uint32_t kReplySize = 8;

// Each builder fills `out` whole or returns a code: VRIQ_ERR_BAD_PARAMETER for a text or
// certificate that the layout cannot carry, KVR_ERR_NO_MEMORY.
[[nodiscard]] int32_t putNumbers(const std::vector<uint32_t>& words, std::vector<uint8_t>& out);
// text NULL is the absent string.
[[nodiscard]] int32_t putCountedString(const char16_t* text, std::vector<uint8_t>& out);
[[nodiscard]] int32_t putCertificate(const uint8_t* der, uint32_t length, std::vector<uint8_t>& out);

// The reply's version (which must equal `version`, else VRIQ_ERR_VERSION_MISMATCH) and,
// when `word` is given, the u32 after it; read only as far as `received`.
[[nodiscard]] int32_t readReply(uint8_t* reply, uint32_t received, uint32_t version, uint32_t* word);

}  // namespace revocation

#endif

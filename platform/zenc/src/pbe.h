// Password-based algorithms of PKCS#12 (RFC 7292, appendix B key derivation with SHA-1):
// encryption under the six pbeWithSHAAnd... identifiers, and the password MAC. The 40- and
// 128-bit RC2 and RC4 ciphers live in OpenSSL's legacy provider, which is loaded into a
// library context of the provider's own, so nothing changes for the rest of the process.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zenc/qxrx.h"
#include "zenc_protocol/secret_bytes.h"

namespace zenc {

// The library context with the legacy and default providers; null when they do not load.
OSSL_LIB_CTX *pbeLibrary();

// The NID of a PKCS#12 password-based identifier, NID_undef for any other.
int pbeNid(const std::string &oid);

struct PbeParameters {
  int nid = 0;
  std::vector<uint8_t> salt;
  uint32_t iterations = 0;
};

// The identifier, salt and iteration count of a call's algorithm; false when any is missing
// or out of range.
[[nodiscard]] bool pbeParameters(const ZENC_ALGORITHM *algorithm, PbeParameters *out);

// The password as the caller gives it (a BMPString value: units high byte first, ending
// with the zero unit, at most 1024 units) in UTF-8 with its NUL, the form OpenSSL turns
// back into the same BMPString; false without the terminator.
[[nodiscard]] bool passwordUtf8(const uint8_t *password, zenc_protocol::SecretBytes *utf8);

// Encrypts or decrypts under the password; false when OpenSSL refuses.
[[nodiscard]] bool pbeCrypt(const PbeParameters &parameters, const zenc_protocol::SecretBytes &password,
                            const uint8_t *in, size_t inLength, bool encrypt, zenc_protocol::SecretBytes *out);

// HMAC-SHA-1 under the key derived from the password for MACs (ID 3), 20 bytes.
[[nodiscard]] bool pbeMac(const PbeParameters &parameters, const zenc_protocol::SecretBytes &password,
                          const uint8_t *data, size_t length, uint8_t mac[20]);

// Key strength in bits that the policy allows the password-based triple DES.
uint32_t pbeStrength();
void setPbeStrength(uint32_t bits);

}  // namespace zenc

// Algorithm identifiers the provider knows, by their dotted text.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zenc {

// Symmetric keys and the wraps made under them.
constexpr const char *kDefaultWrappingKeyAlgorithm = "2.16.840.1.555555.1.2.8.22";
constexpr const char *kDefaultWrapAlgorithm = "2.16.840.1.555555.1.2.8.23";
constexpr const char *kSessionKeyAlgorithm = "2.16.840.1.555555.1.2.8.26";
constexpr const char *kSessionWrapAlgorithm = "2.16.840.1.555555.1.2.8.27";
constexpr uint32_t kDefaultWrapSelector = 2;
constexpr uint32_t kSessionWrapSelector = 3;

// The dotted text of a DER OBJECT IDENTIFIER (tag and length included) of exactly
// length bytes; empty when it is not one.
std::string oidText(const uint8_t *der, size_t length);
// The DER OBJECT IDENTIFIER of a dotted text (empty when it is not one).
std::vector<uint8_t> oidDer(const char *text);

// The digest of a digest algorithm or of a signature-with-RSA algorithm; null otherwise.
const EVP_MD *digestOf(const std::string &oid);
// Whether the identifier names a signature with RSA.
bool isRsaSignature(const std::string &oid);

}  // namespace zenc

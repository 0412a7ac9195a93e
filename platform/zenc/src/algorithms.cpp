/*
 * Translates object identifiers between DER and dotted text through OpenSSL, and answers from one
 * fixed table which digest an identifier stands for and whether it is an RSA signature.
 * Identifiers that arrive as DER go through oidText first; digestOf and isRsaSignature then look
 * the text up in the shared table. Nothing here keeps state, and a failure shows as an empty
 * result, null or false.
 */
#include "algorithms.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <cstring>

#include "zenc_protocol/ossl_ptr.h"

namespace zenc {

namespace {

struct DigestRow {
  const char *oid;
  const char *digest;  // OpenSSL name
  bool signature;      // a signature with RSA over that digest
};

const DigestRow kDigests[] = {
    {"1.2.840.113549.2.5", "MD5", false},
    {"1.3.14.3.2.26", "SHA1", false},
    {"2.16.840.1.555555.1.2.8.82", "SHA1", false},  // the maker's own arc for SHA-1
    {"2.16.840.1.101.3.4.2.1", "SHA256", false},
    {"2.16.840.1.101.3.4.2.2", "SHA384", false},
    {"2.16.840.1.101.3.4.2.3", "SHA512", false},
    {"1.2.840.113549.1.1.4", "MD5", true},
    {"1.2.840.113549.1.1.5", "SHA1", true},
    {"1.2.840.113549.1.1.11", "SHA256", true},
    {"1.2.840.113549.1.1.12", "SHA384", true},
    {"1.2.840.113549.1.1.13", "SHA512", true},
    // The maker's own arcs for the SHA-2 signatures.
    {"2.16.840.1.555555.1.2.8.101", "SHA256", true},
    {"2.16.840.1.555555.1.2.8.102", "SHA384", true},
    {"2.16.840.1.555555.1.2.8.103", "SHA512", true},
};

const DigestRow *row(const std::string &oid) {
  for (const DigestRow &r : kDigests)
    if (oid == r.oid) return &r;
  return nullptr;
}

}  // namespace

std::string oidText(const uint8_t *der, size_t length) {
  // The cap counts the tag and length bytes too, so 126 content bytes are the most that pass.
  if (der == nullptr || length < 2 || length > 128 || der[0] != 0x06) return {};
  const unsigned char *p = der;
  zenc_protocol::Asn1ObjectPtr obj(d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(length)));
  // The decoder moves p past what it read; bytes left over mean the length was not exact.
  if (!obj || p != der + length) return {};
  char buffer[160];
  const int n = OBJ_obj2txt(buffer, sizeof buffer, obj.get(), 1);
  // OBJ_obj2txt returns the full text length even when it had to cut, so 160 or more means a
  // truncated text.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::vector<uint8_t> oidDer(const char *text) {
  std::vector<uint8_t> der;
  zenc_protocol::Asn1ObjectPtr obj(OBJ_txt2obj(text, 1));
  if (!obj) return der;
  const int n = i2d_ASN1_OBJECT(obj.get(), nullptr);
  if (n > 0) {
    der.resize(static_cast<size_t>(n));
    unsigned char *p = der.data();
    i2d_ASN1_OBJECT(obj.get(), &p);
  }
  return der;
}

const EVP_MD *digestOf(const std::string &oid) {
  const DigestRow *r = row(oid);
  return r ? EVP_get_digestbyname(r->digest) : nullptr;
}

bool isRsaSignature(const std::string &oid) {
  const DigestRow *r = row(oid);
  return r && r->signature;
}

}  // namespace zenc

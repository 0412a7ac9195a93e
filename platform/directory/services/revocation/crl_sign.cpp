// The CRL is written as DER here rather than through libcrypto's CRL objects: a list of
// ten thousand entries costs libcrypto some ten thousand object trees and their encoding,
// where the bytes of each entry are a few dozen. libcrypto signs the TBSCertList; the tests
// read every CRL made here back with libcrypto.
#include "services/revocation/crl_sign.h"

#include <cstdio>
#include <ctime>

#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kReasonUnspecified = 0;

// AlgorithmIdentifier of the signature, by key type.
const Bytes kSha256WithRsa = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B, 0x05, 0x00};
const Bytes kEcdsaWithSha256 = {0x30, 0x0A, 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};
const Bytes kCrlReasonOid = {0x06, 0x03, 0x55, 0x1D, 0x15};
const Bytes kCrlNumberOid = {0x06, 0x03, 0x55, 0x1D, 0x14};
const Bytes kAuthorityKeyIdOid = {0x06, 0x03, 0x55, 0x1D, 0x23};

void putLength(Bytes& out, size_t n) {
  if (n < 0x80) {
    out.push_back(uint8_t(n));
    return;
  }
  int octets = 0;
  for (size_t m = n; m != 0; m >>= 8) ++octets;
  out.push_back(uint8_t(0x80 | octets));
  for (int i = octets - 1; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
}

void put(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// identifier, length, contents
void putElement(Bytes& out, uint8_t identifier, const Bytes& contents) {
  out.push_back(identifier);
  putLength(out, contents.size());
  put(out, contents);
}

Bytes element(uint8_t identifier, const Bytes& contents) {
  Bytes out;
  out.reserve(contents.size() + 6);
  putElement(out, identifier, contents);
  return out;
}

// RFC 5280 4.1.2.5: UTCTime through 2049, GeneralizedTime from 2050.
[[nodiscard]] bool putTime(Bytes& out, int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (gmtime_r(&t, &tm) == nullptr) return false;
  const int year = tm.tm_year + 1900;
  if (year < 1950 || year > 9999) return false;
  char text[16];
  const bool utc = year < 2050;
  const int n = utc ? std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", year % 100, tm.tm_mon + 1,
                                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec)
                    : std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", year, tm.tm_mon + 1, tm.tm_mday,
                                    tm.tm_hour, tm.tm_min, tm.tm_sec);
  out.push_back(utc ? 0x17 : 0x18);
  putLength(out, size_t(n));
  out.insert(out.end(), text, text + n);
  return true;
}

// A stored serial: one DER INTEGER, its length within the bytes.
[[nodiscard]] bool wellFormedSerial(const Bytes& der) {
  if (der.size() < 3 || der[0] != 0x02 || der[1] >= 0x80 || size_t(der[1]) + 2 != der.size()) return false;
  return !(der.size() > 3 && ((der[2] == 0x00 && der[3] < 0x80) || (der[2] == 0xFF && der[3] >= 0x80)));
}

// revokedCertificates entry: serial, revocationDate, the reason code unless unspecified.
[[nodiscard]] int32_t putEntry(Bytes& out, const RevokedEntry& e) {
  if (!wellFormedSerial(e.serial)) return VRIQ_ERR_DECODE;
  Bytes inner = e.serial;
  if (!putTime(inner, e.revoked)) return VRIQ_ERR_FAILURE;
  if (e.reason != kReasonUnspecified) {
    Bytes extension = kCrlReasonOid;
    putElement(extension, 0x04, {0x0A, 0x01, uint8_t(e.reason)});
    putElement(inner, 0x30, element(0x30, extension));
  }
  putElement(out, 0x30, inner);
  return 0;
}

Bytes unsignedInteger(uint32_t v) {
  Bytes magnitude;
  for (int i = 3; i >= 0; --i)
    if (!magnitude.empty() || uint8_t(v >> (8 * i)) != 0 || i == 0) magnitude.push_back(uint8_t(v >> (8 * i)));
  if (magnitude[0] & 0x80) magnitude.insert(magnitude.begin(), 0x00);
  return element(0x02, magnitude);
}

// [0] EXPLICIT Extensions: the CRL number and the authority key identifier.
Bytes crlExtensions(X509* caCert, uint32_t number) {
  Bytes numberExtension = kCrlNumberOid;
  putElement(numberExtension, 0x04, unsignedInteger(number));
  Bytes list = element(0x30, numberExtension);
  const ASN1_OCTET_STRING* keyId = X509_get0_subject_key_id(caCert);
  if (keyId != nullptr) {
    const Bytes id(ASN1_STRING_get0_data(keyId), ASN1_STRING_get0_data(keyId) + ASN1_STRING_length(keyId));
    Bytes akiExtension = kAuthorityKeyIdOid;
    putElement(akiExtension, 0x04, element(0x30, element(0x80, id)));
    putElement(list, 0x30, akiExtension);
  }
  return element(0xA0, element(0x30, list));
}

[[nodiscard]] int32_t signatureAlgorithm(EVP_PKEY* key, const Bytes*& out) {
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA: out = &kSha256WithRsa; return 0;
    case EVP_PKEY_EC: out = &kEcdsaWithSha256; return 0;
    default: return VRIQ_ERR_UNSUPPORTED_ALGORITHM;
  }
}

[[nodiscard]] int32_t sign(EVP_PKEY* key, const Bytes& tbs, Bytes& signature) {
  p::MdCtxPtr md(EVP_MD_CTX_new());
  size_t n = 0;
  if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(md.get(), nullptr, &n, tbs.data(), tbs.size()) != 1)
    return VRIQ_ERR_FAILURE;
  signature.assign(n + 1, 0);  // the bit string's unused-bits octet first
  if (EVP_DigestSign(md.get(), signature.data() + 1, &n, tbs.data(), tbs.size()) != 1) return VRIQ_ERR_FAILURE;
  signature.resize(n + 1);
  return 0;
}

}  // namespace

int32_t signCrl(X509* caCert, EVP_PKEY* caKey, const CrlContents& contents, std::vector<uint8_t>& der) {
  const Bytes* algorithm = nullptr;
  int32_t rc = signatureAlgorithm(caKey, algorithm);
  if (rc != 0) return rc;
  const int nameLength = i2d_X509_NAME(X509_get_subject_name(caCert), nullptr);
  if (nameLength <= 0) return VRIQ_ERR_FAILURE;
  // version v2, signature, issuer, thisUpdate, nextUpdate
  Bytes tbs = {0x02, 0x01, 0x01};
  put(tbs, *algorithm);
  const size_t at = tbs.size();
  tbs.resize(at + size_t(nameLength));
  unsigned char* w = tbs.data() + at;
  if (i2d_X509_NAME(X509_get_subject_name(caCert), &w) != nameLength) return VRIQ_ERR_FAILURE;
  if (!putTime(tbs, contents.thisUpdate) || !putTime(tbs, contents.nextUpdate)) return VRIQ_ERR_FAILURE;
  if (contents.entries != nullptr && !contents.entries->empty()) {
    Bytes list;
    list.reserve(contents.entries->size() * 48);
    for (const RevokedEntry& e : *contents.entries)
      if ((rc = putEntry(list, e)) != 0) return rc;
    putElement(tbs, 0x30, list);
  }
  put(tbs, crlExtensions(caCert, contents.number));
  tbs = element(0x30, tbs);
  Bytes signature;
  if ((rc = sign(caKey, tbs, signature)) != 0) return rc;
  Bytes body = std::move(tbs);
  put(body, *algorithm);
  putElement(body, 0x03, signature);
  Bytes out;
  out.reserve(body.size() + 6);
  putElement(out, 0x30, body);
  der.swap(out);
  return 0;
}

}  // namespace kvr::services

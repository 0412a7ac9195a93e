#include "services/crl_sign.h"

#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

constexpr uint32_t kReasonUnspecified = 0;

[[nodiscard]] bool setTime(X509_CRL* crl, int64_t seconds, int (*set)(X509_CRL*, const ASN1_TIME*)) {
  p::Asn1TimePtr t(ASN1_TIME_set(nullptr, static_cast<time_t>(seconds)));
  return t && set(crl, t.get()) == 1;
}

[[nodiscard]] int32_t addEntry(X509_CRL* crl, const RevokedEntry& e) {
  const unsigned char* q = e.serial.data();
  p::Asn1IntegerPtr serial(d2i_ASN1_INTEGER(nullptr, &q, static_cast<long>(e.serial.size())));
  if (!serial || q != e.serial.data() + e.serial.size()) return VRIQ_ERR_DECODE;
  p::X509RevokedPtr entry(X509_REVOKED_new());
  p::Asn1TimePtr when(ASN1_TIME_set(nullptr, static_cast<time_t>(e.revoked)));
  if (!entry || !when || X509_REVOKED_set_serialNumber(entry.get(), serial.get()) != 1 ||
      X509_REVOKED_set_revocationDate(entry.get(), when.get()) != 1)
    return VRIQ_ERR_FAILURE;
  if (e.reason != kReasonUnspecified) {
    p::Asn1EnumeratedPtr code(ASN1_ENUMERATED_new());
    if (!code || ASN1_ENUMERATED_set(code.get(), static_cast<long>(e.reason)) != 1 ||
        X509_REVOKED_add1_ext_i2d(entry.get(), NID_crl_reason, code.get(), 0, 0) != 1)
      return VRIQ_ERR_FAILURE;
  }
  if (X509_CRL_add0_revoked(crl, entry.get()) != 1) return VRIQ_ERR_FAILURE;
  entry.release();  // the CRL owns it now
  return 0;
}

[[nodiscard]] bool addCrlExtensions(X509_CRL* crl, X509* caCert, uint32_t number) {
  p::Asn1IntegerPtr n(ASN1_INTEGER_new());
  if (!n || ASN1_INTEGER_set_uint64(n.get(), number) != 1 ||
      X509_CRL_add1_ext_i2d(crl, NID_crl_number, n.get(), 0, 0) != 1)
    return false;
  const ASN1_OCTET_STRING* keyId = X509_get0_subject_key_id(caCert);
  if (keyId == nullptr) return true;
  p::AuthorityKeyIdPtr aki(AUTHORITY_KEYID_new());
  if (!aki) return false;
  aki->keyid = ASN1_OCTET_STRING_dup(keyId);
  return aki->keyid != nullptr && X509_CRL_add1_ext_i2d(crl, NID_authority_key_identifier, aki.get(), 0, 0) == 1;
}

}  // namespace

int32_t signCrl(X509* caCert, EVP_PKEY* caKey, const CrlContents& contents, std::vector<uint8_t>& der) {
  p::X509CrlPtr crl(X509_CRL_new());
  if (!crl || X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2) != 1 ||
      X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(caCert)) != 1 ||
      !setTime(crl.get(), contents.thisUpdate, &X509_CRL_set1_lastUpdate) ||
      !setTime(crl.get(), contents.nextUpdate, &X509_CRL_set1_nextUpdate))
    return VRIQ_ERR_FAILURE;
  if (contents.entries != nullptr)
    for (const RevokedEntry& e : *contents.entries) {
      const int32_t rc = addEntry(crl.get(), e);
      if (rc != 0) return rc;
    }
  if (!addCrlExtensions(crl.get(), caCert, contents.number)) return VRIQ_ERR_FAILURE;
  if (X509_CRL_sign(crl.get(), caKey, EVP_sha256()) <= 0) return VRIQ_ERR_FAILURE;
  const int n = i2d_X509_CRL(crl.get(), nullptr);
  if (n <= 0) return VRIQ_ERR_FAILURE;
  std::vector<uint8_t> out(static_cast<size_t>(n));
  unsigned char* q = out.data();
  if (i2d_X509_CRL(crl.get(), &q) != n) return VRIQ_ERR_FAILURE;
  der.swap(out);
  return 0;
}

}  // namespace kvr::services

#include "services/ca/ca_issuing.h"

#include <openssl/rsa.h>

#include "services/common/pki_directory.h"
#include "vqp/pki_config.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

constexpr uint32_t kRsaBit = 0;
constexpr uint32_t kSmallestKey = 2048;
constexpr uint32_t kKeyStep = 1024;

}  // namespace

int32_t checkKeyOffered(uint32_t server, uint32_t keyType, uint32_t keySize, KeyUse use) {
  if (keyType != kKeyTypeRsa) return VRIQ_ERR_UNSUPPORTED_ALGORITHM;
  KVR_PkiConfig config;
  int32_t rc = vqp::loadPkiConfig(server, config);
  if (rc != 0) return rc;
  if (!(config.keyGenerationAlgorithms & (1u << kRsaBit))) return VRIQ_ERR_UNSUPPORTED_ALGORITHM;
  uint32_t largest = use == KeyUse::kSigning ? config.maxSigningKeySize[kRsaBit] : config.maxKeyEncryptKeySize[kRsaBit];
  if (keySize < kSmallestKey || keySize > largest || keySize % kKeyStep) return VRIQ_ERR_SIZE_RANGE;
  return 0;
}

int32_t generateKey(uint32_t keyType, uint32_t keySize, p::PkeyPtr& out) {
  if (keyType != kKeyTypeRsa) return VRIQ_ERR_UNSUPPORTED_ALGORITHM;
  p::PkeyPtr key(EVP_RSA_gen(keySize));
  if (!key) return VRIQ_ERR_FAILURE;
  out = std::move(key);
  return 0;
}

int32_t hostedCaFor(Engine& e, const vqp::PkiCall& call, HostedCa& out) {
  int64_t server = call.server.entryId;
  int64_t ca = 0, host = 0;
  int32_t rc = treeCaEntry(e, ca);
  if (rc == 0) rc = dnAttribute(e, ca, kHostServer, host);
  if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND || rc == KVR_ERR_ENTRY_NOT_FOUND || (rc == 0 && host != server))
    rc = VRIQ_ERR_NO_ORGANIZATIONAL_CA;
  if (rc == 0) rc = vqp::requireAttributeRights(call, uint32_t(ca), kPublicKeyCertificate, KVR_ATTR_WRITE);
  if (rc == 0) rc = loadCaKey(e.db, ca, out.key, out.cert, &out.identity);
  if (rc == 0) out.entry = ca;
  return rc;
}

int32_t issueFromCa(Engine& e, HostedCa& ca, const CertificateFields& fields, const X509_NAME* subject,
                    EVP_PKEY* subjectKey, p::X509Ptr& out) {
  IssueInput in;
  in.fields = &fields;
  in.kind = CertificateKind::kEndEntity;
  in.subject = subject;
  in.subjectKey = subjectKey;
  in.issuer = ca.cert.get();
  in.issuerKey = ca.key.get();
  crlDistributionPoints(e, ca.entry, in.crlDistributionPoints);
  int32_t rc = 0;
  if (!takeSerial(ca.entry, ca.identity, in.serial)) rc = kNoSerialLeft;
  if (rc == 0) rc = issueCertificate(in, out);
  return rc;
}

int32_t readyToIssue(const vqp::PkiCall& call) {
  HostedCa ca;
  std::vector<std::vector<uint8_t>> fresh;
  int32_t rc = inCaTransaction([&](Engine& e) {
    int32_t found = hostedCaFor(e, call, ca);
    if (found == 0 && pooledSerials(ca.entry, ca.identity) == 0)
      found = reserveSerials(e.db, ca.entry, kSerialBlock, fresh);
    return found;
  });
  if (rc == 0) poolSerials(ca.entry, ca.identity, fresh);  // only once they are in the store
  return rc;
}

}  // namespace kvr::services

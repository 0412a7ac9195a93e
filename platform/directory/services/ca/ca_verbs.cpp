#include "services/ca/ca_verbs.h"

#include <openssl/rsa.h>

#include "engine/calls.h"
#include "services/ca/ca_issuing.h"
#include "services/ca/ca_store.h"
#include "services/ca/name_text.h"
#include "services/common/pki_directory.h"
#include "vqp/pki_config.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

constexpr uint32_t kRsaBit = 0;
constexpr uint32_t kSmallestKey = 2048;
constexpr uint32_t kKeyStep = 1024;

// What Create Organizational CA acts on: the tree's CA object, hosted here, without a key.
int32_t caToCreate(Engine& e, const vqp::PkiCall& call, int64_t& ca) {
  int64_t server = call.server.entryId;
  int32_t rc = treeCaEntry(e, ca);
  if (rc != 0) return rc;
  int64_t host = 0;
  rc = dnAttribute(e, ca, kHostServer, host);
  if (rc == 0 && host != server) rc = VRIQ_ERR_BAD_PARAMETER;  // another server hosts it
  if (rc == 0) rc = vqp::requireEntryRights(call, uint32_t(ca), KVR_ENTRY_SUPERVISOR);
  if (rc == 0 && caHasKey(e.db, ca)) rc = VRIQ_ERR_CA_EXISTS;
  return rc;
}

// Under the engine: the CA object as it is now, its certificate and sealed key, and the
// certificate on the object, in one transaction.
int32_t makeCa(const vqp::PkiCall& call, const CreateCaRequest& r, EVP_PKEY* key) {
  return inCaTransaction([&](Engine& e) {
    int64_t server = call.server.entryId;
    int64_t ca = 0;
    int32_t rc = caToCreate(e, call, ca);
    p::X509NamePtr subject;
    if (rc == 0) rc = encodeDottedName(r.cert.subject, subject);
    IssueInput in;
    in.fields = &r.cert;
    in.kind = CertificateKind::kAuthority;
    in.subject = subject.get();
    in.subjectKey = key;
    in.issuerKey = key;
    if (rc == 0) rc = newSerial(e.db, ca, in.serial);
    p::X509Ptr cert;
    if (rc == 0) rc = issueCertificate(in, cert);
    if (rc == 0) rc = storeCaKey(e.db, ca, server, key, cert.get());
    if (rc == 0)
      rc = changeOctets(e, serverContext(server), ca, KVR_MOD_REPLACE_VALUE, kPublicKeyCertificate,
                        certificateDer(cert.get()));
    return rc;
  });
}

// The checks that need no key first, so that a refused caller costs no key generation.
int32_t precheckCa(const vqp::PkiCall& call) {
  return inCaTransaction([&](Engine& e) {
    int64_t ca = 0;
    return caToCreate(e, call, ca);
  });
}

int32_t createCa(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  CreateCaRequest r;
  int32_t rc = parseCreateCaRequest(call.payload, call.payloadSize, r);
  int64_t server = call.server.entryId;
  if (rc == 0) rc = precheckCa(call);
  if (rc == 0 && r.cert.validTo <= r.cert.validFrom) rc = VRIQ_ERR_BAD_PARAMETER;
  const EVP_MD* md = nullptr;
  if (rc == 0) rc = digestFor(r.cert.signatureAlgorithm, md);
  if (rc == 0) rc = checkKeyOffered(uint32_t(server), r.keyType, r.keySize, KeyUse::kSigning);
  p::PkeyPtr key;
  if (rc == 0) rc = generateKey(r.keyType, r.keySize, key);
  if (rc == 0) rc = makeCa(call, r, key.get());
  if (rc == 0) {
    reply.clear();
    putU32(reply, r.version);
  }
  return rc;
}

// The PKCS#10 request of the key pair block, exactly its bytes and with a signature that
// verifies, and the subject: the request's when the caller gives none.
int32_t readRequest(const SignRequest& r, p::X509ReqPtr& request, p::X509NamePtr& subject) {
  const unsigned char* q = r.block.request.data;
  request.reset(d2i_X509_REQ(nullptr, &q, long(r.block.request.size)));
  if (!request || q != r.block.request.data + r.block.request.size) return VRIQ_ERR_DECODE;
  EVP_PKEY* key = X509_REQ_get0_pubkey(request.get());
  if (!key || X509_REQ_verify(request.get(), key) != 1) return VRIQ_ERR_VERIFY_FAILED;
  if (!r.cert.subject.empty()) return encodeDottedName(r.cert.subject, subject);
  subject.reset(X509_NAME_dup(X509_REQ_get_subject_name(request.get())));
  return subject ? 0 : VRIQ_ERR_FAILURE;
}

int32_t signCertificate(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  SignRequest r;
  p::X509ReqPtr request;
  p::X509NamePtr subject;
  int32_t rc = parseSignRequest(call.payload, call.payloadSize, r);
  if (rc == 0) rc = readRequest(r, request, subject);
  if (rc != 0) return rc;
  EVP_PKEY* subjectKey = X509_REQ_get0_pubkey(request.get());
  std::vector<uint8_t> der;
  auto issue = [&](Engine& e) {
    HostedCa ca;
    int32_t issued = hostedCaFor(e, call, ca);
    p::X509Ptr cert;
    if (issued == 0 && pooledSerials(ca.entry, ca.identity) == 0) issued = kNoSerialLeft;
    if (issued == 0) issued = issueFromCa(e, ca, r.cert, subject.get(), subjectKey, cert);
    if (issued == 0) der = certificateDer(cert.get());
    if (issued == 0 && der.empty()) issued = VRIQ_ERR_FAILURE;
    return issued;
  };
  rc = inCaTransaction(issue);
  if (rc == kNoSerialLeft) {  // the first of a block: reserve one, then issue
    rc = readyToIssue(call);
    if (rc == 0) rc = inCaTransaction(issue);
  }
  if (rc != 0) return rc;
  std::vector<uint8_t> out;
  putU32(out, r.version);
  putU32(out, uint32_t(der.size()));
  out.insert(out.end(), der.begin(), der.end());
  reply.swap(out);
  return 0;
}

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

int32_t answerCreateOrganizationalCa(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return createCa(call, reply); });
}

int32_t answerSignCertificate(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return signCertificate(call, reply); });
}

}  // namespace kvr::services

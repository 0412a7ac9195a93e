#include "services/ca/ca_verbs.h"

#include "engine/calls.h"
#include "services/ca/ca_issuing.h"
#include "services/ca/ca_store.h"
#include "services/ca/name_text.h"
#include "services/common/pki_directory.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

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

int32_t answerCreateOrganizationalCa(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return createCa(call, reply); });
}

int32_t answerSignCertificate(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return signCertificate(call, reply); });
}

}  // namespace kvr::services

// Create KeyPair for a server: a new key in the server's key material object, and either
// the certificate of the CA this server hosts or a request signed by the new key.

#include "engine/acl.h"
#include "engine/calls.h"
#include "engine/changes.h"
#include "services/ca/ca_issuing.h"
#include "services/ca/ca_store.h"
#include "services/ca/ca_verbs.h"
#include "services/common/kmo_objects.h"
#include "services/ca/name_text.h"
#include "services/common/pki_directory.h"
#include "services/keys/user_keys.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

constexpr uint32_t kServerKeyPair = 1;
constexpr uint32_t kUserKeyPair = 2;
constexpr uint32_t kRequestFlag = 0x4;  // public key flags: answer a request, not a certificate

bool wantsRequest(const KeyPairRequest& r) { return (r.publicKeyFlags & kRequestFlag) != 0; }

// What the request needs before a key is made: the PRX object, and the CA when it issues.
// An object that exists loses its key, certificate and chain: that asks what Write Key asks.
int32_t targets(Engine& e, const vqp::PkiCall& call, const KeyPairRequest& r, int64_t& prx, HostedCa& ca) {
  int32_t rc = prxServiceOf(e, call, prx);
  if (rc == 0) {
    int64_t kmo = 0;
    rc = findKeyMaterialObject(e, call.server.entryId, unescapedCertificateName(r.certificateName), kmo);
    if (rc == 0) rc = vqp::requireEntryRights(call, uint32_t(kmo), KVR_ENTRY_SUPERVISOR);
    else if (rc == KVR_ERR_ENTRY_NOT_FOUND) rc = 0;  // a new one needs the PRX right alone
  }
  if (rc == 0 && !wantsRequest(r)) rc = hostedCaFor(e, call, ca);
  return rc;
}

int32_t precheck(const vqp::PkiCall& call, const KeyPairRequest& r) {
  return inCaTransaction([&](Engine& e) {
    int64_t prx = 0;
    HostedCa ca;
    return targets(e, call, r, prx, ca);
  });
}

struct Made {
  std::vector<uint8_t> elementA;  // certificate or request
  U16 kmoName;
};

// The key, and the certificate (with the CA as its chain) or nothing on the object.
int32_t fillObject(Engine& e, const vqp::PkiCall& call, const KeyPairRequest& r, HostedCa& ca, int64_t kmo,
                   EVP_PKEY* key, Made& made) {
  int64_t server = call.server.entryId;
  Context asServer = serverContext(server);
  std::vector<uint8_t> sealed;
  int32_t rc = sealPrivateKey(e.db, kmoKeyContext(kmo), key, sealed);
  if (rc == 0) rc = changeOctets(e, asServer, kmo, KVR_MOD_REPLACE_VALUE, kPrivateKey, sealed);
  p::X509NamePtr subject;
  if (rc == 0 && !r.cert.subject.empty()) rc = encodeDottedName(r.cert.subject, subject);
  if (rc == 0 && !subject) subject.reset(X509_NAME_new());
  if (rc == 0 && !subject) rc = VRIQ_ERR_FAILURE;
  if (rc == 0 && wantsRequest(r)) {
    rc = signedRequest(r.cert, subject.get(), key, made.elementA);
    if (rc == 0) rc = clearAttribute(e, asServer, kmo, kPublicKeyCertificate);
    if (rc == 0) rc = clearAttribute(e, asServer, kmo, kCertificateChain);
    return rc;
  }
  p::X509Ptr cert;
  if (rc == 0) rc = issueFromCa(e, ca, r.cert, subject.get(), key, cert);
  if (rc == 0) made.elementA = certificateDer(cert.get());
  if (rc == 0) rc = changeOctets(e, asServer, kmo, KVR_MOD_REPLACE_VALUE, kPublicKeyCertificate, made.elementA);
  if (rc == 0)
    rc = changeOctets(e, asServer, kmo, KVR_MOD_REPLACE_VALUE, kCertificateChain,
                      chainValue(true, 1, certificateDer(ca.cert.get())));
  return rc;
}

int32_t makeKeyMaterial(const vqp::PkiCall& call, const KeyPairRequest& r, EVP_PKEY* key, Made& made) {
  return inCaTransaction([&](Engine& e) {
    int64_t prx = 0, kmo = 0;
    HostedCa ca;
    int32_t rc = targets(e, call, r, prx, ca);
    const int64_t server = call.server.entryId;
    if (rc == 0)
      rc = keyMaterialObject(e, serverContext(server), server, unescapedCertificateName(r.certificateName), kmo);
    if (rc == 0) rc = fillObject(e, call, r, ca, kmo, key, made);
    if (rc == 0) made.kmoName = e.fullName(kmo);
    if (rc == 0) rc = listKeyMaterial(e, call.server.entryId, prx, kmo);  // a replaced one is listed already
    return rc;
  });
}

// Version, the key pair block (B names the object on the request path), the object's name.
int32_t buildReply(const KeyPairRequest& r, const Made& made, std::vector<uint8_t>& reply) {
  if (made.kmoName.size() >= 0xFFFF) return VRIQ_ERR_BAD_PARAMETER;
  std::vector<uint8_t> out;
  putU32(out, r.version);
  putU32(out, uint32_t(made.elementA.size()));
  out.insert(out.end(), made.elementA.begin(), made.elementA.end());
  putPad(out);
  std::vector<uint8_t> b;
  if (wantsRequest(r)) putUnits(b, made.kmoName);
  putU32(out, uint32_t(b.size()));
  out.insert(out.end(), b.begin(), b.end());
  putPad(out);
  putU32(out, 0);
  out.push_back(uint8_t(made.kmoName.size()));
  out.push_back(uint8_t(made.kmoName.size() >> 8));
  putUnits(out, made.kmoName);
  reply.swap(out);
  return 0;
}

int32_t createKeyPair(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  KeyPairRequest r;
  int32_t rc = parseKeyPairRequest(call.payload, call.payloadSize, r);
  if (rc == 0 && r.keyPairType == kUserKeyPair) return createUserKeyPair(call, r, reply);
  if (rc == 0 && r.keyPairType != kServerKeyPair) rc = VRIQ_ERR_UNSUPPORTED;
  if (rc == 0 && unescapedCertificateName(r.certificateName).empty()) rc = VRIQ_ERR_BAD_PARAMETER;
  if (rc == 0 && !wantsRequest(r) && r.cert.validTo <= r.cert.validFrom) rc = VRIQ_ERR_BAD_PARAMETER;
  const EVP_MD* md = nullptr;
  if (rc == 0) rc = digestFor(r.cert.signatureAlgorithm, md);
  if (rc == 0) rc = checkKeyOffered(call.server.entryId, r.keyType, r.keySize, KeyUse::kKeyEncryption);
  if (rc == 0) rc = precheck(call, r);
  if (rc == 0 && !wantsRequest(r)) rc = readyToIssue(call);
  p::PkeyPtr key;
  if (rc == 0) rc = generateKey(r.keyType, r.keySize, key);
  Made made;
  if (rc == 0) rc = makeKeyMaterial(call, r, key.get(), made);
  if (rc == 0) rc = buildReply(r, made, reply);
  return rc;
}

}  // namespace

int32_t signedRequest(const CertificateFields& f, const X509_NAME* subject, EVP_PKEY* key,
                      std::vector<uint8_t>& der) {
  const EVP_MD* md = nullptr;
  int32_t rc = digestFor(f.signatureAlgorithm, md);
  if (rc != 0) return rc;
  p::X509ReqPtr req(X509_REQ_new());
  bool ok = req && X509_REQ_set_version(req.get(), 0) == 1 && X509_REQ_set_subject_name(req.get(), subject) == 1 &&
            X509_REQ_set_pubkey(req.get(), key) == 1 && X509_REQ_sign(req.get(), key, md) > 0;
  int n = ok ? i2d_X509_REQ(req.get(), nullptr) : 0;
  if (n <= 0) return VRIQ_ERR_FAILURE;
  der.assign(size_t(n), 0);
  unsigned char* q = der.data();
  return i2d_X509_REQ(req.get(), &q) == n ? 0 : VRIQ_ERR_FAILURE;
}

int32_t answerCreateKeyPair(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return createKeyPair(call, reply); });
}

}  // namespace kvr::services

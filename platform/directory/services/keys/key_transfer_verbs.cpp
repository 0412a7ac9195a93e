// Read Key and Write Key in every server's PKI service: the key is found or stored under
// the engine's hold in one transaction; it is wrapped or unwrapped outside it.

#include "services/keys/key_transfer_verbs.h"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "engine/calls.h"
#include "services/ca/ca_issuing.h"
#include "services/ca/ca_store.h"
#include "services/keys/key_transfer_requests.h"
#include "services/common/kmo_objects.h"
#include "services/common/pki_directory.h"
#include "services/session_keys/session_key_service.h"
#include "services/keys/user_key_requests.h"
#include "services/keys/user_keys.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

const U16 kUserCertificate = u"userCertificate";

void statusReply(int32_t status, std::vector<uint8_t>& reply) {
  reply.clear();
  putU32(reply, uint32_t(status));
}

// A DN from the tree root, with or without its leading dot.
int32_t entryNamed(Engine& e, const U16& dn, int64_t& entry) {
  if (dn.empty()) return KVR_ERR_ENTRY_NOT_FOUND;
  return e.resolve(0, Delimiters{}, dn[0] == u'.' ? dn : u"." + dn, entry);
}

// ---- Read Key ----

// The CA's key, when this server hosts the CA and the caller may take it.
int32_t caKey(Engine& e, const vqp::PkiCall& call, const U16& caDn, p::PkeyPtr& key) {
  int64_t ca = 0, host = 0;
  int32_t rc = entryNamed(e, caDn, ca);
  if (rc == 0) rc = vqp::requireEntryRights(call, uint32_t(ca), KVR_ENTRY_SUPERVISOR);
  if (rc == 0) rc = dnAttribute(e, ca, kHostServer, host);
  if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND || (rc == 0 && host != int64_t(call.server.entryId)))
    rc = VRIQ_ERR_NO_ORGANIZATIONAL_CA;
  p::X509Ptr cert;
  if (rc == 0) rc = loadCaKey(e.db, ca, key, cert);
  return rc;
}

// The key of this server's key material object for the escaped certificate name.
int32_t serverKey(Engine& e, const vqp::PkiCall& call, const U16& name, p::PkeyPtr& key) {
  int64_t kmo = 0;
  int32_t rc = findKeyMaterialObject(e, call.server.entryId, unescapedCertificateName(name), kmo);
  if (rc == 0) rc = vqp::requireEntryRights(call, uint32_t(kmo), KVR_ENTRY_SUPERVISOR);
  if (rc != 0) return rc;
  const std::vector<Value> sealed = valuesOf(e, kmo, kPrivateKey);
  if (sealed.empty()) return KVR_ERR_ENTRY_NOT_FOUND;  // an object whose key went elsewhere
  return openPrivateKey(e.db, kmoKeyContext(kmo), sealed.front().data, key);
}

int32_t readKey(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  ReadKeyRequest r;
  int32_t rc = parseReadKeyRequest(call.payload, call.payloadSize, r);
  p::PkeyPtr key;
  if (rc == 0) rc = inCaTransaction([&](Engine& e) {
    if (r.keyType == kTransferKeyCa) return caKey(e, call, r.name, key);
    if (r.keyType == kTransferKeyServer) return serverKey(e, call, r.name, key);
    return loadUserKey(e, call.identity, r.name, key);  // the owner is the caller
  });
  std::vector<uint8_t> blob;
  if (rc == 0) rc = wrapKeyForConnection(call.connection, key.get(), blob);
  if (rc == 0 && 8 + blob.size() > std::min<size_t>(call.replyRoom, kReadKeyReplyRoom)) rc = VRIQ_ERR_BUFFER_TOO_SMALL;
  statusReply(rc, reply);
  if (rc == 0) {
    putU32(reply, uint32_t(blob.size()));
    reply.insert(reply.end(), blob.begin(), blob.end());
  }
  return 0;
}

// ---- Write Key ----

// The request's certificates, decoded, each exactly its bytes.
struct Certificates {
  p::X509Ptr certificate;  // the key's; for a CA key the extra data when no certificate came
  std::vector<p::X509Ptr> chain;
};

int32_t decodeCertificate(const ByteView& der, p::X509Ptr& out) {
  const unsigned char* q = der.data;
  p::X509Ptr x(d2i_X509(nullptr, &q, long(der.size)));
  if (!x || q != der.data + der.size) return VRIQ_ERR_DECODE;
  out = std::move(x);
  return 0;
}

int32_t decodeCertificates(const WriteKeyRequest& r, EVP_PKEY* key, Certificates& out) {
  int32_t rc = 0;
  if (r.certificateCount != 0) rc = decodeCertificate(r.certificate, out.certificate);
  else if (r.keyType == kTransferKeyCa && r.extra.size != 0) rc = decodeCertificate(r.extra, out.certificate);
  for (size_t i = 0; i < r.chain.size() && rc == 0; ++i) {
    out.chain.emplace_back();
    rc = decodeCertificate(r.chain[i], out.chain.back());
  }
  if (rc == 0 && out.certificate && X509_check_private_key(out.certificate.get(), key) != 1)
    rc = VRIQ_ERR_KEY_MISMATCH;
  return rc;
}

bool selfIssued(X509* x) { return X509_check_issued(x, x) == X509_V_OK; }

// A CA certificate whose key usage, when it has one, allows certificate signing: what the
// certificates issued under it need to verify.
bool signsCertificates(X509* x) {
  const uint32_t flags = X509_get_extension_flags(x);
  return (flags & EXFLAG_INVALID) == 0 && (flags & EXFLAG_CA) != 0 && (X509_get_key_usage(x) & KU_KEY_CERT_SIGN) != 0;
}

// The object's certificate (cleared without one) and its chain values in the order given.
int32_t putCertificates(Engine& e, const Context& as, int64_t entry, const Certificates& c) {
  int32_t rc = c.certificate ? changeOctets(e, as, entry, KVR_MOD_REPLACE_VALUE, kPublicKeyCertificate,
                                            certificateDer(c.certificate.get()))
                             : clearAttribute(e, as, entry, kPublicKeyCertificate);
  if (rc == 0) rc = clearAttribute(e, as, entry, kCertificateChain);
  for (size_t i = 0; i < c.chain.size() && rc == 0; ++i) {
    if (i >= 0xFFFF) return VRIQ_ERR_SIZE_RANGE;
    X509* x = c.chain[i].get();
    rc = changeOctets(e, as, entry, i == 0 ? KVR_MOD_REPLACE_VALUE : KVR_MOD_ADD_VALUE, kCertificateChain,
                      chainValue(selfIssued(x), uint16_t(i + 1), certificateDer(x)));
  }
  return rc;
}

int32_t writeCaKey(Engine& e, const vqp::PkiCall& call, const WriteKeyRequest& r, EVP_PKEY* key,
                   const Certificates& c) {
  const int64_t server = call.server.entryId;
  int64_t ca = 0;
  int32_t rc = r.owner.empty() ? treeCaEntry(e, ca) : entryNamed(e, r.owner, ca);
  if (rc == 0 && !hasClass(e, ca, kCaClass)) rc = VRIQ_ERR_BAD_PARAMETER;
  if (rc == 0) rc = vqp::requireEntryRights(call, uint32_t(ca), KVR_ENTRY_SUPERVISOR);
  int64_t host = server;
  if (rc == 0 && !r.lastName.empty()) rc = entryNamed(e, r.lastName, host);
  if (rc == 0 && host != server) rc = VRIQ_ERR_BAD_PARAMETER;  // the key stays with the server it came to
  if (rc == 0 && !c.certificate) rc = VRIQ_ERR_CERT_MISSING;   // a CA signs with its certificate
  if (rc == 0 && !signsCertificates(c.certificate.get())) rc = VRIQ_ERR_BAD_PARAMETER;
  if (rc != 0) return rc;
  const Context as = serverContext(server);
  rc = storeCaKey(e.db, ca, server, key, c.certificate.get());
  if (rc == 0) rc = putCertificates(e, as, ca, c);
  if (rc == 0) rc = changeName(e, as, ca, KVR_MOD_REPLACE_VALUE, kHostServer, e.fullName(server));
  return rc;
}

int32_t writeServerKey(Engine& e, const vqp::PkiCall& call, const WriteKeyRequest& r, EVP_PKEY* key,
                       const Certificates& c, U16& kmoName) {
  const int64_t server = call.server.entryId;
  const U16 certificateName = unescapedCertificateName(r.name);
  if (certificateName.empty()) return VRIQ_ERR_BAD_PARAMETER;
  int64_t prx = 0, kmo = 0;
  int32_t rc = prxServiceOf(e, call, prx);
  if (rc != 0) return rc;
  // The caller's own rights make and change the object, which need not be the server's yet.
  const Context as = callerContext(call);
  rc = findKeyMaterialObject(e, server, certificateName, kmo);
  if (rc == 0) rc = vqp::requireEntryRights(call, uint32_t(kmo), KVR_ENTRY_SUPERVISOR);  // it has a key to lose
  else if (rc == KVR_ERR_ENTRY_NOT_FOUND) rc = keyMaterialObject(e, as, server, certificateName, kmo);
  std::vector<uint8_t> sealed;
  if (rc == 0) rc = sealPrivateKey(e.db, kmoKeyContext(kmo), key, sealed);
  if (rc == 0) rc = changeOctets(e, as, kmo, KVR_MOD_REPLACE_VALUE, kPrivateKey, sealed);
  if (rc == 0) rc = putCertificates(e, as, kmo, c);
  if (rc == 0) kmoName = e.fullName(kmo);
  if (rc == 0) rc = changeName(e, as, prx, KVR_MOD_ADD_VALUE, kKeyMaterialDn, kmoName);
  if (rc == KVR_ERR_VALUE_PRESENT) rc = 0;  // a replaced key's object is listed already
  // The answer must reach the caller whole, or nothing is kept.
  if (rc == 0 && 6 + 2 * kmoName.size() > std::min<size_t>(call.replyRoom, 4 + 2 + 2 * 0xFFFF))
    rc = VRIQ_ERR_BUFFER_TOO_SMALL;
  return rc;
}

int32_t writeUserKey(Engine& e, const vqp::PkiCall& call, const WriteKeyRequest& r, EVP_PKEY* key,
                     const Certificates& c) {
  if (r.name.empty() || r.name.size() >= kMaxKeyIdUnits) return VRIQ_ERR_BAD_PARAMETER;
  int64_t user = call.identity;
  int32_t rc = r.owner.empty() ? 0 : entryNamed(e, r.owner, user);
  if (rc == 0) rc = vqp::requireAttributeRights(call, uint32_t(user), kUserCertificate, KVR_ATTR_WRITE);
  if (rc == 0) rc = keepUserKey(e, user, call.server.entryId, r.name, key);
  if (rc == 0)
    rc = writeUserCertificate(e, call, user, r.name, e.fullName(call.server.entryId), c.certificate.get(),
                              c.certificate ? certificateDer(c.certificate.get()) : std::vector<uint8_t>());
  return rc;
}

int32_t writeKey(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  WriteKeyRequest r;
  int32_t rc = parseWriteKeyRequest(call.payload, call.payloadSize, r);
  p::PkeyPtr key;
  if (rc == 0) rc = unwrapKeyFromConnection(call.connection, r.wrapped.data, r.wrapped.size, key);
  Certificates c;
  if (rc == 0) rc = decodeCertificates(r, key.get(), c);
  U16 kmoName;
  if (rc == 0) rc = inCaTransaction([&](Engine& e) {
    if (r.keyType == kTransferKeyCa) return writeCaKey(e, call, r, key.get(), c);
    if (r.keyType == kTransferKeyServer) return writeServerKey(e, call, r, key.get(), c, kmoName);
    return writeUserKey(e, call, r, key.get(), c);
  });
  statusReply(rc, reply);
  if (rc == 0 && r.keyType == kTransferKeyServer) {
    reply.push_back(uint8_t(kmoName.size()));
    reply.push_back(uint8_t(kmoName.size() >> 8));
    for (char16_t u : kmoName) {
      reply.push_back(uint8_t(u));
      reply.push_back(uint8_t(u >> 8));
    }
  }
  return 0;
}

}  // namespace

int32_t answerReadKey(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return readKey(call, reply); });
}

int32_t answerWriteKey(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return writeKey(call, reply); });
}

}  // namespace kvr::services

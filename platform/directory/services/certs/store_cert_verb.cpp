/*
 * Stores the certificates of a request on a key material object. storeCertificates first settles
 * what needs no directory: the payload's shape, the decoding of every certificate and the room for
 * the reply. Then, inside one inCaTransaction call, targetObject finds the object or has it made
 * and storeOnObject writes to it. Rights are checked for the caller, while the changes run in the
 * server's context. A leading certificate or chain that was not sent leaves its attribute as it
 * was.
 */
#include "services/certs/store_cert_verb.h"

#include "engine/acl.h"
#include "services/ca/ca_issuing.h"
#include "services/ca/ca_store.h"
#include "services/common/kmo_objects.h"
#include "services/common/pki_directory.h"
#include "services/certs/store_cert_request.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

constexpr size_t kMaxChain = 255;  // positions of 256 and more would read back big-endian
const U16 kIdentifier = u" - ";

struct Certificates {
  p::X509Ptr leading;  // null: none sent
  std::vector<std::vector<uint8_t>> chain;
};

int32_t decoded(const ByteView& der, p::X509Ptr& out) {
  const unsigned char* q = der.data;
  out.reset(der.size == 0 ? nullptr : d2i_X509(nullptr, &q, long(der.size)));
  // d2i_X509 moves q past what it read, so bytes after the certificate are an error. A length of 0
  // fails as well, which is why checkCertificates skips the call for an absent leading
  // certificate.
  return out && q == der.data + der.size ? 0 : VRIQ_ERR_DECODE;
}

// Every certificate sent is one X.509 certificate in DER, exactly its bytes.
int32_t checkCertificates(const StoreCertificatesRequest& r, Certificates& out) {
  if (r.further.size() > kMaxChain) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = r.leading.size == 0 ? 0 : decoded(r.leading, out.leading);
  for (const ByteView& v : r.further) {
    p::X509Ptr cert;
    if (rc == 0) rc = decoded(v, cert);
    if (rc == 0) out.chain.emplace_back(v.data, v.data + v.size);
  }
  return rc;
}

// The certificate name of "<name> - <DN of this server>", for any " - " whose rest names
// the server; false when none does.
bool abbreviatedFor(Engine& e, int64_t server, const U16& name, U16& certificateName) {
  for (size_t at = name.find(kIdentifier); at != U16::npos; at = name.find(kIdentifier, at + 1)) {
    int64_t named = 0;
    // For "Web - East - SRV.ORG" the first rest is "East - SRV.ORG"; if that does not name the
    // server, "SRV.ORG" is tried next and gives "Web - East". A separator at 0 would leave an
    // empty name.
    if (at == 0 || e.resolve(0, Delimiters{}, name.substr(at + kIdentifier.size()), named) != 0 || named != server)
      continue;
    certificateName = name.substr(0, at);
    return true;
  }
  return false;
}

int32_t targetObject(Engine& e, const vqp::PkiCall& call, const U16& name, int64_t& kmo) {
  int64_t object = 0;
  const bool resolved = e.resolve(0, Delimiters{}, name, object) == 0;
  if (resolved && hasClass(e, object, kKeyMaterialClass)) {
    kmo = object;
    return 0;
  }
  U16 certificateName;
  // A name that resolves to an object of another class is a bad parameter; one that resolves to
  // nothing is not found.
  if (!abbreviatedFor(e, call.server.entryId, name, certificateName))
    return resolved ? VRIQ_ERR_BAD_PARAMETER : KVR_ERR_ENTRY_NOT_FOUND;
  int64_t prx = 0;
  int32_t rc = prxServiceOf(e, call, prx);
  if (rc == 0) rc = keyMaterialObject(e, serverContext(call.server.entryId), call.server.entryId,
                                     unescapedCertificateName(certificateName), kmo);
  if (rc == 0) rc = listKeyMaterial(e, call.server.entryId, prx, kmo);
  return rc;
}

// The certificate's public key is the one of the object's private key, when it holds one
// (an object made by this verb holds none).
int32_t keyMatches(Engine& e, int64_t kmo, X509* cert) {
  const std::vector<Value> sealed = valuesOf(e, kmo, kPrivateKey);
  if (sealed.empty()) return 0;
  p::PkeyPtr key;
  int32_t rc = openPrivateKey(e.db, kmoKeyContext(kmo), sealed.front().data, key);
  const EVP_PKEY* pub = rc == 0 ? X509_get0_pubkey(cert) : nullptr;
  // EVP_PKEY_eq can also return negative values, as for keys of different types, so anything but 1
  // is a mismatch.
  if (rc == 0 && (pub == nullptr || EVP_PKEY_eq(key.get(), pub) != 1)) rc = VRIQ_ERR_KEY_MISMATCH;
  return rc;
}

int32_t storeOnObject(Engine& e, const vqp::PkiCall& call, const StoreCertificatesRequest& r,
                      const Certificates& certs, int64_t kmo) {
  const Context asServer = serverContext(call.server.entryId);
  int32_t rc = 0;
  if (certs.leading) {
    // Rights and key are settled before the write, so a certificate for another key does not
    // replace the stored one.
    rc = vqp::requireAttributeRights(call, uint32_t(kmo), kPublicKeyCertificate, KVR_ATTR_WRITE);
    if (rc == 0) rc = keyMatches(e, kmo, certs.leading.get());
    if (rc == 0)
      rc = changeOctets(e, asServer, kmo, KVR_MOD_REPLACE_VALUE, kPublicKeyCertificate,
                        std::vector<uint8_t>(r.leading.data, r.leading.data + r.leading.size));
  }
  if (rc == 0 && !certs.chain.empty()) {
    rc = vqp::requireAttributeRights(call, uint32_t(kmo), kCertificateChain, KVR_ATTR_WRITE);
    std::vector<std::vector<uint8_t>> values;
    // rootIndex counts the further certificates from 1: with 2 sent and an index of 2, position 2
    // gets the flag. An index of 0 or beyond the chain flags none.
    for (size_t i = 0; i < certs.chain.size(); ++i)
      values.push_back(chainValue(i + 1 == r.rootIndex, uint16_t(i + 1), certs.chain[i]));
    if (rc == 0) rc = replaceOctetValues(e, asServer, kmo, kCertificateChain, values);
  }
  return rc;
}

int32_t storeCertificates(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  StoreCertificatesRequest r;
  int32_t rc = parseStoreCertificatesRequest(call.payload, call.payloadSize, r);
  if (rc == 0 && r.version != 0) rc = VRIQ_ERR_UNSUPPORTED;  // no extra name is taken here
  Certificates certs;
  if (rc == 0) rc = checkCertificates(r, certs);
  // The room is checked before the transaction, so a change is not made and then answered with
  // this error.
  if (rc == 0 && call.replyRoom < 4) rc = VRIQ_ERR_BUFFER_TOO_SMALL;
  if (rc == 0)
    rc = inCaTransaction([&](Engine& e) {
      int64_t kmo = 0;
      int32_t step = targetObject(e, call, r.objectDn, kmo);
      if (step == 0) step = storeOnObject(e, call, r, certs, kmo);
      return step;
    });
  if (rc != 0) return rc;
  std::vector<uint8_t> out;
  putU32(out, r.version);
  reply.swap(out);
  return 0;
}

}  // namespace

int32_t answerStoreCertificates(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return storeCertificates(call, reply); });
}

}  // namespace kvr::services

// Create KeyPair for a user: a new key kept sealed under the user and nickname, and either
// the certificate of the CA this server hosts, written to the user's entry with its info
// record, or a request signed by the new key for a separate signing server.

#include <algorithm>

#include "engine/acl.h"
#include "engine/changes.h"
#include "engine/text.h"
#include "engine/values.h"
#include "engine/vqp_link.h"
#include "services/ca/ca_issuing.h"
#include "services/ca/ca_verbs.h"
#include "services/ca/name_text.h"
#include "services/common/pki_directory.h"
#include "services/keys/user_cert_records.h"
#include "services/keys/user_key_requests.h"
#include "services/keys/user_keys.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

constexpr uint32_t kRequestFlag = 0x4;
const U16 kUserCertificate = u"userCertificate";

int32_t makeUserKey(const vqp::PkiCall& call, const KeyPairRequest& r, uint32_t user, EVP_PKEY* key,
                    std::vector<uint8_t>& elementA) {
  return inCaTransaction([&](Engine& e) {
    HostedCa ca;
    const bool request = (r.publicKeyFlags & kRequestFlag) != 0;
    int32_t rc = request ? 0 : hostedCaFor(e, call, ca);
    if (rc == 0) rc = keepUserKey(e, user, call.server.entryId, r.certificateName, key);
    p::X509NamePtr subject;
    if (rc == 0 && !r.cert.subject.empty()) rc = encodeDottedName(r.cert.subject, subject);
    if (rc == 0 && !subject) subject.reset(X509_NAME_new());
    if (rc == 0 && !subject) rc = VRIQ_ERR_FAILURE;
    if (rc != 0) return rc;
    if (request) return signedRequest(r.cert, subject.get(), key, elementA);
    p::X509Ptr cert;
    rc = issueFromCa(e, ca, r.cert, subject.get(), key, cert);
    if (rc == 0) elementA = certificateDer(cert.get());
    if (rc == 0) rc = writeUserCertificate(e, call, user, r.certificateName,
                                         r.rightsServer.empty() ? e.fullName(call.server.entryId) : r.rightsServer,
                                         cert.get(), elementA);
    return rc;
  });
}

// Version, A (certificate or request), B empty, no list, the nickname as the reply name.
void userReply(const KeyPairRequest& r, const std::vector<uint8_t>& elementA, std::vector<uint8_t>& reply) {
  std::vector<uint8_t> out;
  putU32(out, r.version);
  putU32(out, uint32_t(elementA.size()));
  out.insert(out.end(), elementA.begin(), elementA.end());
  putPad(out);
  putU32(out, 0);
  putU32(out, 0);
  const U16& name = r.certificateName;
  out.push_back(uint8_t(name.size()));
  out.push_back(uint8_t(name.size() >> 8));
  putUnits(out, name);
  reply.swap(out);
}

}  // namespace

// The caller acting on the user's entry with its own rights.
Context callerContext(const vqp::PkiCall& call) {
  Context c;
  c.identity = call.identity;
  c.loggedIn = true;
  c.authenticated = true;
  c.server = call.server.entryId;
  return c;
}

namespace {

constexpr uint32_t kStatusEmbedded = 1;  // the record holds the certificate itself
constexpr uint32_t kStatusStored = 4;
constexpr uint32_t kVendorID = 3;
const U16 kUserCertificateInfo = u"KVRPKI:userCertificateInfo";

// A value the entry holds already counts as added.
int32_t addValueAs(Engine& e, const Context& as, int64_t entry, KVR_Value record) {
  int32_t rc = applyRecords(e, as, entry, 1, &record, true);
  if (rc == KVR_ERR_ATTRIBUTE_PRESENT) {
    record.operation = KVR_MOD_ADD_VALUE;
    rc = applyRecords(e, as, entry, 1, &record, true);
  }
  return rc == KVR_ERR_VALUE_PRESENT ? 0 : rc;
}

// The signature of a certificate value; empty for one that does not decode.
std::vector<uint8_t> signatureOf(const std::vector<uint8_t>& der) {
  const unsigned char* q = der.data();
  p::X509Ptr x(d2i_X509(nullptr, &q, long(der.size())));
  const ASN1_BIT_STRING* signature = nullptr;
  if (x && q == der.data() + der.size()) X509_get0_signature(&signature, nullptr, x.get());
  return signature ? std::vector<uint8_t>(signature->data, signature->data + signature->length)
                   : std::vector<uint8_t>();
}

// The value itself, as read (its volume DN is not resolved again: the server it names may be
// gone), with the right to write its attribute.
int32_t removeValueAs(Engine& e, const Context& as, int64_t entry, const Value& v) {
  int32_t rc = checkWrite(e, as, entry, v.attr);
  if (rc == 0 && !deleteValue(e, v.id)) rc = VRIQ_ERR_FAILURE;
  return rc;
}

// Takes away the nickname's info records, and the certificates only they name: the key they
// belonged to is being replaced. Records of other nicknames keep their certificates.
int32_t dropNicknameRecords(Engine& e, const Context& as, int64_t user, const U16& nickname) {
  std::vector<std::vector<uint8_t>> dropped, kept;
  for (const Value& v : valuesOf(e, user, kUserCertificateInfo)) {
    U16 name;
    std::vector<uint8_t> data;
    if (v.syntax != KVR_SYNTAX_PATH || !readPackedInfoRecord(v.s2, name, data)) continue;
    const bool embedded = (v.num & kStatusEmbedded) != 0;  // no certificate value to go with it
    if (!equalsFolded(name, nickname)) {
      if (!embedded) kept.push_back(std::move(data));
      continue;
    }
    int32_t rc = removeValueAs(e, as, user, v);
    if (rc != 0) return rc;
    if (!embedded) dropped.push_back(std::move(data));
  }
  if (dropped.empty()) return 0;
  for (const Value& v : valuesOf(e, user, kUserCertificate)) {
    if (v.syntax != KVR_SYNTAX_OCTETS) continue;
    const std::vector<uint8_t> signature = signatureOf(v.data);
    auto named = [&](const std::vector<std::vector<uint8_t>>& list) {
      return !signature.empty() && std::find(list.begin(), list.end(), signature) != list.end();
    };
    if (!named(dropped) || named(kept)) continue;
    int32_t rc = removeValueAs(e, as, user, v);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

int32_t writeUserCertificate(Engine& e, const vqp::PkiCall& call, int64_t user, const U16& nickname,
                             const U16& server, X509* cert, const std::vector<uint8_t>& der) {
  const Context as = callerContext(call);
  int32_t rc = dropNicknameRecords(e, as, user, nickname);
  if (rc != 0 || cert == nullptr) return rc;
  rc = addValueAs(e, as, user,
                  KVR_Value{KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_OCTETS, 0, uint32_t(der.size()),
                            kUserCertificate.c_str(), 0, 0, der.data()});
  if (rc != 0) return rc;
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  if (signature == nullptr) return VRIQ_ERR_FAILURE;
  const std::vector<uint8_t> sig(signature->data, signature->data + signature->length);
  const U16 path = packedInfoRecord(kVendorID, nickname, sig);
  const KVR_Path value{kStatusStored, server.c_str(), path.c_str()};
  return addValueAs(e, as, user,
                    KVR_Value{KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_PATH, 0, 0, kUserCertificateInfo.c_str(), 0, 0,
                              &value});
}

int32_t createUserKeyPair(const vqp::PkiCall& call, const KeyPairRequest& r, std::vector<uint8_t>& reply) {
  if (r.userDN.empty() || r.certificateName.empty() || r.certificateName.size() >= kMaxKeyIdUnits)
    return VRIQ_ERR_BAD_PARAMETER;
  if ((r.publicKeyFlags & kRequestFlag) == 0 && r.cert.validTo <= r.cert.validFrom) return VRIQ_ERR_BAD_PARAMETER;
  uint32_t user = 0;
  int32_t rc = entryOfName(r.userDN[0] == u'.' ? r.userDN : u"." + r.userDN, user);
  if (rc == 0) rc = vqp::requireAttributeRights(call, user, kUserCertificate, KVR_ATTR_WRITE);
  const EVP_MD* md = nullptr;
  if (rc == 0) rc = digestFor(r.cert.signatureAlgorithm, md);
  if (rc == 0) rc = checkKeyOffered(call.server.entryId, r.keyType, r.keySize, KeyUse::kKeyEncryption);
  if (rc == 0 && (r.publicKeyFlags & kRequestFlag) == 0) rc = readyToIssue(call);
  p::PkeyPtr key;
  if (rc == 0) rc = generateKey(r.keyType, r.keySize, key);
  std::vector<uint8_t> elementA;
  if (rc == 0) rc = makeUserKey(call, r, user, key.get(), elementA);
  if (rc == 0) userReply(r, elementA, reply);
  return rc;
}

}  // namespace kvr::services

// A key pair and certificate for a user: Create KeyPair to the key-generation server, and
// either the certificate it issues (the service writes it to the user entry), or Sign
// Certificate with the reply's key pair block to the signing server and the store of the
// issued certificate with its record on the user entry.

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/context/directory_context.h"
#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "core/pki_requests/certificate_request_arguments.h"
#include "core/pki_requests/directory_steps.h"
#include "core/pki_requests/key_pair_request.h"
#include "core/pki_requests/sign_certificate.h"
#include "core/trace/trace.h"
#include "core/transport/pki_request.h"
#include "osa/osa_memory.h"
#include "toolkit/unicode/sec_uni.h"
#include "user/certs/user_entry.h"
#include "user/certs/user_list.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kReplySize = 65536;
constexpr uint32_t kKeyPairTypeUser = 2;
constexpr uint32_t kSkipNicknameCheck = 0x4000;
constexpr uint32_t kVendorID = 3;

// The call's arguments in one bundle for the helpers. The pointers are borrowed from the caller
// and not freed here. It is filled by position, with the base's members in the inner braces, so a
// new field also needs its place in CreateUserCertificate's initializer.
struct UserCertArguments : vriq::pki::CertificateRequestArguments {
  const char16_t* keyGenServerDN;
  const char16_t* signingServerDN;
  const char16_t* userDN;
  const char16_t* nickname;

  bool signingServerGiven() const { return vriq::pki::serverGiven(signingServerDN); }
  // Picks the route after the key pair reply: when set, the reply's block goes to the signing
  // server; when clear, the reply already carries the certificate.
  bool signing() const { return (publicKeyFlags & vriq::pki::kPublicKeyFlagRequest) != 0; }
};

// The user sender's names after the common lines.
void traceRequest(const vriq::pki::KeyPairFields& f) {
  vriq::pki::traceKeyPairFields(f);
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "userDN: %s \n", f.userDN);
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "nickName: %s \n", f.certificateName);
  // The name is tested by its first unit, so it has to be a string that is empty when unset, not
  // null.
  if (f.rightsServerDN[0] != 0)
    UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "mDefaultDSReplicaServerDN: %s \n", f.rightsServerDN);
  else
    TraceConvert(VRIQ_TRACE_CATEGORY, "mDefaultDSReplicaServerDN is not set \n");
}

// The nickname must not be in use yet (unless the caller waives the check).
int32_t checkNickname(VRIQ& v, const UserCertArguments& a) {
  if ((a.publicKeyFlags & kSkipNicknameCheck) != 0) return 0;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Checking nickname uniqueness --\n");
  // A non-null nickname sends this call to ReadUserCertificate, which takes none of the other
  // criteria. An entry with no info records comes back as 0 with an empty list, so the count
  // tested below, not rc, tells a used nickname from a free one.
  const int32_t rc =
      v.FindUserCertificates(a.userDN, a.nickname, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0);
  if (rc != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "FindUserCertificates return %d \n", rc);
    return rc;
  }
  if (v.NumberOfUserCerts() != 0) {
    v.FreeUserCerts();  // an early failure leaves the list empty
    TraceConvert(VRIQ_TRACE_CATEGORY, "  Nickname is in use!!! Setting ccode to %d\n", VRIQ_ERR_NICKNAME_IN_USE);
    return VRIQ_ERR_NICKNAME_IN_USE;
  }
  TraceConvert(VRIQ_TRACE_CATEGORY, "  Nickname is not in use.\n");
  return 0;
}

int32_t openConnections(VRIQ& v, const UserCertArguments& a) {
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Key Generation Server DN: %s \n", a.keyGenServerDN);
  int32_t rc = v.OpenServerConn(a.keyGenServerDN);
  if (rc != 0) {
    UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Failed to open connection to %s \n", a.keyGenServerDN);
    return rc;
  }
  // Optional here, because CreateUserCertificate has already refused a signing request without a
  // signing server. When one is given it is opened even if signing() is false.
  if (!a.signingServerGiven()) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "Signing Server DN is NULL\n");
    return 0;
  }
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Signing Server DN: %s \n", a.signingServerDN);
  rc = v.OpenCaConn(a.signingServerDN);
  if (rc != 0) UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Failed to open connection to %s \n", a.signingServerDN);
  return rc;
}

// Sign Certificate with the key pair block kept in mCSR; the certificate into the list.
int32_t signKeyPairBlock(VRIQ& v, const UserCertArguments& a, const vriq::pki::ExtensionRecords& records) {
  vriq::pki::PkiRequest payload;
  uint32_t version = 0;
  // rc carries the first failure down the chain: later steps run only while it is 0, so the 64 KiB
  // reply buffer is allocated only for a request that was built. The builder also sets version,
  // which is handed on to the reader of the reply.
  int32_t rc =
      vriq::pki::buildKeyPairBlockSignRequest(a, records, v.mCSR, v.mCSRSize, a.keyGenServerDN, payload, &version);
  std::vector<uint8_t> reply;
  uint32_t received = 0;
  if (rc == 0) {
    reply.resize(kReplySize);
    rc = vriq::pki::sendPkiRequest(static_cast<uint32_t>(v.mCaConn), vriq::pki::kVerbSignCertificate, payload,
                                   reply, &received);
    TraceConvert(VRIQ_TRACE_CATEGORY, "VXCPKIFragmentRequest  for Sign Certificate returned %d \n", rc);
  }
  const uint8_t* der = nullptr;
  uint32_t length = 0;
  if (rc == 0) rc = vriq::pki::readSignCertificateReply(reply.data(), received, version, &der, &length);
  if (rc == 0) rc = vriq::user::appendUserCert(v, a.nickname, der, length, nullptr, 0, 0, kVendorID);
  return rc;
}

int32_t keepKeyPairBlock(VRIQ& v, const vriq::pki::KeyPairReply& r) {
  uint8_t* copy = OSA_CopyBytes(r.block, r.blockLength);
  if (copy == nullptr) return KVR_ERR_NO_MEMORY;
  std::free(v.mCSR);
  v.mCSR = copy;
  v.mCSRSize = r.blockLength;
  return 0;
}

int32_t createUserCertificate(VRIQ& v, const UserCertArguments& a) {
  int32_t rc = checkNickname(v, a);
  if (rc != 0) return rc;
  const uint32_t version = a.extensions != nullptr ? 4 : 3;
  v.FreeUserCerts();
  vriq::pki::ExtensionRecords records;
  const vriq::pki::ExtensionDefaults defaults{1, nullptr, 1, 0x200u | (a.privateKeyFlags != 0 ? 0x10000u : 0u)};
  rc = vriq::pki::prepareRequestExtensions(a, defaults, records);
  if (rc == 0) rc = openConnections(v, a);
  if (rc != 0) return rc;

  vriq::pki::KeyPairFields fields{version,         a.keyType,          a.keySize, kKeyPairTypeUser,
                                 a.privateKeyFlags, a.publicKeyFlags, a.signatureAlgorithm,
                                 a.flags,         a.validFrom,        a.validTo, a.subjectDN,
                                 &records,        a.extensions,       a.userDN,  a.nickname,
                                 v.mDefaultDSReplicaServerDN};
  fields.padNameAlways = true;
  traceRequest(fields);
  vriq::pki::PkiRequest payload;
  size_t lastField = 0;
  rc = vriq::pki::buildKeyPairRequest(fields, payload, &lastField);
  std::vector<uint8_t> reply;
  uint32_t received = 0;
  if (rc == 0) {
    reply.resize(kReplySize);
    rc = vriq::pki::sendPkiRequest(static_cast<uint32_t>(v.mServerConn), vriq::pki::kVerbCreateKeyPair, payload,
                                   reply, &received);
    TraceConvert(VRIQ_TRACE_CATEGORY, "VXCPKIFragmentRequest for Create KeyPair returned %d \n", rc);
  }
  vriq::pki::KeyPairReply answer;
  // The name that ends the reply is the service's business: the user side does not read it.
  if (rc == 0)
    rc = vriq::pki::readKeyPairReply(reply.data(), received, version, answer, vriq::pki::ReplyName::kNotRead);
  if (rc != 0) return rc;
  if (!a.signing()) {
    rc = vriq::user::appendUserCert(v, a.nickname, answer.elementA, answer.lengthA, nullptr, 0, 0, kVendorID);
    if (rc == 0 && (answer.lengthB != 0 || answer.listCount != 0)) rc = VRIQ_ERR_FAILURE;
    return rc;
  }
  rc = keepKeyPairBlock(v, answer);
  reply = std::vector<uint8_t>();
  if (rc == 0) rc = signKeyPairBlock(v, a, records);
  if (rc != 0) return rc;
  const KVR_CONTEXT c = vriq::dirContext(v.mContext);
  if (ZQCConnectToServerByName(c, a.keyGenServerDN) == 0) (void)ZQCAuthenticateConnection(c);
  return v.StoreUserCertificate(a.userDN, a.nickname, a.signingServerDN, 1, v.mUserCerts->certificate,
                                v.mUserCerts->certificateLength, kVendorID);
}

}  // namespace

int32_t VRIQ::CreateUserCertificate(const char16_t* keyGenServerDN, const char16_t* signingServerDN,
                                    const char16_t* userDN, const char16_t* nickname, uint32_t keyType,
                                    uint32_t keySize, const char16_t* subjectDN, uint32_t signatureAlgorithm,
                                    uint32_t flags, uint32_t validFrom, uint32_t validTo, uint32_t publicKeyFlags,
                                    uint32_t privateKeyFlags, const VRIQ_Extension* keyUsage,
                                    const VRIQ_Extension* basicConstraints, const VRIQ_ExtAltNames* altNames,
                                    const VRIQ_Extension* securityAttribute,
                                    const VRIQ_ASN1_Extensions* extensions) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Entering CreateUserCertificate \n");
  if (keyGenServerDN == nullptr || userDN == nullptr || nickname == nullptr ||
      SEC_unilen(nickname) > vriq::user::kMaxNicknameUnits) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "Bad paramaters #1 \n");
    return VRIQ_ERR_BAD_PARAMETER;
  }
  const UserCertArguments a{{keyType, keySize, subjectDN, signatureAlgorithm, flags, validFrom, validTo,
                             publicKeyFlags, privateKeyFlags, keyUsage, basicConstraints, altNames,
                             securityAttribute, extensions},
                            keyGenServerDN,
                            signingServerDN,
                            userDN,
                            nickname};
  if (a.signing() && !a.signingServerGiven()) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "Bad paramaters #2 \n");
    return VRIQ_ERR_BAD_PARAMETER;
  }
  TraceConvert(VRIQ_TRACE_CATEGORY, "Initial Paramaters OK \n");
  const int32_t rc = vriq::user::entryOperation([&] {
    // The nickname check empties the certificate list, which the texts may point into.
    const vriq::HeldText user(userDN), name(nickname), subject(subjectDN);
    UserCertArguments held = a;
    held.userDN = user.get();
    held.nickname = name.get();
    held.subjectDN = subject.get();
    return createUserCertificate(*this, held);
  });
  CloseServerConn();
  CloseCaConn();
  TraceConvert(VRIQ_TRACE_CATEGORY, "Exiting CreateUserCertificate with ccode %d \n", rc);
  return rc;
}

// A key pair and certificate for a user: the nickname check, then the key pair flow
// (core/pki_requests/key_pair_certificate.h) with the user's fields: key pair type 2, the
// public key flags unchanged, the user DN, the nickname, the preferred directory server, no
// fallback; the certificate becomes the one entry of the user-certificate list. Either the
// key-generation server issues it (the service writes it to the user entry), or, signed
// by the signing server, it is stored with its record on the user entry here.

#include <new>

#include "core/context/directory_context.h"
#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "core/pki_requests/certificate_request_arguments.h"
#include "core/pki_requests/directory_steps.h"
#include "core/pki_requests/key_pair_certificate.h"
#include "core/pki_requests/key_pair_request.h"
#include "core/trace/trace.h"
#include "toolkit/unicode/sec_uni.h"
#include "user/certs/user_entry.h"
#include "user/certs/user_list.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kKeyPairTypeUser = 2;
constexpr uint32_t kSecurityAttributeUser = 0x200;
constexpr uint32_t kSkipNicknameCheck = 0x4000;
constexpr uint32_t kVendorID = 3;

struct UserCertArguments {
  const char16_t* userDN;
  const char16_t* nickname;
  vriq::pki::KeyPairArguments keyPair;  // asking a request means signing it on the signing server

  bool signing() const { return keyPair.asksRequest(); }
};

// The user sender's names after the common lines.
void traceUserNames(const vriq::pki::KeyPairFields& f) {
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "userDN: %s \n", f.userDN);
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "nickName: %s \n", f.certificateName);
  if (f.rightsServerDN[0] != 0)
    UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "mDefaultDSReplicaServerDN: %s \n", f.rightsServerDN);
  else
    TraceConvert(VRIQ_TRACE_CATEGORY, "mDefaultDSReplicaServerDN is not set \n");
}

// The issued certificate becomes the list's entry under the nickname.
int32_t keepUserCertificate(VRIQ& v, const vriq::pki::KeyPairSide& side, const uint8_t* der, uint32_t length) {
  return vriq::user::appendUserCert(v, side.certificateName, der, length, nullptr, 0, 0, kVendorID);
}

// The nickname must not be in use yet (unless the caller waives the check).
int32_t checkNickname(VRIQ& v, const UserCertArguments& a) {
  if ((a.keyPair.request.publicKeyFlags & kSkipNicknameCheck) != 0) return 0;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Checking nickname uniqueness --\n");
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

int32_t createUserCertificate(VRIQ& v, const UserCertArguments& a) {
  int32_t rc = checkNickname(v, a);
  if (rc != 0) return rc;
  v.FreeUserCerts();
  vriq::pki::ExtensionRecords records;
  rc = vriq::pki::prepareKeyPairExtensions(a.keyPair.request, kSecurityAttributeUser, records);
  if (rc != 0) return rc;
  const vriq::pki::KeyPairSide side{
      .caConnectionDN = a.keyPair.signingServerDN,  // whatever the path
      .noCaConnectionTrace = "Signing Server DN is NULL\n",
      .keyPairType = kKeyPairTypeUser,
      .publicKeyFlags = a.keyPair.request.publicKeyFlags,
      .userDN = a.userDN,
      .certificateName = a.nickname,
      .rightsServerDN = v.mDefaultDSReplicaServerDN,
      .padNameAlways = true,
      // The name that ends the reply is the service's business: the user side does not read it.
      .replyName = vriq::pki::ReplyName::kNotRead,
      .traceNames = traceUserNames,
      .keepCertificate = keepUserCertificate,
  };
  rc = vriq::pki::createKeyPairCertificate(v, a.keyPair, records, side);
  if (rc != 0 || !a.signing()) return rc;
  const KVR_CONTEXT c = vriq::dirContext(v.mContext);
  if (ZQCConnectToServerByName(c, a.keyPair.keyGenServerDN) == 0) (void)ZQCAuthenticateConnection(c);
  return v.StoreUserCertificate(a.userDN, a.nickname, a.keyPair.signingServerDN, 1, v.mUserCerts->certificate,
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
  const vriq::pki::CertificateRequestArguments request{
      .keyType = keyType, .keySize = keySize, .subjectDN = subjectDN, .signatureAlgorithm = signatureAlgorithm,
      .flags = flags, .validFrom = validFrom, .validTo = validTo, .publicKeyFlags = publicKeyFlags,
      .privateKeyFlags = privateKeyFlags, .keyUsage = keyUsage, .basicConstraints = basicConstraints,
      .altNames = altNames, .securityAttribute = securityAttribute, .extensions = extensions};
  const UserCertArguments a{.userDN = userDN, .nickname = nickname,
                            .keyPair = {.request = request,
                                        .keyGenServerDN = keyGenServerDN,
                                        .signingServerDN = signingServerDN}};
  if (a.signing() && !a.keyPair.signingServerGiven()) {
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
    held.keyPair.request.subjectDN = subject.get();
    return createUserCertificate(*this, held);
  });
  CloseServerConn();
  CloseCaConn();
  TraceConvert(VRIQ_TRACE_CATEGORY, "Exiting CreateUserCertificate with ccode %d \n", rc);
  return rc;
}

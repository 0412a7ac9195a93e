// A key pair and certificate for a server: rights for the key generation server, then the
// key pair flow (core/pki_requests/key_pair_certificate.h) with the server's fields: key
// pair type 1, public key flags with 0x10, the escaped certificate name, the directory
// server that took the rights, the fallback to version 2; the certificate, or the request
// the caller asked for, stays in mCert or mCSR.

#include <cstdlib>

#include "core/context/vriq.h"
#include "core/pki_requests/certificate_request_arguments.h"
#include "core/pki_requests/directory_steps.h"
#include "core/pki_requests/key_pair_certificate.h"
#include "core/pki_requests/key_pair_request.h"
#include "core/pki_requests/sign_certificate.h"
#include "core/trace/trace.h"
#include "osa/no_memory.h"
#include "toolkit/schema/escape_dots.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kKeyPairTypeServer = 1;
constexpr uint32_t kSecurityAttributeServer = 0x100;
// escapeDots lengthens the name in place: 256 characters that each gain a backslash take 512
// units, plus the terminator.
constexpr size_t kEscapedNameUnits = 514;

struct ServerCertArguments {
  const char16_t* certificateName;
  vriq::pki::KeyPairArguments keyPair;
};

// The server sender's names after the common lines.
void traceServerNames(const vriq::pki::KeyPairFields& f) {
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Certificate name: %s \n", f.certificateName);
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "DSRightsServerDN: %s \n", f.rightsServerDN);
}

// The issued certificate goes to mCert.
int32_t keepServerCertificate(VRIQ& v, const vriq::pki::KeyPairSide&, const uint8_t* der, uint32_t length) {
  return vriq::pki::replaceContextBytes(v.mCert, v.mCertSize, der, length);
}

int32_t createServerCertificate(VRIQ& v, const ServerCertArguments& a) {
  char16_t escaped[kEscapedNameUnits] = {};
  int32_t rc = vriq::pki::joinName(escaped, {a.certificateName});
  if (rc == 0) rc = escapeDots(escaped, kEscapedNameUnits);
  if (rc != 0) return rc;

  vriq::pki::ExtensionRecords records;
  rc = vriq::pki::prepareKeyPairExtensions(a.keyPair.request, kSecurityAttributeServer, records);
  if (rc != 0) return rc;

  char16_t rightsServer[256] = {};
  rc = v.SetRightsForServer(a.keyPair.keyGenServerDN, 256, rightsServer);
  if (rc != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "SetRightsForServer error %d \n", rc);
    return rc;
  }
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "DSRightsServerDN: %s \n", rightsServer);
  const vriq::pki::KeyPairSide side{
      // Only a certificate request can go to a signing server.
      .caConnectionDN = a.keyPair.asksRequest() ? a.keyPair.signingServerDN : nullptr,
      .keyPairType = kKeyPairTypeServer,
      .publicKeyFlags = a.keyPair.request.publicKeyFlags | vriq::pki::kPublicKeyFlagAlways,
      .userDN = nullptr,
      .certificateName = escaped,
      .rightsServerDN = rightsServer,
      .fallsBackToVersion2 = true,
      .replyName = vriq::pki::ReplyName::kRead,
      .traceNames = traceServerNames,
      .keepCertificate = keepServerCertificate,
  };
  return vriq::pki::createKeyPairCertificate(v, a.keyPair, records, side);
}

}  // namespace

int32_t VRIQ::CreateServerCertificate(const char16_t* keyGenServerDN, const char16_t* signingServerDN,
                                      const char16_t* certificateName, uint32_t keyType, uint32_t keySize,
                                      const char16_t* subjectDN, uint32_t signatureAlgorithm, uint32_t flags,
                                      uint32_t validFrom, uint32_t validTo, uint32_t publicKeyFlags,
                                      uint32_t privateKeyFlags, const VRIQ_Extension* keyUsage,
                                      const VRIQ_Extension* basicConstraints, const VRIQ_ExtAltNames* altNames,
                                      const VRIQ_Extension* securityAttribute,
                                      const VRIQ_ASN1_Extensions* extensions) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Entering CreateServerCertificate\n");
  if (keyGenServerDN == nullptr || certificateName == nullptr) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "Bad paramaters #1 \n");
    return VRIQ_ERR_BAD_PARAMETER;
  }
  std::free(mCSR);
  std::free(mCert);
  mCSR = mCert = nullptr;
  mCSRSize = mCertSize = 0;
  const vriq::pki::CertificateRequestArguments request{
      .keyType = keyType, .keySize = keySize, .subjectDN = subjectDN, .signatureAlgorithm = signatureAlgorithm,
      .flags = flags, .validFrom = validFrom, .validTo = validTo, .publicKeyFlags = publicKeyFlags,
      .privateKeyFlags = privateKeyFlags, .keyUsage = keyUsage, .basicConstraints = basicConstraints,
      .altNames = altNames, .securityAttribute = securityAttribute, .extensions = extensions};
  const ServerCertArguments a{.certificateName = certificateName,
                              .keyPair = {.request = request,
                                          .keyGenServerDN = keyGenServerDN,
                                          .signingServerDN = signingServerDN}};
  const int32_t rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] { return createServerCertificate(*this, a); });
  CloseServerConn();
  if (a.keyPair.signingServerGiven()) {
    // After the signing path only the certificate remains.
    CloseCaConn();
    std::free(mCSR);
    mCSR = nullptr;
    mCSRSize = 0;
  }
  TraceConvert(VRIQ_TRACE_CATEGORY, "Exiting CreateServerCertificate with ccode %d \n", rc);
  return rc;
}

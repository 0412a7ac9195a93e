// A key pair and certificate for a server: rights for the key generation server, Create
// KeyPair to it, and, when the caller asks for a request signed elsewhere, Sign Certificate
// with the reply's key pair block to the signing server.

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/context/vriq.h"
#include "core/pki_requests/certificate_request_arguments.h"
#include "core/pki_requests/directory_steps.h"
#include "core/pki_requests/key_pair_request.h"
#include "core/pki_requests/sign_certificate.h"
#include "core/trace/trace.h"
#include "core/transport/pki_request.h"
#include "osa/no_memory.h"
#include "osa/osa_memory.h"
#include "toolkit/schema/escape_dots.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::pki::KeyPairReply;

constexpr uint32_t kReplySize = 65536;
constexpr uint32_t kKeyPairTypeServer = 1;
constexpr size_t kEscapedNameUnits = 514;

struct ServerCertArguments : vriq::pki::CertificateRequestArguments {
  const char16_t* keyGenServerDN;
  const char16_t* signingServerDN;
  const char16_t* certificateName;

  bool signingServerGiven() const { return vriq::pki::serverGiven(signingServerDN); }
  bool asksRequest() const { return (publicKeyFlags & vriq::pki::kPublicKeyFlagRequest) != 0; }
};

// The server sender's names after the common lines.
void traceRequest(const vriq::pki::KeyPairFields& f) {
  vriq::pki::traceKeyPairFields(f);
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Certificate name: %s \n", f.certificateName);
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "DSRightsServerDN: %s \n", f.rightsServerDN);
}

// Create KeyPair, once more as version 2 without the rights server when the service does
// not know version 3. *version ends as the version that was answered.
int32_t sendKeyPairRequest(VRIQ& v, vriq::pki::PkiRequest& payload, size_t lastField, bool hasList,
                           uint32_t* version, std::vector<uint8_t>& reply, uint32_t* received) {
  int32_t rc = vriq::pki::sendPkiRequest(static_cast<uint32_t>(v.mServerConn), vriq::pki::kVerbCreateKeyPair,
                                         payload, reply, received);
  TraceConvert(VRIQ_TRACE_CATEGORY, "VXCPKIFragmentRequest for Create KeyPair returned %d \n", rc);
  if (rc == VRIQ_ERR_UNSUPPORTED && !hasList) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "Rolling back to earlier version of the VQP\n");
    *version = 2;
    payload.setVersion(*version);
    payload.truncate(lastField);
    rc = vriq::pki::sendPkiRequest(static_cast<uint32_t>(v.mServerConn), vriq::pki::kVerbCreateKeyPair, payload,
                                   reply, received);
    TraceConvert(VRIQ_TRACE_CATEGORY, "VXCPKIFragmentRequest for Create KeyPair returned %d \n", rc);
  }
  return rc;
}

// Sign Certificate with the key pair block kept in mCSR.
int32_t signKeyPairBlock(VRIQ& v, const ServerCertArguments& a, const vriq::pki::ExtensionRecords& records) {
  vriq::pki::PkiRequest payload;
  uint32_t version = 0;
  int32_t rc =
      vriq::pki::buildKeyPairBlockSignRequest(a, records, v.mCSR, v.mCSRSize, a.keyGenServerDN, payload, &version);
  if (rc == 0) rc = vriq::pki::sendSignCertificate(v, payload, version);
  TraceConvert(VRIQ_TRACE_CATEGORY, "VXCPKIFragmentRequest  for Sign Certificate returned %d \n", rc);
  return rc;
}

// What the Create KeyPair reply means for the path the caller chose.
int32_t takeKeyPairReply(VRIQ& v, const ServerCertArguments& a, const KeyPairReply& r) {
  SEC_unicpy(v.mKeyPairReplyName, r.name);
  if (!a.asksRequest()) {
    v.mCert = OSA_CopyBytes(r.elementA, r.lengthA);
    if (v.mCert == nullptr) return KVR_ERR_NO_MEMORY;
    v.mCertSize = r.lengthA;
    return r.lengthB != 0 || r.listCount != 0 ? VRIQ_ERR_FAILURE : 0;
  }
  const bool signing = a.signingServerGiven();
  const uint8_t* keep = signing ? r.block : r.elementA;
  const uint32_t length = signing ? r.blockLength : r.lengthA;
  v.mCSR = OSA_CopyBytes(keep, length);
  if (v.mCSR == nullptr) return KVR_ERR_NO_MEMORY;
  v.mCSRSize = length;
  return 0;
}

int32_t createServerCertificate(VRIQ& v, const ServerCertArguments& a) {
  const bool hasList = a.extensions != nullptr;
  uint32_t version = hasList ? 4 : 3;
  char16_t escaped[kEscapedNameUnits] = {};
  int32_t rc = vriq::pki::joinName(escaped, {a.certificateName});
  if (rc == 0) rc = escapeDots(escaped, kEscapedNameUnits);
  if (rc != 0) return rc;

  vriq::pki::ExtensionRecords records;
  const vriq::pki::ExtensionDefaults defaults{1, nullptr, 1, 0x100u | (a.privateKeyFlags != 0 ? 0x10000u : 0u)};
  rc = vriq::pki::prepareRequestExtensions(a, defaults, records);
  if (rc != 0) return rc;

  char16_t rightsServer[256] = {};
  rc = v.SetRightsForServer(a.keyGenServerDN, 256, rightsServer);
  if (rc != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "SetRightsForServer error %d \n", rc);
    return rc;
  }
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "DSRightsServerDN: %s \n", rightsServer);
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Key Generation Server DN: %s \n", a.keyGenServerDN);
  rc = v.OpenServerConn(a.keyGenServerDN);
  if (rc != 0) {
    UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Failed to open connection to %s \n", a.keyGenServerDN);
    return rc;
  }
  if (a.asksRequest() && a.signingServerGiven()) {
    UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Signing Server DN: %s \n", a.signingServerDN);
    rc = v.OpenCaConn(a.signingServerDN);
    if (rc != 0) {
      UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Failed to open connection to %s \n", a.signingServerDN);
      return rc;
    }
  }

  const vriq::pki::KeyPairFields fields{version,        a.keyType,
                                       a.keySize,      kKeyPairTypeServer,
                                       a.privateKeyFlags, a.publicKeyFlags | vriq::pki::kPublicKeyFlagAlways,
                                       a.signatureAlgorithm, a.flags,
                                       a.validFrom,    a.validTo,
                                       a.subjectDN,    &records,
                                       a.extensions,   nullptr,
                                       escaped,        rightsServer};
  traceRequest(fields);
  vriq::pki::PkiRequest payload;
  size_t lastField = 0;
  rc = vriq::pki::buildKeyPairRequest(fields, payload, &lastField);
  std::vector<uint8_t> reply;
  uint32_t received = 0;
  if (rc == 0) {
    reply.resize(kReplySize);
    rc = sendKeyPairRequest(v, payload, lastField, hasList, &version, reply, &received);
  }
  KeyPairReply answer;
  if (rc == 0) rc = vriq::pki::readKeyPairReply(reply.data(), received, version, answer);
  if (rc == 0) rc = takeKeyPairReply(v, a, answer);
  if (rc == 0 && a.asksRequest() && a.signingServerGiven()) {
    reply.clear();
    reply.shrink_to_fit();
    rc = signKeyPairBlock(v, a, records);
  }
  return rc;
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
  const ServerCertArguments a{{keyType, keySize, subjectDN, signatureAlgorithm, flags, validFrom, validTo,
                               publicKeyFlags, privateKeyFlags, keyUsage, basicConstraints, altNames,
                               securityAttribute, extensions},
                              keyGenServerDN,
                              signingServerDN,
                              certificateName};
  const int32_t rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] { return createServerCertificate(*this, a); });
  CloseServerConn();
  if (a.signingServerGiven()) {
    // After the signing path only the certificate remains.
    CloseCaConn();
    std::free(mCSR);
    mCSR = nullptr;
    mCSRSize = 0;
  }
  TraceConvert(VRIQ_TRACE_CATEGORY, "Exiting CreateServerCertificate with ccode %d \n", rc);
  return rc;
}

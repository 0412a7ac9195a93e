#include "core/pki_requests/key_pair_certificate.h"

#include <vector>

#include "core/context/vriq.h"
#include "core/pki_requests/sign_certificate.h"
#include "core/trace/trace.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace vriq::pki {

namespace {

constexpr uint32_t kReplySize = 65536;

int32_t openKeyPairConnections(VRIQ& v, const KeyPairArguments& a, const KeyPairSide& side) {
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Key Generation Server DN: %s \n", a.keyGenServerDN);
  int32_t rc = v.OpenServerConn(a.keyGenServerDN);
  if (rc != 0) {
    UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Failed to open connection to %s \n", a.keyGenServerDN);
    return rc;
  }
  if (!serverGiven(side.caConnectionDN)) {
    if (side.noCaConnectionTrace != nullptr) TraceConvert(VRIQ_TRACE_CATEGORY, "%s", side.noCaConnectionTrace);
    return 0;
  }
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Signing Server DN: %s \n", side.caConnectionDN);
  rc = v.OpenCaConn(side.caConnectionDN);
  if (rc != 0) UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Failed to open connection to %s \n", side.caConnectionDN);
  return rc;
}

// One request into a fresh reply area, its result traced as `what` returned it.
int32_t sendTraced(int32_t connection, uint32_t verb, const char* what, const PkiRequest& payload,
                   std::vector<uint8_t>& reply, uint32_t* received) {
  reply.resize(kReplySize);
  const int32_t rc = sendPkiRequest(static_cast<uint32_t>(connection), verb, payload, reply, received);
  TraceConvert(VRIQ_TRACE_CATEGORY, "VXCPKIFragmentRequest %s returned %d \n", what, rc);
  return rc;
}

// Create KeyPair with the side's fields, read into answer (views into reply).
int32_t exchangeKeyPair(VRIQ& v, const CertificateRequestArguments& a, const ExtensionRecords& records,
                        const KeyPairSide& side, std::vector<uint8_t>& reply, KeyPairReply& answer) {
  uint32_t version = a.extensions != nullptr ? 4 : 3;
  const KeyPairFields fields{.version = version, .keyType = a.keyType, .keySize = a.keySize,
                             .keyPairType = side.keyPairType, .privateKeyFlags = a.privateKeyFlags,
                             .publicKeyFlags = side.publicKeyFlags, .signatureAlgorithm = a.signatureAlgorithm,
                             .flags = a.flags, .validFrom = a.validFrom, .validTo = a.validTo, .subject = a.subjectDN,
                             .records = &records, .extensions = a.extensions, .userDN = side.userDN,
                             .certificateName = side.certificateName, .rightsServerDN = side.rightsServerDN,
                             .padNameAlways = side.padNameAlways};
  traceKeyPairFields(fields);
  side.traceNames(fields);
  PkiRequest payload;
  size_t lastField = 0;
  int32_t rc = buildKeyPairRequest(fields, payload, &lastField);
  uint32_t received = 0;
  if (rc == 0) {
    rc = sendTraced(v.mServerConn, kVerbCreateKeyPair, "for Create KeyPair", payload, reply, &received);
    if (rc == VRIQ_ERR_UNSUPPORTED && side.fallsBackToVersion2 && a.extensions == nullptr) {
      TraceConvert(VRIQ_TRACE_CATEGORY, "Rolling back to earlier version of the VQP\n");
      version = 2;
      payload.setVersion(version);
      payload.truncate(lastField);
      rc = sendTraced(v.mServerConn, kVerbCreateKeyPair, "for Create KeyPair", payload, reply, &received);
    }
  }
  if (rc == 0) rc = readKeyPairReply(reply.data(), received, version, answer, side.replyName);
  return rc;
}


// Sign Certificate with the key pair block kept in mCSR; the certificate to the side.
int32_t signKeyPairBlock(VRIQ& v, const KeyPairArguments& a, const ExtensionRecords& records,
                         const KeyPairSide& side) {
  PkiRequest payload;
  uint32_t version = 0;
  int32_t rc =
      buildKeyPairBlockSignRequest(a.request, records, v.mCSR, v.mCSRSize, a.keyGenServerDN, payload, &version);
  std::vector<uint8_t> reply;
  uint32_t received = 0;
  // This trace has two blanks before "for"; the reader's code is not traced as the request's.
  if (rc == 0) rc = sendTraced(v.mCaConn, kVerbSignCertificate, " for Sign Certificate", payload, reply, &received);
  const uint8_t* der = nullptr;
  uint32_t length = 0;
  if (rc == 0) rc = readSignCertificateReply(reply.data(), received, version, &der, &length);
  if (rc == 0) rc = side.keepCertificate(v, side, der, length);
  return rc;
}

}  // namespace

int32_t prepareKeyPairExtensions(const CertificateRequestArguments& a, uint32_t securityAttributeFlags,
                                 ExtensionRecords& records) {
  const ExtensionDefaults defaults{
      .keyUsageFlags = 1,
      .keyUsageValue = nullptr,
      .basicConstraintsFlags = 1,
      .securityAttributeFlags = securityAttributeFlags | (a.privateKeyFlags != 0 ? 0x10000u : 0u),
  };
  return prepareRequestExtensions(a, defaults, records);
}

int32_t createKeyPairCertificate(VRIQ& v, const KeyPairArguments& a, const ExtensionRecords& records,
                                 const KeyPairSide& side) {
  std::vector<uint8_t> reply;
  KeyPairReply answer;
  int32_t rc = openKeyPairConnections(v, a, side);
  if (rc == 0) rc = exchangeKeyPair(v, a.request, records, side, reply, answer);
  if (rc != 0) return rc;
  if (side.replyName == ReplyName::kRead) SEC_unicpy(v.mKeyPairReplyName, answer.name);
  if (!a.asksRequest()) {
    rc = side.keepCertificate(v, side, answer.elementA, answer.lengthA);
    if (rc == 0 && (answer.lengthB != 0 || answer.listCount != 0)) rc = VRIQ_ERR_FAILURE;
    return rc;
  }
  if (!a.signingServerGiven()) return replaceContextBytes(v.mCSR, v.mCSRSize, answer.elementA, answer.lengthA);
  rc = replaceContextBytes(v.mCSR, v.mCSRSize, answer.block, answer.blockLength);
  reply = std::vector<uint8_t>();  // the block lives on in mCSR
  if (rc == 0) rc = signKeyPairBlock(v, a, records, side);
  return rc;
}

}  // namespace vriq::pki

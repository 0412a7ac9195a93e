// OCSP request (RFC 6960 OCSPRequest) for the certificates of a chain: one Request per
// certificate with a SHA-1 CertID, an optional requestor name and service locator, and an
// optional signature with the signer's certificates.
//
//   OCSPRequest ::= SEQUENCE { tbsRequest TBSRequest, optionalSignature [0] Signature OPTIONAL }
//   TBSRequest  ::= SEQUENCE { version [0] (never written), requestorName [1] GeneralName OPTIONAL,
//                              requestList SEQUENCE OF Request, requestExtensions [2] (never written) }
//   Request     ::= SEQUENCE { reqCert CertID, singleRequestExtensions [0] Extensions OPTIONAL }
//   CertID      ::= SEQUENCE { hashAlgorithm, issuerNameHash OCTET STRING,
//                              issuerKeyHash OCTET STRING, serialNumber INTEGER }
//   Signature   ::= SEQUENCE { signatureAlgorithm, signature BIT STRING, certs [0] SEQUENCE OF Certificate OPTIONAL }
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/trace/trace.h"
#include "crypto/qxr_stubs.h"
#include "osa/no_memory.h"
#include "toolkit/asn1/qasn1.h"
#include "toolkit/certlist/cert_chain_release.h"
#include "toolkit/certlist/certid_work_record.h"
#include "toolkit/digest/digest_sign.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/text/utf8.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr QASN1_templateEntry QASN1_CertIDField[] = {
    {0, 0, QASN1_MANDATORY},     // hashAlgorithm AlgorithmIdentifier
    {1, 0x04, QASN1_MANDATORY},  // issuerNameHash OCTET STRING
    {2, 0x04, QASN1_MANDATORY},  // issuerKeyHash OCTET STRING
    {3, 0x02, QASN1_MANDATORY},  // serialNumber CertificateSerialNumber
    {0, 0x30, QASN1_END}};
constexpr QASN1_templateEntry QASN1_ServiceLocatorField[] = {
    {0, 0, QASN1_MANDATORY},  // issuer Name
    {1, 0, QASN1_OPTIONAL},   // locator AuthorityInfoAccessSyntax
    {0, 0x30, QASN1_END}};
constexpr QASN1_templateEntry nextExtensionField[] = {
    {0, 0, QASN1_MANDATORY},     // extnID OBJECT IDENTIFIER
    {1, 0x01, QASN1_OPTIONAL},   // critical BOOLEAN
    {2, 0x04, QASN1_MANDATORY},  // extnValue OCTET STRING
    {0, 0x30, QASN1_END}};
constexpr QASN1_templateEntry QASN1_RequestField[] = {
    {0, 0, QASN1_MANDATORY},    // reqCert CertID
    {1, 0xA0, QASN1_OPTIONAL},  // singleRequestExtensions [0] EXPLICIT Extensions
    {0, 0x30, QASN1_END}};
constexpr QASN1_templateEntry QASN1_TBSRequestField[] = {
    {0, 0xA0, QASN1_OPTIONAL},  // version [0] EXPLICIT Version
    {1, 0xA1, QASN1_OPTIONAL},  // requestorName [1] EXPLICIT GeneralName
    {2, 0, QASN1_MANDATORY},    // requestList SEQUENCE OF Request
    {3, 0xA2, QASN1_OPTIONAL},  // requestExtensions [2] EXPLICIT Extensions
    {0, 0x30, QASN1_END}};
constexpr QASN1_templateEntry QASN1_SignatureField[] = {
    {0, 0, QASN1_MANDATORY},     // signatureAlgorithm AlgorithmIdentifier
    {1, 0x03, QASN1_MANDATORY},  // signature BIT STRING
    {2, 0xA0, QASN1_OPTIONAL},   // certs [0] EXPLICIT SEQUENCE OF Certificate
    {0, 0x30, QASN1_END}};
constexpr QASN1_templateEntry QASN1_OCSPRequestField[] = {
    {0, 0, QASN1_MANDATORY},    // tbsRequest TBSRequest
    {1, 0xA0, QASN1_OPTIONAL},  // optionalSignature [0] EXPLICIT Signature
    {0, 0x30, QASN1_END}};
// SubjectPublicKeyInfo ::= SEQUENCE { algorithm, subjectPublicKey BIT STRING }
constexpr QASN1_templateEntry kSubjectPublicKeyInfoField[] = {
    {0, 0, QASN1_MANDATORY}, {1, 0x03, QASN1_MANDATORY}, {0, 0x30, QASN1_END}};

// The digest the provider computes every hash with: SHA-1 by its standard identifier,
// which is how the provider knows it.
constexpr uint8_t kDigestAlgorithm[] = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
constexpr uint8_t kCertIDHashAlgorithm[] = {0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00};
constexpr uint8_t kSignatureAlgorithm[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                           0xF7, 0x0D, 0x01, 0x01, 0x05, 0x05, 0x00};
constexpr uint32_t kSignatureTypeSha1Rsa = 4;
// id-pkix-ocsp-service-locator, 1.3.6.1.5.5.7.48.1.7
constexpr uint8_t kServiceLocatorId[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x07};

// "Bit N" of the flags and of the request flags is the bit of value N.
constexpr uint32_t kOnlyFirstCertificate = 0x2;
constexpr uint32_t kAskServiceLocator = 0x10000;
constexpr uint32_t kSignedRequest = 0x1 | 0x2;
constexpr uint32_t kRequestorNameUTF8 = 0x100;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kRequestorNameUnits = 514;
constexpr uint32_t kNameRoom = 2048;
constexpr uint32_t kSignatureRoom = 2048;
constexpr uint32_t kHashLength = 20;
constexpr uint32_t kCertIDMarker = 33;
constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kDirectoryName = 0xA4;

QASN1_entryBlock blockOf(const Bytes& b) { return {b.data(), static_cast<uint32_t>(b.size())}; }
QASN1_entryBlock blockOf(const uint8_t* data, uint32_t length) { return {data, length}; }

// One template level in two steps, the size and then the encoding.
int32_t encodeFields(const QASN1_entryBlock* slots, const QASN1_templateEntry* fields, Bytes& out,
                     int32_t sizeError = VRIQ_ERR_ENCODE) {
  uint32_t size = 0;
  if (QASN1_encode(slots, nullptr, &size, fields) != 0) return sizeError;
  out.assign(size, 0);
  uint32_t room = size;
  if (QASN1_encode(slots, out.data(), &room, fields) != 0 || room != size) return VRIQ_ERR_ENCODE;
  return 0;
}

// One TLV around ready contents, in the same two steps.
int32_t encodeWrapped(uint8_t identifier, const QASN1_entryBlock& contents, Bytes& out) {
  uint32_t size = 0;
  if (QASN1_encodeBER(&contents, &identifier, nullptr, &size) != 0) return VRIQ_ERR_ENCODE;
  out.assign(size, 0);
  uint32_t room = size;
  if (QASN1_encodeBER(&contents, &identifier, out.data(), &room) != 0 || room != size) return VRIQ_ERR_ENCODE;
  return 0;
}

class CryptoContext {
 public:
  ~CryptoContext() {
    if (open_) QXR_DestroyContext(id_);
  }
  int32_t open() {
    int32_t rc = QXR_CreateContext(0, &id_);
    open_ = rc == 0;
    return rc;
  }
  uint32_t id() const { return id_; }

 private:
  uint32_t id_ = 0;
  bool open_ = false;
};

certChainWorkingData* workingOf(const VRIQ_CertChain* node) {
  auto* data = static_cast<certChainWorkingData*>(node->working);
  return data != nullptr && data->certificate != nullptr ? data : nullptr;
}

// The subjectPublicKey bits (the engine leaves the unused-bits octet out).
int32_t publicKeyBits(const CX509& certificate, QASN1_entryBlock& bits) {
  QASN1_entryBlock slots[2] = {};
  if (QASN1_decodePtrLen(certificate.GetASN1SubjectPublicKeyInfo(), certificate.GetASN1SubjectPublicKeyInfoLen(),
                         slots, kSubjectPublicKeyInfoField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  bits = slots[1];
  return 0;
}

// Fills the node's CertID record: the issuer's name hash and the hash of the issuer's key,
// taken from the next node, or from the certificate itself at the end of the chain.
int32_t fillCertIDRecord(uint32_t context, certChainWorkingData& data, const VRIQ_CertChain* next) {
  if (data.certID == nullptr) {
    data.certID = new (std::nothrow) CertIDWorkRecord{};
    if (data.certID == nullptr) return VRIQ_ERR_NO_MEMORY;
  }
  CertIDWorkRecord& record = *data.certID;
  record = CertIDWorkRecord{};
  record.issuerNameHashLength = record.issuerKeyHashLength = kHashLength;
  record.marker = kCertIDMarker;
  const CX509& certificate = *data.certificate;
  int32_t rc = sha1_hash_message(context, kDigestAlgorithm, certificate.GetASN1IssuerNameLen(),
                                 certificate.GetASN1IssuerName(), &record.issuerNameHashLength, record.issuerNameHash);
  if (rc != 0) return rc;
  const certChainWorkingData* issuer = next != nullptr ? workingOf(next) : &data;
  if (issuer == nullptr) return VRIQ_ERR_FAILURE;
  QASN1_entryBlock key{};
  if ((rc = publicKeyBits(*issuer->certificate, key)) != 0) return rc;
  return sha1_hash_message(context, kDigestAlgorithm, key.length, key.data, &record.issuerKeyHashLength,
                           record.issuerKeyHash);
}

int32_t encodeCertID(const CX509& certificate, const CertIDWorkRecord& record, Bytes& out) {
  const QASN1_entryBlock slots[4] = {
      blockOf(kCertIDHashAlgorithm, sizeof kCertIDHashAlgorithm),
      blockOf(record.issuerNameHash, record.issuerNameHashLength),
      blockOf(record.issuerKeyHash, record.issuerKeyHashLength),
      blockOf(certificate.GetSerialNumber(), certificate.GetSerialNumberLen())};
  return encodeFields(slots, QASN1_CertIDField, out);
}

bool wantsServiceLocator(const CX509& certificate, const VRIQT_ENHANCED_VERIFY_OPTIONS* options) {
  uint32_t count = 0;
  certificate.numberOfAuthorityInfoAccess(&count);
  return count != 0 && options != nullptr && (options->flags & kAskServiceLocator) != 0 &&
         options->serviceLocator != 0 && (options->requestFlags & kSignedRequest) != 0;
}

// The extnValue contents of the certificate's authority-information-access extension.
QASN1_entryBlock authorityInfoAccessValue(CX509& certificate) {
  uint32_t length = 0;
  const uint8_t* value = nullptr;
  for (uint32_t type = certificate.GetFirstExtension(nullptr, nullptr, &length, &value); type != CX509::X509EXT_NONE;
       type = certificate.GetNextExtension(nullptr, nullptr, &length, &value)) {
    if (type == CX509::X509EXT_AUTHORITY_INFO_ACCESS) return {value, length};
  }
  return {};
}

// singleRequestExtensions contents: SEQUENCE { Extension { service locator, ServiceLocator } }.
int32_t encodeServiceLocator(CX509& certificate, Bytes& out) {
  const QASN1_entryBlock locatorSlots[2] = {
      blockOf(certificate.GetASN1IssuerName(), certificate.GetASN1IssuerNameLen()),
      authorityInfoAccessValue(certificate)};
  Bytes locator, extension;
  int32_t rc = encodeFields(locatorSlots, QASN1_ServiceLocatorField, locator);
  if (rc != 0) return rc;
  const QASN1_entryBlock extensionSlots[3] = {blockOf(kServiceLocatorId, sizeof kServiceLocatorId), {},
                                              blockOf(locator)};
  if ((rc = encodeFields(extensionSlots, nextExtensionField, extension)) != 0) return rc;
  return encodeWrapped(kSequence, blockOf(extension), out);
}

// The Request of one chain node, its CertID record filled on the way.
int32_t encodeRequest(uint32_t context, const VRIQT_ENHANCED_VERIFY_OPTIONS* options, const VRIQ_CertChain* node,
                      Bytes& out) {
  certChainWorkingData* data = workingOf(node);
  if (data == nullptr) return VRIQ_ERR_FAILURE;
  int32_t rc = fillCertIDRecord(context, *data, node->next);
  Bytes certID, extensions;
  if (rc == 0) rc = encodeCertID(*data->certificate, *data->certID, certID);
  if (rc == 0 && wantsServiceLocator(*data->certificate, options))
    rc = encodeServiceLocator(*data->certificate, extensions);
  if (rc != 0) return rc;
  const QASN1_entryBlock slots[2] = {blockOf(certID), blockOf(extensions)};
  return encodeFields(slots, QASN1_RequestField, out, VRIQ_ERR_DECODE);
}

// requestList: SEQUENCE OF Request, one per node (only the first with flags bit 2).
int32_t encodeRequestList(uint32_t context, uint32_t flags, const VRIQT_ENHANCED_VERIFY_OPTIONS* options,
                          const VRIQ_CertChain* chain, Bytes& out) {
  Bytes requests, request;
  for (const VRIQ_CertChain* node = chain; node != nullptr; node = node->next) {
    if (int32_t rc = encodeRequest(context, options, node, request)) return rc;
    requests.insert(requests.end(), request.begin(), request.end());
    if (flags & kOnlyFirstCertificate) break;
  }
  return encodeWrapped(kSequence, blockOf(requests), out);
}

// The requestor's Name given as UTF-8 directory text, with UTF8String values.
int32_t encodeNameText(const char* text, Bytes& name) {
  char16_t units[kRequestorNameUnits + 1];
  const int32_t n = utf8s_to_unicodeStr(units, text, kRequestorNameUnits + 1);
  if (n < 0) return VRIQ_ERR_BAD_PARAMETER;
  if (static_cast<uint32_t>(n) > kRequestorNameUnits) return VRIQ_ERR_BUFFER_TOO_SMALL;  // never cut
  name.assign(kNameRoom, 0);
  uint32_t length = 0;
  int32_t rc = PKI_EncodeDN(kNameFlagUTF8, 0, units, name.data(), kNameRoom, &length);
  if (rc != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "Error %d from PKI_EncodeDN\n", static_cast<int>(rc));
    return rc;
  }
  name.resize(length);
  return 0;
}

int32_t signerSubjectName(const VRIQ_CertChain* signer, Bytes& name) {
  std::unique_ptr<CX509> certificate(new (std::nothrow) CX509());
  if (!certificate) return VRIQ_ERR_NO_MEMORY;
  if (int32_t rc = certificate->Decode(signer->der, signer->length)) return rc;
  const uint8_t* subject = certificate->GetASN1SubjectName();
  name.assign(subject, subject + certificate->GetASN1SubjectNameLen());
  return 0;
}

// requestorName contents: [4] directoryName around the Name, or nothing.
int32_t encodeRequestorName(const VRIQT_ENHANCED_VERIFY_OPTIONS* options, Bytes& out) {
  out.clear();
  if (options == nullptr) return 0;
  Bytes name;
  int32_t rc = 0;
  if (options->requestorName == nullptr) {
    if (options->signerChain == nullptr) return 0;
    rc = signerSubjectName(options->signerChain, name);
  } else {
    if ((options->requestFlags & kRequestorNameUTF8) == 0) return 0;
    rc = encodeNameText(options->requestorName, name);
  }
  if (rc != 0) return rc;
  return encodeWrapped(kDirectoryName, blockOf(name), out);
}

bool wantsSignature(const VRIQT_ENHANCED_VERIFY_OPTIONS* options) {
  return options != nullptr && (options->requestFlags & kSignedRequest) != 0 && options->cryptoContext != kNone &&
         options->privateKey != kNone;
}

// certs contents: the signer's certificates in one SEQUENCE.
int32_t encodeSignerCertificates(const VRIQ_CertChain* signer, Bytes& out) {
  Bytes all;
  for (const VRIQ_CertChain* node = signer; node != nullptr; node = node->next) {
    if (node->der == nullptr && node->length != 0) return VRIQ_ERR_BAD_PARAMETER;
    all.insert(all.end(), node->der, node->der + node->length);
  }
  return encodeWrapped(kSequence, blockOf(all), out);
}

// optionalSignature contents: Signature over the TBSRequest encoding.
int32_t encodeSignature(const VRIQT_ENHANCED_VERIFY_OPTIONS& options, const Bytes& tbs, Bytes& out) {
  Bytes bits(kSignatureRoom, 0);  // the first octet stays 0: no unused bits
  uint32_t length = kSignatureRoom - 1;
  int32_t rc = signObject(options.cryptoContext, kSignatureTypeSha1Rsa, options.privateKey, tbs.data(),
                          static_cast<uint32_t>(tbs.size()), bits.data() + 1, &length);
  if (rc != 0) return rc;
  if (length > kSignatureRoom - 1) return VRIQ_ERR_BUFFER_TOO_SMALL;
  bits.resize(1 + length);
  Bytes certs;
  if (options.signerChain != nullptr && (rc = encodeSignerCertificates(options.signerChain, certs)) != 0) return rc;
  const QASN1_entryBlock slots[3] = {blockOf(kSignatureAlgorithm, sizeof kSignatureAlgorithm), blockOf(bits),
                                     blockOf(certs)};
  return encodeFields(slots, QASN1_SignatureField, out);
}

int32_t encodeRequestInto(uint32_t flags, const VRIQT_ENHANCED_VERIFY_OPTIONS* options, VRIQ_CertChain* chain,
                          Bytes& request) {
  CryptoContext context;
  int32_t rc = context.open();
  Bytes requestor, requestList, tbs, signature;
  if (rc == 0) rc = encodeRequestorName(options, requestor);
  if (rc == 0) rc = encodeRequestList(context.id(), flags, options, chain, requestList);
  if (rc == 0) {
    const QASN1_entryBlock slots[4] = {{}, blockOf(requestor), blockOf(requestList), {}};
    rc = encodeFields(slots, QASN1_TBSRequestField, tbs);
  }
  if (rc == 0 && wantsSignature(options)) rc = encodeSignature(*options, tbs, signature);
  if (rc == 0) {
    const QASN1_entryBlock slots[2] = {blockOf(tbs), blockOf(signature)};
    rc = encodeFields(slots, QASN1_OCSPRequestField, request);
  }
  return rc;
}

}  // namespace

int32_t CX509::EncodeOCSPRequest(uint32_t flags, const VRIQT_ENHANCED_VERIFY_OPTIONS* options, VRIQ_CertChain* chain,
                                 QASN1_entryBlock* out) {
  if (chain == nullptr) return VRIQ_ERR_CERT_MISSING;
  if (out == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *out = QASN1_entryBlock{};
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    Bytes request;
    const int32_t rc = encodeRequestInto(flags, options, chain, request);
    if (rc == 0) {
      auto* copy = static_cast<uint8_t*>(std::malloc(request.size()));
      if (copy == nullptr) return VRIQ_ERR_NO_MEMORY;
      std::memcpy(copy, request.data(), request.size());
      *out = {copy, static_cast<uint32_t>(request.size())};
    }
    return rc;
  });
}

#include "core/pki_requests/certificate_request_arguments.h"

#include "core/pki_requests/directory_steps.h"
#include "core/pki_requests/sign_certificate.h"

namespace vriq::pki {

int32_t prepareRequestExtensions(const CertificateRequestArguments& a, const ExtensionDefaults& defaults,
                                 ExtensionRecords& records) {
  traceExtensionDefaults(a.keyUsage, a.basicConstraints, a.altNames, a.securityAttribute);
  return prepareExtensions(a.keyUsage, a.basicConstraints, a.altNames, a.securityAttribute, defaults, records);
}

namespace {

// *version: 2 with an extension list, else 1.
SignCertificateFields signFields(const CertificateRequestArguments& a, const ExtensionRecords& records,
                                 const uint8_t* request, uint32_t requestLength, bool isKeyPairBlock,
                                 const char16_t* keyGenServerDN, uint32_t* version) {
  *version = a.extensions != nullptr ? 2 : 1;
  return SignCertificateFields{.version = *version,
                               .request = request,
                               .requestLength = requestLength,
                               .isKeyPairBlock = isKeyPairBlock,
                               .signatureAlgorithm = a.signatureAlgorithm,
                               .flags = a.flags,
                               .validFrom = a.validFrom,
                               .validTo = a.validTo,
                               .subject = a.subjectDN,
                               .records = &records,
                               .extensions = a.extensions,
                               .keyGenerationServerDN = keyGenServerDN};
}

}  // namespace

int32_t buildKeyPairBlockSignRequest(const CertificateRequestArguments& a, const ExtensionRecords& records,
                                     const uint8_t* block, uint32_t blockLength, const char16_t* keyGenServerDN,
                                     PkiRequest& out, uint32_t* version) {
  return buildSignCertificateRequest(signFields(a, records, block, blockLength, true, keyGenServerDN, version), out);
}

int32_t buildRequestSignRequest(const CertificateRequestArguments& a, const ExtensionRecords& records,
                                const uint8_t* request, uint32_t requestLength, PkiRequest& out, uint32_t* version) {
  return buildSignCertificateRequest(signFields(a, records, request, requestLength, false, nullptr, version), out);
}

}  // namespace vriq::pki

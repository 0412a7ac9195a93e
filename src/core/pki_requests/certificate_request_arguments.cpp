#include "core/pki_requests/certificate_request_arguments.h"

#include "core/pki_requests/directory_steps.h"
#include "core/pki_requests/sign_certificate.h"

namespace vriq::pki {

int32_t prepareRequestExtensions(const CertificateRequestArguments& a, const ExtensionDefaults& defaults,
                                 ExtensionRecords& records) {
  traceExtensionDefaults(a.keyUsage, a.basicConstraints, a.altNames, a.securityAttribute);
  return prepareExtensions(a.keyUsage, a.basicConstraints, a.altNames, a.securityAttribute, defaults, records);
}

int32_t buildKeyPairBlockSignRequest(const CertificateRequestArguments& a, const ExtensionRecords& records,
                                     const uint8_t* block, uint32_t blockLength, const char16_t* keyGenServerDN,
                                     PkiRequest& out, uint32_t* version) {
  *version = a.extensions != nullptr ? 2 : 1;
  const SignCertificateFields fields{.version = *version,
                                     .request = block,
                                     .requestLength = blockLength,
                                     .isKeyPairBlock = true,
                                     .signatureAlgorithm = a.signatureAlgorithm,
                                     .flags = a.flags,
                                     .validFrom = a.validFrom,
                                     .validTo = a.validTo,
                                     .subject = a.subjectDN,
                                     .records = &records,
                                     .extensions = a.extensions,
                                     .keyGenerationServerDN = keyGenServerDN};
  return buildSignCertificateRequest(fields, out);
}

}  // namespace vriq::pki

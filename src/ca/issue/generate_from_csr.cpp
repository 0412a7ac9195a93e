// A certificate issued by the organizational CA for a PKCS#10 request: the caller's, or
// the one a key-pair request left in the context.

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "core/pki_requests/sign_certificate.h"
#include "core/transport/pki_request.h"
#include "osa/no_memory.h"
#include "vriq/vriq_codes.h"

namespace {

// Everything after the argument checks; the caller closes the CA connection.
int32_t signRequest(VRIQ& v, const char16_t* signingServerDN, const uint8_t* request, uint32_t requestLength,
                    const char16_t* subject, uint32_t signatureAlgorithm, uint32_t flags, uint32_t validFrom,
                    uint32_t validTo, const VRIQ_Extension* keyUsage, const VRIQ_Extension* basicConstraints,
                    const VRIQ_ExtAltNames* altNames, const VRIQ_Extension* securityAttribute,
                    const VRIQ_ASN1_Extensions* extensions) {
  // The same number goes into the request fields and into sendSignCertificate, so both have to
  // take it from here. It is 2 only when the caller passes an extension list.
  const uint32_t version = extensions != nullptr ? 2 : 1;
  vriq::pki::ExtensionRecords records;
  const vriq::pki::ExtensionDefaults defaults{1, nullptr, 1, 0};
  int32_t rc = vriq::pki::prepareExtensions(keyUsage, basicConstraints, altNames, securityAttribute, defaults,
                                            records);
  // The extensions are prepared before the connection is opened, so arguments that fail there cost
  // no connection. From here on each step runs only while rc is 0, and the first failure is what
  // the caller gets.
  if (rc == 0) rc = v.OpenCaConn(signingServerDN);
  vriq::pki::PkiRequest payload;
  if (rc == 0) {
    const vriq::pki::SignCertificateFields fields{version,  request,   requestLength, false,    signatureAlgorithm,
                                                 flags,    validFrom, validTo,       subject,  &records,
                                                 extensions, nullptr};
    rc = vriq::pki::buildSignCertificateRequest(fields, payload);
  }
  if (rc == 0) rc = vriq::pki::sendSignCertificate(v, payload, version);
  return rc;
}

}  // namespace

int32_t VRIQ::GenerateCertificateFromCSR(const char16_t* signingServerDN, const uint8_t* request,
                                         uint32_t requestLength, const char16_t* subject,
                                         uint32_t signatureAlgorithm, uint32_t flags, uint32_t validFrom,
                                         uint32_t validTo, const VRIQ_Extension* keyUsage,
                                         const VRIQ_Extension* basicConstraints, const VRIQ_ExtAltNames* altNames,
                                         const VRIQ_Extension* securityAttribute,
                                         const VRIQ_ASN1_Extensions* extensions) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (request == nullptr && mCSR == nullptr) return VRIQ_ERR_NOT_READY;
  if (signingServerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (request == nullptr) {
    request = mCSR;
    requestLength = mCSRSize;
  }
  const int32_t rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
    // The request may be the context's certificate, freed next.
    const vriq::HeldBytes held(request, requestLength);
    // A failed call never leaves an earlier certificate behind.
    std::free(mCert);
    mCert = nullptr;
    mCertSize = 0;
    return signRequest(*this, signingServerDN, held.get(), requestLength, subject, signatureAlgorithm, flags,
                       validFrom, validTo, keyUsage, basicConstraints, altNames, securityAttribute, extensions);
  });
  CloseCaConn();
  if (rc != 0) {
    std::free(mCert);
    mCert = nullptr;
    mCertSize = 0;
  }
  return rc;
}

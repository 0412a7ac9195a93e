// The PKI service's readers of the issuing requests (verb given by KVR_FUZZ_VERB: 2 Create
// Organizational CA, 3 Create KeyPair, 4 Sign Certificate), the alternative-name block, the
// dotted names they carry, and the certificate made from what was read (names, key usage,
// basic constraints, further extensions). Contract: documented codes only, every view
// inside the input, a certificate exactly when the code is 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <openssl/ec.h>

#include "services/ca/cert_issue.h"
#include "services/ca/name_text.h"
#include "services/ca/pki_requests.h"
#include "vriq/vriq_codes.h"

using namespace kvr::services;

namespace {

const uint8_t* gBegin = nullptr;
const uint8_t* gEnd = nullptr;

void checkInside(const ByteView& v) {
  if (v.size == 0) return;
  if (v.data < gBegin || v.data > gEnd || size_t(gEnd - v.data) < v.size) std::abort();
}

void checkCode(int32_t rc) {
  if (rc != 0 && rc != VRIQ_ERR_BAD_PARAMETER && rc != VRIQ_ERR_UNSUPPORTED) std::abort();
}

// One key for every run (an EC key: signing stays cheap).
EVP_PKEY* fuzzKey() {
  static EVP_PKEY* key = EVP_EC_gen("P-256");
  return key;
}

void checkIssue(const CertificateFields& f) {
  zenc_protocol::X509NamePtr subject(X509_NAME_new());
  if (!subject || X509_NAME_add_entry_by_txt(subject.get(), "CN", MBSTRING_ASC,
                                             reinterpret_cast<const unsigned char*>("fuzz"), -1, -1, 0) != 1)
    std::abort();
  IssueInput in;
  in.fields = &f;
  in.kind = KVR_FUZZ_VERB == 2 ? CertificateKind::kAuthority : CertificateKind::kEndEntity;
  in.subject = subject.get();
  in.subjectKey = fuzzKey();
  in.issuerKey = fuzzKey();
  in.serial.assign(16, 0x41);
  zenc_protocol::X509Ptr cert;
  int32_t rc = issueCertificate(in, cert);
  switch (rc) {
    case 0: case VRIQ_ERR_BAD_PARAMETER: case VRIQ_ERR_UNSUPPORTED: case VRIQ_ERR_UNSUPPORTED_ALGORITHM:
    case VRIQ_ERR_NAME_SYNTAX: case VRIQ_ERR_NAME_NOT_FOUND: case VRIQ_ERR_BUFFER_TOO_SMALL: case VRIQ_ERR_FAILURE:
      break;
    default:
      std::abort();
  }
  if ((rc == 0) != (cert != nullptr)) std::abort();
  if (cert && certificateDer(cert.get()).empty()) std::abort();
}

void checkFields(const CertificateFields& f) {
  for (const ExtensionRecord* r : {&f.keyUsage, &f.basicConstraints, &f.altNames, &f.securityAttribute})
    checkInside(r->value);
  for (const ExtensionRecord& r : f.extensions) checkInside(r.value);
  std::vector<AltName> names;
  int32_t rc = parseAltNameBlock(f.altNames.value, names);
  checkCode(rc);
  for (const AltName& n : names) {
    checkInside(n.value);
    if (n.type > 8) std::abort();
  }
  zenc_protocol::X509NamePtr name;
  rc = encodeDottedName(f.subject, name);
  if (rc != 0 && rc != VRIQ_ERR_NAME_SYNTAX && rc != VRIQ_ERR_NAME_NOT_FOUND && rc != VRIQ_ERR_BUFFER_TOO_SMALL)
    std::abort();
  if ((rc == 0) != (name != nullptr)) std::abort();
  checkIssue(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);  // exactly the input, for the sanitizers
  gBegin = exact.data();
  gEnd = exact.data() + exact.size();
#if KVR_FUZZ_VERB == 2
  CreateCaRequest r;
  int32_t rc = parseCreateCaRequest(exact.data(), exact.size(), r);
  checkCode(rc);
  if (rc == 0) checkFields(r.cert);
#elif KVR_FUZZ_VERB == 3
  KeyPairRequest r;
  int32_t rc = parseKeyPairRequest(exact.data(), exact.size(), r);
  checkCode(rc);
  if (rc == 0) checkFields(r.cert);
#else
  SignRequest r;
  int32_t rc = parseSignRequest(exact.data(), exact.size(), r);
  checkCode(rc);
  if (rc == 0) {
    checkInside(r.block.request);
    checkInside(r.block.second);
    for (const ByteView& e : r.block.entries) checkInside(e);
    checkFields(r.cert);
  }
#endif
  return 0;
}

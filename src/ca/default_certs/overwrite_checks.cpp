// Whether a default certificate must be made or renewed. An address-group certificate is
// kept while it is valid 60 days more (and has CRL distribution points once the CA has CRL
// configurations); an SSL certificate is kept besides whenever it was issued under another
// CA than the tree's, so that a certificate an administrator put there is never replaced.

#include <cstring>
#include <new>
#include <vector>

#include "ca/default_certs/default_run.h"
#include "osa/no_memory.h"
#include "toolkit/unicode/sec_uni.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr int64_t kRenewalMargin = 5184000;  // 60 days
constexpr uint32_t kObjectCertificate = 0x01;
constexpr uint32_t kChain = 0x02;
constexpr uint32_t kSelfSigned = 0x10;

bool validLongEnough(const CX509& x, uint32_t now) { return int64_t(now) + kRenewalMargin <= *x.GetEndTime(); }

bool madeInThisContext(const VRIQ& v, const char16_t* certificateName) {
  for (const VRIQ_CertificateName* n = v.mAdditionalCertificates; n != nullptr; n = n->next)
    if (n->certificateName != nullptr && SEC_unicmp(n->certificateName, certificateName) == 0) return true;
  return false;
}

// The key material object's certificate decoded into x; false when it cannot be read or
// decoded.
bool readObjectCertificate(VRIQ& v, const char16_t* serverDN, const char16_t* certificateName, CX509& x) {
  if (v.GetServerCertificates(serverDN, certificateName, kObjectCertificate) != 0) return false;
  return x.Decode(v.mObjectCert, v.mObjectCertSize) == 0;
}

// Whether the first certificate of the object's chain is the CA's self-signed one.
int32_t chainFromTreeCA(VRIQ& v, const char16_t* serverDN, const char16_t* certificateName, const char16_t* caDN,
                        bool* readable, bool* sameCA) {
  *readable = false;
  *sameCA = false;
  if (v.GetServerCertificates(serverDN, certificateName, kChain) != 0) return 0;
  // An object without chain (its storing failed) names no CA at all: like a chain that
  // cannot be read, it is made again rather than kept for good.
  const uint8_t* der = v.ChainCert(0);
  if (der == nullptr) return 0;
  *readable = true;
  std::vector<uint8_t> first;
  const int32_t rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    first.assign(der, der + v.mChainCertSize);
    return 0;
  });
  if (rc != 0) return rc;
  if (v.GetCACertificates(caDN, kSelfSigned) != 0) return 0;
  *sameCA = v.mSelfSignedCert != nullptr && v.mSelfSignedCertSize == first.size() &&
            std::memcmp(v.mSelfSignedCert, first.data(), first.size()) == 0;
  return 0;
}

}  // namespace

int32_t VRIQ::AGOverwriteCheck(uint32_t flags, const char16_t* serverDN, const char16_t* kmoName,
                               const char16_t* certificateName, uint32_t now, uint8_t* create) {
  if (serverDN == nullptr || kmoName == nullptr || certificateName == nullptr || create == nullptr)
    return VRIQ_ERR_BAD_PARAMETER;
  *create = 0;
  if (madeInThisContext(*this, certificateName)) return 0;
  if ((flags & vriq::ca::kDefaultCreateAll) != 0 || ObjectExists(kmoName) != 0) {
    *create = 1;
    return 0;
  }
  if ((flags & vriq::ca::kDefaultKeepExisting) != 0) return 0;
  *create = 1;
  auto* x = new (std::nothrow) CX509;
  if (x == nullptr) return VRIQ_ERR_NO_MEMORY;
  const int32_t rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    if (readObjectCertificate(*this, serverDN, certificateName, *x) && validLongEnough(*x, now)) {
      uint32_t points = 0;
      (void)x->CRLDistributionPointsInfo(&points);
      *create = points == 0 && mNumberOfCRLConfigurations > 0 ? 1 : 0;
    }
    return 0;
  });
  delete x;
  return rc;
}

int32_t VRIQ::SSLOverwriteCheck(uint32_t flags, const char16_t* serverDN, const char16_t* kmoName,
                                const char16_t* caDN, const char16_t* subject, const char16_t* certificateName,
                                uint32_t now, uint8_t* create) {
  if (serverDN == nullptr || kmoName == nullptr || caDN == nullptr || subject == nullptr ||
      certificateName == nullptr || create == nullptr)
    return VRIQ_ERR_BAD_PARAMETER;
  *create = 0;
  if ((flags & vriq::ca::kDefaultCreateAll) != 0 || ObjectExists(kmoName) != 0) {
    *create = 1;
    return 0;
  }
  if ((flags & vriq::ca::kDefaultKeepExisting) != 0) return 0;
  bool readable = false, sameCA = false;
  int32_t rc = chainFromTreeCA(*this, serverDN, certificateName, caDN, &readable, &sameCA);
  if (rc != 0 || !readable) {
    *create = 1;
    return rc;
  }
  if (!sameCA) return 0;  // issued under another CA: never replaced
  *create = 1;
  if (GetServerCertificates(serverDN, certificateName, kObjectCertificate) != 0) return 0;
  auto* x = new (std::nothrow) CX509;
  if (x == nullptr) return VRIQ_ERR_NO_MEMORY;
  rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    const int32_t decoded = x->Decode(mObjectCert, mObjectCertSize);
    if (decoded == 0) {
      const char16_t* issued = x->GetSubjectName();
      const bool sameSubject = subject[0] != 0 && issued != nullptr &&
                               (SEC_uniicmp(issued, subject + 1) == 0 || SEC_uniicmp(issued, subject) == 0);
      if (sameSubject && validLongEnough(*x, now)) *create = 0;
    }
    return decoded;
  });
  delete x;
  return rc;
}

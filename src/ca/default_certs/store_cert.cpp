// The chain of a default certificate that the CA's host signed: the issued certificate and
// the CA's certificates collected in the context's certificate list, ordered as an issuer
// chain, and stored on the server's key material object. The object may not have reached
// the directory server yet when the signing is answered, so the store waits a little first,
// and once more when the object is not found.

#include <time.h>

#include <atomic>
#include <cerrno>

#include "ca/default_certs/default_run.h"
#include "ca/retrieval/certificates_reply.h"
#include "vriq/vriq_codes.h"

namespace vriq::ca {

namespace {

constexpr uint32_t kListClear = 1;
constexpr uint32_t kListAdd = 2;
constexpr uint32_t kListAddAndOrder = 18;
constexpr uint32_t kCAStateSelfSigned = 1;
constexpr uint32_t kCAStateSubordinate = 4;
constexpr uint32_t kFirstWait = 5;
constexpr uint32_t kRetryWait = 10;

void realWait(uint32_t seconds) {
  timespec left{static_cast<time_t>(seconds), 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::atomic<StoreWait> storeWait{realWait};

// The CA's certificates after the issued one; *rootIndex = the count of the last add.
int32_t addCACertificates(VRIQ& v, uint32_t caState, const char16_t* caDN, uint32_t* rootIndex) {
  if (caState == kCAStateSelfSigned) {
    int32_t rc = v.GetCACertificates(caDN, kSelfSigned);
    if (rc == 0) rc = v.CertificateList(v.mSelfSignedCert, v.mSelfSignedCertSize, kListAddAndOrder, rootIndex);
    return rc;
  }
  if (caState != kCAStateSubordinate) return VRIQ_ERR_UNSUPPORTED;
  int32_t rc = v.GetCACertificates(caDN, kObjectCertificate | kChainToo);
  for (uint32_t i = 0; rc == 0 && i < v.mNumberOfChainCerts; ++i) {
    const uint8_t* der = v.ChainCert(i);
    rc = der == nullptr ? VRIQ_ERR_DECODE : v.CertificateList(der, v.mChainCertSize, kListAdd, rootIndex);
  }
  if (rc == 0) rc = v.CertificateList(v.mObjectCert, v.mObjectCertSize, kListAddAndOrder, rootIndex);
  return rc;
}

}  // namespace

StoreWait setStoreWait(StoreWait wait) { return storeWait.exchange(wait != nullptr ? wait : realWait); }

}  // namespace vriq::ca

int32_t VRIQ::StoreCert(uint32_t caState, const char16_t* caDN, const char16_t* serverDN,
                        const char16_t* certificateName) {
  if (caDN == nullptr || serverDN == nullptr || certificateName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  using namespace vriq::ca;
  uint32_t count = 0;
  int32_t rc = CertificateList(nullptr, 0, kListClear, &count);
  if (rc == 0) rc = CertificateList(mCert, mCertSize, kListAdd, &count);
  if (rc == 0) rc = addCACertificates(*this, caState, caDN, &count);
  if (rc == 0) {
    const StoreWait wait = storeWait.load();
    wait(kFirstWait);
    rc = StoreServerCertificatesFromCertificateList(serverDN, certificateName, 0, count, nullptr);
    if (rc == KVR_ERR_ENTRY_NOT_FOUND) {
      wait(kRetryWait);
      rc = StoreServerCertificatesFromCertificateList(serverDN, certificateName, 0, count, nullptr);
    }
  }
  (void)CertificateList(nullptr, 0, kListClear, nullptr);
  return rc;
}

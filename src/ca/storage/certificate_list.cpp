// The context's certificate list, sent as one Store Certificates request, and the name
// under which a key material object that does not exist yet is stored.

#include <new>
#include <string>

#include "ca/storage/store_request.h"
#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "osa/no_memory.h"
#include "toolkit/certlist/cx509_list.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace storage = vriq::ca::storage;

int32_t VRIQ::CertificateList(const uint8_t* data, uint32_t length, uint32_t operation, uint32_t* count) {
  if (mCertificateList == nullptr) mCertificateList = new (std::nothrow) CX509List();
  if (mCertificateList == nullptr) return VRIQ_ERR_NO_MEMORY;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    // The data may be a certificate of the list itself, which the change may free.
    const vriq::HeldBytes held(data, length);
    return mCertificateList->Modify(held.get(), length, operation, count);
  });
}

// Joins the certificate name, " - " and the server DN less one trailing dot: "Web" and "SRV.ORG."
// give "Web - SRV.ORG". The out buffer must have room for kNameUnits units.
int32_t VRIQ::VRIQAbbreviateName(const char16_t* serverDN, const char16_t* certificateName, char16_t* out) {
  if (serverDN == nullptr || certificateName == nullptr || out == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  size_t server = SEC_unilen(serverDN);
  const size_t name = SEC_unilen(certificateName);
  if (server >= storage::kNameUnits) return VRIQ_ERR_BAD_PARAMETER;
  if (server > 0 && serverDN[server - 1] == u'.') --server;  // one trailing dot
  // The 3 is the separator; refusing a sum of 256 leaves the terminator its unit, so the longest
  // result has 255.
  if (name + 3 + server >= storage::kNameUnits) return VRIQ_ERR_BAD_PARAMETER;
  SEC_unicpy(out, certificateName);
  SEC_unicat(out, u" - ");
  SEC_unincat(out, serverDN, int32_t(server));
  return 0;
}

int32_t VRIQ::StoreServerCertificatesFromCertificateList(const char16_t* serverDN, const char16_t* certificateName,
                                                         uint32_t flags, uint32_t rootIndex,
                                                         const char16_t* extraName) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || certificateName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (mCertificateList == nullptr) return VRIQ_ERR_NO_CERT_LIST;
  std::u16string objectName;
  bool found = false;
  int32_t rc = storage::objectNameFor(*this, serverDN, certificateName, objectName, &found);
  uint32_t count = 0;
  if (rc == 0) rc = mCertificateList->GetListInfo(&count);
  if (rc == 0 && count < 2) rc = VRIQ_ERR_CERT_MISSING;
  if (rc != 0) return rc;
  // The root defaults to the last certificate, and a rootIndex of 0 or past the end means the
  // same. With three certificates, 1 and 2 are taken as given while 0 and 3 become 2. The context
  // keeps the value even if sending fails.
  mRootCertIndex = count - 1;
  if (rootIndex > 0 && rootIndex < count) mRootCertIndex = rootIndex;
  rc = OpenServerConn(serverDN);
  if (rc == 0) {
    storage::StoreRequest request;
    rc = request.head(extraName != nullptr, flags, objectName.c_str());
    if (rc == 0) rc = request.u32(count);
    if (rc == 0) rc = request.u32(mRootCertIndex);
    // List order is request order: certificate 0 becomes the leading entry, so the root index is a
    // plain list position.
    for (uint32_t i = 0; i < count && rc == 0; ++i) {
      const uint8_t* der = nullptr;
      uint32_t length = 0;
      rc = mCertificateList->GetCertInfo(i, &der, &length);
      if (rc == 0) rc = request.entry(der, length);
    }
    if (rc == 0 && extraName != nullptr) rc = request.extraName(extraName);
    if (rc == 0) rc = request.send(mServerConn);
  }
  CloseServerConn();
  return rc;
}

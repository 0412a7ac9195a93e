// PKCS#7 signed-data certificate bags: the bag's certificates in the context's bag list,
// ordered from the leaf to the root.

#include "core/context/vriq.h"
#include "toolkit/certlist/cx509_list.h"
#include "toolkit/unicode/sec_uni.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

int32_t VRIQ::HandlePKCS7SignedData(const uint8_t* data, uint32_t length, uint32_t switchValue) {
  FreePKCS7Certs();
  if (data == nullptr || length == 0) return VRIQ_ERR_DECODE;
  const uint8_t* content = nullptr;
  uint32_t contentLength = 0;
  int32_t rc = CX509List::SignedDataContent(data, length, &content, &contentLength);
  if (rc != 0) return rc;
  // Storage hands a bag only for a chain of exactly one certificate.
  if (switchValue == 0 && (mChainCerts == nullptr || mChainCertsSize == 0 || mNumberOfChainCerts != 1))
    return VRIQ_ERR_CERT_MISSING;

  CX509List bag;
  uint32_t count = 0;
  rc = bag.AddBagContent(content, contentLength);
  if (rc == 0 && bag.GetListInfo(&count) == 0 && count == 0) rc = VRIQ_ERR_DECODE;  // no certificate
  // A certificate that joins the chain at neither end ends the ordering (-1227): the list
  // stays as far as it got.
  if (rc == 0) rc = bag.Modify(nullptr, 0, CX509List::kOrder, nullptr);
  // Storage and trusted roots report memory as the directory client does.
  if (rc == VRIQ_ERR_NO_MEMORY) rc = KVR_ERR_NO_MEMORY;
  mPKCS7Certs = bag.Release(&count);
  for (certNodeStruct* n = mPKCS7Certs; n != nullptr; n = n->next) {
    mPKCS7CertsSize += n->length;
    if (n->next == nullptr && SEC_uniicmp(n->cert->GetIssuerName(), n->cert->GetSubjectName()) == 0)
      mPKCS7Root = n;
  }
  if (rc == 0) mNumberOfPKCS7Certs = count;
  else mPKCS7Root = nullptr;
  return rc;
}

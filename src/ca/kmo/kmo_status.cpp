// How complete a key material object is: which of private key, chain and certificate it
// holds.
//
//   key chain cert -> status     key chain cert -> status
//    -    -    -       0          -    -    +      -1 (inconsistent)
//    +    -    -       1          +    -    +      -1
//    -    +    -       2          -    +    +       3
//    +    +    -       2          +    +    +       3

#include "ca/kmo/kmo_names.h"
#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "kvr/zqc.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kReadSize = 65536;

int32_t statusOf(bool key, bool chain, bool certificate) {
  if (certificate) return chain ? 3 : -1;
  if (chain) return 2;
  return key ? 1 : 0;
}

// Whether the current entry holds a value of the attribute; *rc the read's result.
bool holds(KVR_CONTEXT c, const char16_t* attribute, uint32_t infoType, int32_t* rc) {
  const char16_t* attributes[] = {attribute, nullptr};
  vriq::pki::ValueReader reader(c, attributes, infoType, kReadSize);
  *rc = reader.next();
  return *rc == 0 && reader.count() != 0;
}

// The three reads of the current entry; the result is that of the certificate read.
int32_t readStatus(KVR_CONTEXT c, int32_t* status) {
  int32_t keyRead = 0, chainRead = 0, certificateRead = 0;
  // Presence only: the key itself does not travel.
  const bool key = holds(c, UA_KVRPKI_PRIVATE_KEY, KVR_INFO_NAMES, &keyRead);
  const bool chain = holds(c, UA_KVRPKI_CERTIFICATE_CHAIN, KVR_INFO_VALUES, &chainRead);
  const bool certificate = holds(c, UA_KVRPKI_PUBLIC_KEY_CERTIFICATE, KVR_INFO_VALUES, &certificateRead);
  *status = statusOf(key, chain, certificate);
  // A failed read of the key or chain only leaves it unmarked, but a read buffer that could
  // not be had is the operation's failure, not a status.
  if (keyRead == VRIQ_ERR_NO_MEMORY || chainRead == VRIQ_ERR_NO_MEMORY) return VRIQ_ERR_NO_MEMORY;
  return certificateRead;
}

}  // namespace

int32_t VRIQ::GetServerCertificateStatus(const char16_t* serverDN, const char16_t* certificateName,
                                         int32_t* status) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || certificateName == nullptr || status == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  kmoNameStruct* list = nullptr;
  const char16_t* kmoDN = nullptr;
  int32_t rc = vriq::ca::findKMO(*this, serverDN, certificateName, &list, &kmoDN);
  if (rc == 0) {
    *status = 0;
    const auto c = vriq::dirContext(mContext);
    rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveAlternate, kmoDN);
    if (rc == 0) rc = readStatus(c, status);
    // No certificate yet is a status, not a failure.
    if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND) rc = 0;
  }
  freeKMONameList(&list);
  return rc;
}

int32_t VRIQ::GetKMOStatus(const char16_t* kmoDN, int32_t* status) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (kmoDN == nullptr || status == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *status = 0;
  const auto c = vriq::dirContext(mContext);
  if (mDefaultDSReplicaServerDN[0] != 0) (void)ZQCConnectToServerByName(c, mDefaultDSReplicaServerDN);
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, kmoDN);
  if (rc == 0) rc = readStatus(c, status);
  return rc;
}

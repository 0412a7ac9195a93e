/*
 * Keeps the context's singly linked certificate list and its count in step. Entries own copies of
 * their bytes. findBySignature hands out a link instead of an entry, so that unlinkUserCert can
 * take the entry out without searching for its predecessor.
 */
#include "user/certs/user_list.h"

#include <cstdlib>

#include "osa/osa_memory.h"
#include "user/certs/user_entry.h"
#include "vriq/vriq_codes.h"

namespace vriq::user {

namespace {

}  // namespace

int32_t appendUserCert(VRIQ& v, const char16_t* nickname, const uint8_t* certificate, uint32_t certificateLength,
                       const uint8_t* signature, uint32_t signatureLength, uint32_t status, uint32_t vendorID) {
  auto* e = new (std::nothrow) userCertStruct{};
  if (e == nullptr) return KVR_ERR_NO_MEMORY;
  e->certificate = OSA_CopyBytes(certificate, certificateLength);
  e->signature = signature != nullptr ? OSA_CopyBytes(signature, signatureLength) : nullptr;
  // The node is not linked yet, so freeing it undoes everything. A signature that was not given is
  // no failure; a failed copy of a given one is.
  if (e->certificate == nullptr || (signature != nullptr && e->signature == nullptr)) {
    freeUserCertNode(e);
    return KVR_ERR_NO_MEMORY;
  }
  e->certificateLength = certificateLength;
  e->signatureLength = signature != nullptr ? signatureLength : 0;
  e->status = status;
  e->vendorID = vendorID;
  setNickname(*e, nickname);
  userCertStruct** link = &v.mUserCerts;
  while (*link != nullptr) link = &(*link)->next;
  *link = e;
  ++v.mNumberOfUserCerts;
  return 0;
}

const userCertStruct* userCertAt(const VRIQ& v, uint32_t index) {
  const userCertStruct* e = v.mUserCerts;
  for (uint32_t i = 0; e != nullptr && i < index; ++i) e = e->next;
  return e;
}

userCertStruct** findBySignature(VRIQ& v, const InfoRecord& r) {
  // Entries without a signature never match. Null means no match and must not reach
  // unlinkUserCert.
  for (userCertStruct** link = &v.mUserCerts; *link != nullptr; link = &(*link)->next)
    if (signatureMatches((*link)->signature, (*link)->signatureLength, r)) return link;
  return nullptr;
}

// The link must lead to an entry. Afterwards it leads to the following one, so a loop that removes
// must not advance it as well.
void unlinkUserCert(VRIQ& v, userCertStruct** link) {
  userCertStruct* e = *link;
  *link = e->next;
  freeUserCertNode(e);
  --v.mNumberOfUserCerts;
}

void setNickname(userCertStruct& e, const char16_t* nickname) {
  size_t i = 0;
  // A null nickname becomes the empty text. The longest copy fills units 0 to 514 and puts the
  // terminator at 515.
  for (; nickname != nullptr && nickname[i] != 0 && i < kMaxNicknameUnits; ++i) e.nickname[i] = nickname[i];
  e.nickname[i] = 0;
}

}  // namespace vriq::user

#ifndef VRIQ_USER_CERTS_USER_LIST_H
#define VRIQ_USER_CERTS_USER_LIST_H

// The context's user-certificate list (mUserCerts, mNumberOfUserCerts): appended in order,
// read by index, entries taken out by their link.

#include <cstdint>

#include "core/context/vriq.h"
#include "user/records/info_record.h"

namespace vriq::user {

// Appends a copy of the certificate (and of the signature when given). KVR_ERR_NO_MEMORY
// when a copy cannot be had; the list is then unchanged.
[[nodiscard]] int32_t appendUserCert(VRIQ& v, const char16_t* nickname, const uint8_t* certificate,
                                     uint32_t certificateLength, const uint8_t* signature,
                                     uint32_t signatureLength, uint32_t status, uint32_t vendorID);
const userCertStruct* userCertAt(const VRIQ& v, uint32_t index);
// The link (head or a next field) of the first entry whose signature is the record's data.
userCertStruct** findBySignature(VRIQ& v, const InfoRecord& r);
void unlinkUserCert(VRIQ& v, userCertStruct** link);
// Copies at most 515 units and terminates.
void setNickname(userCertStruct& e, const char16_t* nickname);

}  // namespace vriq::user

#endif

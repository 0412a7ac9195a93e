#ifndef VRIQ_USER_CERTS_USER_STORE_H
#define VRIQ_USER_CERTS_USER_STORE_H

// Changes of the user entry, one value per modify.

#include <cstdint>

#include "kvr/zqc.h"
#include "user/certs/user_entry.h"

namespace vriq::user {

// The info value of a certificate: decoded (the decoder's code, KVR_ERR_NO_MEMORY), its
// signature in a record of format 0, packed; expanded holds the record.
[[nodiscard]] int32_t buildInfoValue(const char16_t* nickname, const char16_t* serverDN,
                                     const uint8_t* certificate, uint32_t certificateLength, uint32_t vendorID,
                                     uint32_t status, InfoValue& out);
// Add as a new attribute, once more as a value when the attribute is there (-615).
[[nodiscard]] int32_t addValue(KVR_CONTEXT c, uint32_t syntax, uint32_t size, const char16_t* attribute,
                               const void* value);
[[nodiscard]] int32_t removeValue(KVR_CONTEXT c, uint32_t syntax, uint32_t size, const char16_t* attribute,
                                  const void* value);
[[nodiscard]] int32_t addCertificate(KVR_CONTEXT c, const uint8_t* certificate, uint32_t length);

}  // namespace vriq::user

#endif

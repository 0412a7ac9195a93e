#ifndef KVR_SERVICES_USER_CERT_RECORDS_H
#define KVR_SERVICES_USER_CERT_RECORDS_H

// The certificate info record the service writes beside a user certificate it issued, as a
// path value of "KVRPKI:userCertificateInfo" (name space = status word, volume = server
// DN, path = the packed record). Record, little-endian: u32 format 0, u32 vendor ID, u16
// nickname bytes with the zero unit, the units, u16 signature length, the certificate's
// signature, u16 0. Packed: zero runs of 1..15 as E0..EE, bytes E0..EF after an EF escape,
// the result two bytes to a unit (low first; an odd last byte alone).

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::services {

// The packed record (without the closing zero unit).
std::u16string packedInfoRecord(uint32_t vendorID, const std::u16string& nickname,
                                const std::vector<uint8_t>& signature);

// The nickname and data (signature or certificate) of a packed record, read within what
// the path expands to; false for one that does not read, or whose nickname has a zero unit
// before its end or none there (a record of a nonzero format has no vendor ID field).
[[nodiscard]] bool readPackedInfoRecord(const std::u16string& path, std::u16string& nickname,
                                        std::vector<uint8_t>& data);

}  // namespace kvr::services

#endif

#ifndef KVR_SERVICES_REVOCATION_STORE_H
#define KVR_SERVICES_REVOCATION_STORE_H

// The CA's revocations, a table of the directory's store:
//   pki_revoked(ca_entry, serial, revoked, reason, comment): one row per certificate the CA
//     revoked; the serial as its DER INTEGER, the time in seconds since 1970, the RFC 5280
//     reason code, the caller's comment (16-bit units); kept in serial order under the
//     CA (no row id), so that a CRL reads them in one ordered scan;
//   pki_crl_numbers(ca_entry, last_number): the largest CRL number the CA issued through any
//     of its configurations, so that its numbers only grow (RFC 5280 5.2.3: one issuer,
//     one scope).
// Rows go with the CA object. The functions run inside the caller's hold of the store and
// its transaction, so that a revocation is written with the answer that reports it.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::services {

struct RevokedEntry {
  std::vector<uint8_t> serial;  // DER INTEGER
  int64_t revoked = 0;
  uint32_t reason = 0;
};

// 0, or VRIQ_ERR_FAILURE when the store fails.
[[nodiscard]] int32_t ensureRevocationSchema(sqlite3* db);

// Records the revocation unless the serial is revoked already (the first record stays);
// already tells which. 0 or VRIQ_ERR_FAILURE.
[[nodiscard]] int32_t recordRevocation(sqlite3* db, int64_t caEntry, const std::vector<uint8_t>& serial,
                                       int64_t revoked, uint32_t reason, const std::u16string& comment,
                                       bool& already);

// The largest CRL number the CA issued (0 and found false when it issued none here).
[[nodiscard]] int32_t lastCrlNumber(sqlite3* db, int64_t caEntry, uint32_t& number, bool& found);
// Keeps number as the CA's largest. 0 or VRIQ_ERR_FAILURE.
[[nodiscard]] int32_t recordCrlNumber(sqlite3* db, int64_t caEntry, uint32_t number);

// Every revocation of the CA, in serial order.
[[nodiscard]] int32_t revokedEntries(sqlite3* db, int64_t caEntry, std::vector<RevokedEntry>& out);

}  // namespace kvr::services

#endif

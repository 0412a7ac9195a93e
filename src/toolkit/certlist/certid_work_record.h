#ifndef VRIQ_TOOLKIT_CERTLIST_CERTID_WORK_RECORD_H
#define VRIQ_TOOLKIT_CERTLIST_CERTID_WORK_RECORD_H

// The per-certificate record of the OCSP request encoder: the CertID hashes of one chain
// node, kept in the node's working data so that the chain owns it. Layout of 100 bytes:
// u32 0, u32 name-hash length, 20 bytes, u32 key-hash length, 20 bytes, u32 33, zeros.

#include <cstdint>

struct CertIDWorkRecord {
  uint32_t reserved = 0;
  uint32_t issuerNameHashLength = 0;
  uint8_t issuerNameHash[20] = {};
  uint32_t issuerKeyHashLength = 0;
  uint8_t issuerKeyHash[20] = {};
  uint32_t marker = 0;  // 33 once filled
  uint8_t tail[44] = {};
};
static_assert(sizeof(CertIDWorkRecord) == 100, "the record keeps its 100-byte layout");

#endif

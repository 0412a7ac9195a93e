#ifndef VRIQ_CA_CRL_CONFIG_CRL_ENTRIES_H
#define VRIQ_CA_CRL_CONFIG_CRL_ENTRIES_H

// Directory steps shared by the CRL configuration operations: making an entry current
// before it is changed, and one-record changes.

#include <cstdint>

#include "kvr/zqc.h"

namespace crlconfig {

// A container: resolved with kResolveAlternate, then the connection authenticated.
[[nodiscard]] int32_t openContainer(KVR_CONTEXT context, const char16_t* dn);

// An object to change or read: kResolveDefault, once more with kResolveAlternate when that
// answers KVR_ERR_ENTRY_NOT_FOUND; then the connection authenticated.
[[nodiscard]] int32_t openObject(KVR_CONTEXT context, const char16_t* dn);

// One change record on the current entry.
[[nodiscard]] int32_t modifyOne(KVR_CONTEXT context, uint32_t operation, uint32_t syntax, uint32_t valueSize,
                                const char16_t* attribute, const void* value);

// The change operation that the operation flags of the multi-valued setters select:
// 2 adds, then 4 removes, then 1 clears; 0xFFFFFFFF when none of them is set.
uint32_t operationOfFlags(uint32_t flags);
inline constexpr uint32_t kNoOperation = 0xFFFFFFFFu;

}  // namespace crlconfig

#endif

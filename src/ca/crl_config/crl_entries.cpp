#include "ca/crl_config/crl_entries.h"

#include "core/context/directory_context.h"
#include "core/pki_requests/directory_steps.h"
#include "vriq/vriq_codes.h"

namespace crlconfig {

int32_t openContainer(KVR_CONTEXT context, const char16_t* dn) {
  return vriq::pki::resolveAuthenticated(context, vriq::kResolveAlternate, dn);
}

int32_t openObject(KVR_CONTEXT context, const char16_t* dn) {
  const int32_t rc = ZQCResolveName(context, vriq::kResolveDefault, dn);
  if (rc == KVR_ERR_ENTRY_NOT_FOUND) return vriq::pki::resolveAuthenticated(context, vriq::kResolveAlternate, dn);
  return rc == 0 ? ZQCAuthenticateConnection(context) : rc;
}

int32_t modifyOne(KVR_CONTEXT context, uint32_t operation, uint32_t syntax, uint32_t valueSize,
                  const char16_t* attribute, const void* value) {
  const KVR_Value record = vriq::pki::changeRecord(operation, syntax, valueSize, attribute, value);
  return ZQCModifyEntry(context, 1, &record);
}

// The tests run in order of precedence, so combined flags select one operation: 3 adds and 5
// removes.
uint32_t operationOfFlags(uint32_t flags) {
  if ((flags & 2) != 0) return KVR_MOD_ADD_VALUE;
  if ((flags & 4) != 0) return KVR_MOD_REMOVE_VALUE;
  if ((flags & 1) != 0) return KVR_MOD_CLEAR_ATTRIBUTE;
  return kNoOperation;
}

}  // namespace crlconfig

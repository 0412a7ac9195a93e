// The servers of a container: a search for its "VQP Server" entries right below it.

#include <cstdlib>
#include <cstring>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/servers/server_lists.h"
#include "core/servers/server_search.h"
#include "core/session/names.h"
#include "core/session/read_values.h"
#include "kvr/zqc.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kBufferSize = 65536;
// Must match the length of the names array in serverSearchState; the callback checks its index
// against this value alone.
constexpr uint32_t kMaxServers = 256;

using vriq::dirContext;

}  // namespace

// Handed to ZQCSearchToCB as its callback, with state being the pointer given there. Records that
// are not a present naming value, or that lack a name or a value, are skipped with 0, which is not
// an error.
int32_t VRIQ::ServerReadCB(uint32_t, const KVR_Value* record, void* state) {
  auto* s = static_cast<serverSearchState*>(state);
  if ((record->flags & KVR_VALUE_NAMING) == 0 || (record->flags & KVR_VALUE_PRESENT) == 0) return 0;
  if (record->attributeName == nullptr || record->value == nullptr) return 0;
  // More servers than the state holds would be lost: refuse the search instead.
  if (s->count >= kMaxServers) return VRIQ_ERR_BAD_PARAMETER;
  const auto* value = static_cast<const char16_t*>(record->value);
  // Room for the attribute name, the "=", the value and the terminator: "CN" and "srv1" need 2 + 1
  // + 4 + 1 = 8 units, 16 bytes.
  const size_t units = SEC_unilen(record->attributeName) + 1 + SEC_unilen(value) + 1;
  auto* name = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
  if (name == nullptr) return VRIQ_ERR_NO_MEMORY;
  SEC_unicpy(name, record->attributeName);
  SEC_unicat(name, u"=");
  SEC_unicat(name, value);
  s->names[s->count++] = name;
  return 0;
}

int32_t VRIQ::FindServersInContext(const char16_t* containerDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (containerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  FreeServerNames();
  int32_t rc = ZQCResolveName(dirContext(mContext), vriq::kResolveDefault, containerDN);
  if (rc == 0) rc = ZQCAuthenticateConnection(dirContext(mContext));
  if (rc != 0) return rc;
  void* buffer = std::malloc(kBufferSize);
  if (buffer == nullptr) return KVR_ERR_NO_MEMORY;
  rc = ZQCGetEntryInfo(dirContext(mContext), KVR_INFO_FULL_NAME, kBufferSize, buffer);

  auto* state = static_cast<serverSearchState*>(std::calloc(1, sizeof(serverSearchState)));
  if (rc == 0 && state == nullptr) rc = KVR_ERR_NO_MEMORY;
  if (rc == 0) {
    const char16_t* attributes[] = {UA_COMMON_NAME, nullptr};
    const KVR_SearchRequest request = subordinatesOfClass(attributes, UC_VQP_SERVER, KVR_INFO_FULL_NAME);
    rc = ZQCSearchToCB(dirContext(mContext), &request, kBufferSize, nullptr, &VRIQ::ServerReadCB, 0, state);
  }
  if (rc == 0) {
    const char16_t* containerFullName = nullptr;
    std::memcpy(&containerFullName, buffer, sizeof containerFullName);
    for (uint32_t i = 0; i < state->count && rc == 0; ++i) {
      const char16_t* name = state->names[i];
      const size_t nameUnits = SEC_unilen(name);
      const size_t fullUnits = boundedLength(containerFullName, 256);
      if (nameUnits + 1 + fullUnits >= 256) {
        rc = VRIQ_ERR_BAD_PARAMETER;
        break;
      }
      char16_t dn[256];
      SEC_unicpy(dn, name);
      SEC_unicat(dn, u".");
      SEC_unicat(dn, containerFullName);
      char16_t shortName[256];
      (void)StripTypesFromDN(name, shortName);
      rc = appendServerNames(*this, dn, shortName);
    }
    if (rc == 0 && state->count == 0) rc = KVR_ERR_VALUE_NOT_FOUND;
  }
  if (state != nullptr) {
    for (uint32_t i = 0; i < state->count; ++i) std::free(state->names[i]);
    std::free(state);
  }
  std::free(buffer);
  return rc;
}

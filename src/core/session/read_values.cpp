#include "core/session/read_values.h"

#include <cstdlib>

#include "core/session/names.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

void finishRead(KVR_CONTEXT context, const KVR_ReadRequest& request, void* buffer, uint32_t count) {
  // count is what the previous read brought, so a caller passing 0 causes no further read.
  while (count != 0) {
    if (ZQCReadToBuffer(context, &request, KVR_INFO_VALUES, kReadBufferSize, kReadBufferSize, buffer,
                        &count) != 0)
      break;
  }
}

KVR_SearchRequest subordinatesOfClass(const char16_t* const* attributes, const char16_t* objectClass,
                                      uint32_t entryInfo) {
  KVR_SearchRequest request{};
  request.kind = 1;
  request.base = 0;
  request.scope = KVR_SCOPE_SUBORDINATES;
  request.sizeLimit = -1;
  request.entryInfo = entryInfo;
  request.valueInfo = 3;
  request.read.attributes = attributes;
  request.filter.kind = 0;
  request.filter.item.operation = KVR_FILTER_EQUAL;
  request.filter.item.syntax = KVR_SYNTAX_CLASS;
  request.filter.item.valueSize = static_cast<uint32_t>(SEC_unilen(objectClass));
  request.filter.item.attributeName = UA_OBJECT_CLASS;
  request.filter.item.value = objectClass;
  return request;
}

int32_t readFirstName(KVR_CONTEXT context, const char16_t* attribute, char16_t (&dst)[256]) {
  void* buffer = std::malloc(kReadBufferSize);
  if (buffer == nullptr) return VRIQ_ERR_NO_MEMORY;
  const char16_t* attributes[] = {attribute, nullptr};
  KVR_ReadRequest request{};
  request.attributes = attributes;
  uint32_t count = 0;
  int32_t rc = ZQCReadToBuffer(context, &request, KVR_INFO_VALUES, kReadBufferSize, kReadBufferSize,
                               buffer, &count);
  if (rc == 0) {
    const auto* records = static_cast<const KVR_Value*>(buffer);
    if (count == 0 || records[0].value == nullptr)
      rc = KVR_ERR_ATTRIBUTE_NOT_FOUND;
    else
      rc = copyName(dst, static_cast<const char16_t*>(records[0].value));
    // Comes after the copy because draining reuses the buffer the value was read into. It also
    // runs when the copy was refused, and its own failures do not alter rc.
    finishRead(context, request, buffer, count);
  }
  std::free(buffer);
  return rc;
}

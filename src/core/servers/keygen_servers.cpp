// The candidates for generating a user's keys: the servers holding a master or secondary
// replica of the partition the user lives in.

#include <cstdlib>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/servers/server_lists.h"
#include "core/session/names.h"
#include "core/session/read_values.h"
#include "kvr/zqc.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::dirContext;

// Adds one replica's server: its DN, and as short name the first component without its
// type ("CN=name.O=org" gives "name").
int32_t addReplicaServer(VRIQ& v, const char16_t* serverDN) {
  // The copy holds 255 units and a terminator; a longer DN is refused here rather than cut.
  if (boundedLength(serverDN, 256) >= 256) return VRIQ_ERR_BAD_PARAMETER;
  char16_t copy[256];
  (void)copyName(copy, serverDN);
  // Splitting is done on the copy, so the full serverDN can still be stored below.
  char16_t* token = SEC_unitok(copy, u".");
  const char16_t* shortName = u"";
  // Skips three units whatever they are, enough for "CN=". A first component shorter than that
  // gives an empty short name, by pointing at its terminator.
  if (token != nullptr) shortName = SEC_unilen(token) >= 3 ? token + 3 : token + SEC_unilen(token);
  return appendServerNames(v, serverDN, shortName);
}

}  // namespace

int32_t VRIQ::FindKeyGenServersForUser(const char16_t* userDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (userDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  FreeServerNames();
  const KVR_CONTEXT c = dirContext(mContext);
  uint32_t partitionRoot = 0;
  int32_t rc = ZQCResolveName(c, vriq::kResolveDefault, userDN);
  if (rc == 0) rc = ZQCAuthenticateConnection(c);
  if (rc == 0) rc = ZQCGetEntryInfo(c, KVR_INFO_PARTITION_ROOT, sizeof partitionRoot, &partitionRoot);
  if (rc == 0) rc = ZQCSetContextEntryID(c, partitionRoot);
  if (rc != 0) return rc;

  void* buffer = std::malloc(kReadBufferSize);
  if (buffer == nullptr) return VRIQ_ERR_NO_MEMORY;
  const char16_t* attributes[] = {UA_REPLICA, nullptr};
  KVR_ReadRequest request{};
  request.attributes = attributes;
  uint32_t count = 0;
  for (;;) {
    rc = ZQCReadToBuffer(c, &request, KVR_INFO_VALUES, kReadBufferSize, kReadBufferSize, buffer, &count);
    if (rc != 0 || count == 0) break;
    const auto* records = static_cast<const KVR_Value*>(buffer);
    for (uint32_t i = 0; i < count && rc == 0; ++i) {
      const auto* replica = static_cast<const KVR_Replica*>(records[i].value);
      if (replica == nullptr || replica->serverName == nullptr) continue;
      const uint32_t type = replica->replicaType & 0xFF;
      if (type == KVR_REPLICA_MASTER || type == KVR_REPLICA_SECONDARY)
        rc = addReplicaServer(*this, replica->serverName);
    }
    if (rc != 0) break;
  }
  if (rc == 0 && mNumberOfServers == 0) rc = KVR_ERR_VALUE_NOT_FOUND;
  finishRead(c, request, buffer, count);
  std::free(buffer);
  return rc;
}

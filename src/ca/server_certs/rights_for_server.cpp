// Rights of a key generation server on the container that holds its own entry.

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "core/session/names.h"
#include "kvr/zqc.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace {

// The server DN without its first component (leading dots skipped; an escaped dot does not
// end a component). Refused with VRIQ_ERR_BUFFER_TOO_SMALL when it does not fit.
int32_t containerOf(const char16_t* serverDN, char16_t (&container)[256]) {
  const char16_t* p = serverDN;
  while (*p == u'.') ++p;
  while (*p != 0 && *p != u'.') {
    if (*p == u'\\' && p[1] != 0) ++p;
    ++p;
  }
  if (*p == u'.') ++p;
  return vriq::pki::joinName(container, {p});
}

}  // namespace

int32_t VRIQ::SetRightsForServer(const char16_t* serverDN, uint32_t size, char16_t* nameBuffer) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || nameBuffer == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  const auto c = vriq::dirContext(mContext);
  const char16_t* contact = mDefaultDSReplicaServerDN[0] != 0 ? mDefaultDSReplicaServerDN : serverDN;
  if (ZQCConnectToServerByName(c, contact) == 0) (void)ZQCAuthenticateConnection(c);
  char16_t container[256] = {};
  int32_t rc = containerOf(serverDN, container);
  if (rc == 0) rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, container);
  if (rc != 0) return rc;
  const KVR_ACL attributes{KVR_ATTR_SUPERVISOR, U_DS_ALL_ATTRS_NAME, serverDN};
  const KVR_ACL entry{KVR_ENTRY_SUPERVISOR, U_DS_ENTRY_RIGHTS_NAME, serverDN};
  const KVR_Value grants[] = {vriq::pki::aclRecord(attributes), vriq::pki::aclRecord(entry)};
  rc = vriq::pki::modifyTolerating(c, 2, grants, {KVR_ERR_VALUE_PRESENT, KVR_ERR_GRANT_PRESENT});
  if (rc != 0) return rc;
  // Later operations of the context talk to the directory server that took the change.
  uint32_t serverId = 0;
  const uint32_t bytes = size > 0x7FFFFFFFu ? 0xFFFFFFFEu : size * 2;  // size counts units
  rc = ZQCGetServerName(c, nameBuffer, bytes, &serverId, 0);
  if (rc == 0) rc = copyName(mDefaultDSReplicaServerDN, nameBuffer);
  return rc;
}

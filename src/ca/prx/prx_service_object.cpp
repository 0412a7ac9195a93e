// A server's PRX service object "PRX Service - <server>" beside the server: made when
// missing, then in every case its rights, its "Host Server" and the server's pointer to it.

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "kvr/zqc.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::dirContext;

KVR_Value dnRecord(uint32_t operation, const char16_t* attribute, const char16_t* dn) {
  return vriq::pki::changeRecord(operation, KVR_SYNTAX_DN, 4, attribute, dn);
}

struct PrxNames {
  char16_t objectName[256];
  char16_t objectDN[256];
  char16_t serverDN[256];
};

// The object is looked up; when it is missing it is made below the container.
int32_t findOrCreate(VRIQ& v, const PrxNames& n, const char16_t* containerDN) {
  const KVR_CONTEXT c = dirContext(v.mContext);
  int32_t rc = ZQCResolveName(c, vriq::kResolveDefault, n.objectDN);
  if (rc == KVR_ERR_ENTRY_NOT_FOUND) rc = ZQCResolveName(c, vriq::kResolveAlternate, n.objectDN);
  if (rc != KVR_ERR_ENTRY_NOT_FOUND) return rc;
  rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveAlternate, containerDN);
  if (rc == 0) {
    KVR_Value create[] = {dnRecord(KVR_MOD_ADD_ATTRIBUTE, UA_OBJECT_CLASS, UC_PRX_SERVICE),
                          dnRecord(KVR_MOD_ADD_ATTRIBUTE, UA_HOST_SERVER, n.serverDN)};
    create[0].syntax = KVR_SYNTAX_CLASS;
    rc = ZQCCreateEntry(c, n.objectName, 2, create);
  }
  uint32_t serverId = 0;
  if (rc == 0) rc = ZQCGetServerName(c, v.mDirectoryServerName, sizeof v.mDirectoryServerName, &serverId, 0);
  if (rc == 0) rc = ZQCResolveName(c, vriq::kResolveAlternate, n.objectDN);
  return rc;
}

// Rights of the server and of the object itself, and the object's "Host Server".
int32_t grantRights(KVR_CONTEXT c, const PrxNames& n) {
  const KVR_ACL server{KVR_ENTRY_SUPERVISOR, U_DS_ENTRY_RIGHTS_NAME, n.serverDN};
  const KVR_ACL self{KVR_ATTR_READ, U_DS_ALL_ATTRS_NAME, n.objectDN};
  const KVR_Value records[] = {vriq::pki::aclRecord(server), vriq::pki::aclRecord(self),
                               dnRecord(KVR_MOD_REPLACE_VALUE, UA_HOST_SERVER, n.serverDN)};
  int32_t rc = ZQCAuthenticateConnection(c);
  if (rc != 0) return rc;
  rc = vriq::pki::modifyTolerating(c, 3, records, {KVR_ERR_VALUE_PRESENT, KVR_ERR_ATTRIBUTE_PRESENT});
  if (rc == 0) return 0;
  rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveAlternate, n.objectDN);
  if (rc == 0) rc = vriq::pki::modifyTolerating(c, 2, records, {KVR_ERR_VALUE_PRESENT, KVR_ERR_ATTRIBUTE_PRESENT});
  return rc;
}

// The server's "PRX:Service DN"; once more after a resolve with kResolveAlternate when the
// change fails.
int32_t pointServerAt(KVR_CONTEXT c, const PrxNames& n) {
  const KVR_Value pointer = dnRecord(KVR_MOD_REPLACE_VALUE, UA_PRX_SERVICE_DN, n.objectDN);
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, n.serverDN);
  if (rc != 0) return rc;
  rc = ZQCModifyEntry(c, 1, &pointer);
  if (rc == 0) return 0;
  rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveAlternate, n.serverDN);
  if (rc == 0) rc = ZQCModifyEntry(c, 1, &pointer);
  return rc;
}

}  // namespace

int32_t VRIQ::CreatePRXServiceObject(const char16_t* serverName, const char16_t* containerDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverName == nullptr || containerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  PrxNames n{};
  int32_t rc = vriq::pki::joinName(n.objectName, {U_PRX_SERVICE_NAME, U_IDENTIFIER, serverName});
  if (rc == 0) rc = vriq::pki::joinName(n.objectDN, {n.objectName, U_DOT, containerDN});
  if (rc == 0) rc = vriq::pki::joinName(n.serverDN, {serverName, U_DOT, containerDN});
  if (rc != 0) return rc;

  const KVR_CONTEXT c = dirContext(mContext);
  const char16_t* contact = mDefaultDSReplicaServerDN[0] != 0 ? mDefaultDSReplicaServerDN : n.serverDN;
  if (ZQCConnectToServerByName(c, contact) == 0) (void)ZQCAuthenticateConnection(c);
  rc = findOrCreate(*this, n, containerDN);
  if (rc == 0) rc = grantRights(c, n);
  if (rc != 0) return rc;
  // Later operations of the context read from the server that took the change.
  uint32_t serverId = 0;
  char16_t answering[256] = {};
  if (ZQCGetServerName(c, answering, sizeof answering, &serverId, 0) == 0) SEC_unicpy(mDefaultDSReplicaServerDN, answering);
  return pointServerAt(c, n);
}

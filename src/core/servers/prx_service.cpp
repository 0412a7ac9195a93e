// The DN of a server's PRX service object, read from the server entry.

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/session/read_values.h"
#include "kvr/zqc.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

int32_t VRIQ::GetPRXServiceName(const char16_t* serverDN, const char16_t** prxServiceDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || prxServiceDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  const auto c = vriq::dirContext(mContext);
  if (mDefaultDSReplicaServerDN[0] != 0) (void)ZQCConnectToServerByName(c, mDefaultDSReplicaServerDN);
  int32_t rc = ZQCResolveName(c, vriq::kResolveDefault, serverDN);
  if (rc == 0) rc = ZQCAuthenticateConnection(c);
  if (rc != 0) return rc;
  rc = readFirstName(c, UA_PRX_SERVICE_DN, mPRXServiceDN);
  if (rc == 0) *prxServiceDN = mPRXServiceDN;
  return rc;
}

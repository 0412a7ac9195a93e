// Login and logout of the context's own directory-client context.

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/session/names.h"
#include "kvr/zqc.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::dirContext;

}  // namespace

int32_t VRIQ::DSLogin(const char16_t* userDN, const char* password) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (userDN == nullptr || password == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = ZQCResolveName(dirContext(mContext), vriq::kResolveDefault, userDN);
  if (rc == 0) rc = ZQCLogin(dirContext(mContext), password);
  if (rc == 0) rc = ZQCAuthenticateConnection(dirContext(mContext));
  return rc;
}

// The directory client keeps the identity in the context, so logging out means a new
// context; when that cannot be made the object is no longer ready.
int32_t VRIQ::DSLogout() {
  const int32_t flags = ZQCContextFlags(dirContext(mContext));
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  (void)ZQCLogout(dirContext(mContext));
  ZQCFreeContext(dirContext(mContext));
  mContext = -1;
  KVR_CONTEXT fresh = KVR_NO_CONTEXT;
  int32_t rc = ZQCCreateContext(mModuleID, &fresh);
  if (rc == 0) {
    mContext = static_cast<int32_t>(fresh);
    rc = ZQCSetContextFlags(fresh, static_cast<uint32_t>(flags), 0);
  }
  if (rc != 0) {
    mContextReady = 0;
    return rc;
  }
  rc = ZQCSetContextBaseDN(fresh, mTreeName, DelimsTypeLess);
  if (rc != 0) return rc;
  return ZQCSetContextFlags(fresh, static_cast<uint32_t>(flags), 0);
}

int32_t VRIQ::DSLoginAsServer() {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  return ZQSLoginAsServer(dirContext(mContext));
}

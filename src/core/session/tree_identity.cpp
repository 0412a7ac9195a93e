// The tree a context works in, the identity it uses and the server it contacts first.

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/session/names.h"
#include "kvr/zqc.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::dirContext;

}  // namespace

int32_t VRIQ::SetDefaultDSContactServerDN(const char16_t* serverDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // An empty name clears the stored one; the getter then hands out an empty string, not null.
  if (serverDN[0] == 0) {
    mDefaultDSReplicaServerDN[0] = 0;
    return 0;
  }
  return copyName(mDefaultDSReplicaServerDN, serverDN);
}

// Hands out the member buffer itself, so a later successful set changes the text behind a pointer
// obtained earlier.
int32_t VRIQ::GetDefaultDSContactServerDN(const char16_t** serverDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *serverDN = mDefaultDSReplicaServerDN;
  return 0;
}

int32_t VRIQ::SetTreeName(const char16_t* treeName) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (treeName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = makeTreeBase(mTreeName, treeName);
  if (rc != 0) return rc;
  // A base change keeps the context's flags.
  const int32_t flags = ZQCContextFlags(dirContext(mContext));
  rc = ZQCSetContextBaseDN(dirContext(mContext), mTreeName, DelimsTypeLess);
  if (rc != 0) return rc;
  return ZQCSetContextFlags(dirContext(mContext), static_cast<uint32_t>(flags), 0);
}

int32_t VRIQ::SetIdentity(uint32_t dsContext) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  const int32_t flags = ZQCContextFlags(dirContext(mContext));
  KVR_CONTEXT fresh = KVR_NO_CONTEXT;
  char16_t tree[256] = {};
  int32_t rc = ZQCDuplicateContext(dsContext, &fresh);
  if (rc == 0) rc = ZQCSetContextFlags(fresh, static_cast<uint32_t>(flags), 0);
  if (rc == 0) rc = ZQCGetContextCompatInfo(fresh, tree, 0);
  if (rc == 0) {
    tree[255] = 0;
    char16_t base[256];
    rc = makeTreeBase(base, tree);
    if (rc == 0) (void)copyName(mTreeName, base);
  }
  if (rc != 0) {
    if (fresh != KVR_NO_CONTEXT) ZQCFreeContext(fresh);
    return rc;
  }
  if (mContext >= 0) ZQCFreeContext(dirContext(mContext));
  mContext = static_cast<int32_t>(fresh);
  return 0;
}

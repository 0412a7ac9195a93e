// Clock, entry removal and an entry's host server.

#include <cstdlib>
#include <ctime>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/session/read_values.h"
#include "kvr/zqc.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::dirContext;

}  // namespace

// The server's clock is taken to be the local one: nothing goes over the wire.
int32_t VRIQ::GetServerUTCTime(const char16_t* serverDN, uint32_t* utcTime) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || utcTime == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // Brought into 32 bits by clamping: a clock before 1970 gives 0, one beyond 0xFFFFFFFF gives
  // that maximum instead of wrapping round.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  *utcTime = now < 0 ? 0 : now > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(now);
  return 0;
}

int32_t VRIQ::DeleteObject(const char16_t* dn) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (dn == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = ZQCResolveName(dirContext(mContext), vriq::kResolveDefault, dn);
  if (rc == 0) rc = ZQCAuthenticateConnection(dirContext(mContext));
  if (rc == 0) rc = ZQCRemoveEntry(dirContext(mContext));
  return rc;
}

int32_t VRIQ::GetHostServerDN(const char16_t* objectDN, const char16_t** hostServerDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (objectDN == nullptr || hostServerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = ZQCResolveName(dirContext(mContext), vriq::kResolveDefault, objectDN);
  if (rc == 0) rc = ZQCAuthenticateConnection(dirContext(mContext));
  if (rc != 0) return rc;
  rc = readFirstName(dirContext(mContext), UA_HOST_SERVER, mHostServerDN);
  if (rc == 0) *hostServerDN = mHostServerDN;
  return rc;
}

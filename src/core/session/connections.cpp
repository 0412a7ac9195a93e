// The two extra connections of a PKI request: duplicates of the context's own directory
// context, each connected to one named server and authenticated.

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "kvr/zqc.h"
#include "vriq/vriq_codes.h"

namespace {

void closeConnection(int32_t& connection) {
  if (connection != -1) ZQCFreeContext(vriq::dirContext(connection));
  connection = -1;
}

// A connection still open is closed before it is replaced, so that none is lost.
int32_t openConnection(int32_t context, const char16_t* serverDN, int32_t& connection) {
  closeConnection(connection);
  KVR_CONTEXT fresh = KVR_NO_CONTEXT;
  int32_t rc = ZQCDuplicateContext(vriq::dirContext(context), &fresh);
  connection = static_cast<int32_t>(fresh);
  if (rc == 0) rc = ZQCConnectToServerByName(fresh, serverDN);
  if (rc == 0) rc = ZQCAuthenticateConnection(fresh);
  if (rc != 0) {
    if (connection >= 0) ZQCFreeContext(fresh);
    connection = -1;
  }
  return rc;
}

}  // namespace

int32_t VRIQ::OpenServerConn(const char16_t* serverDN) {
  return openConnection(mContext, serverDN, mServerConn);
}

int32_t VRIQ::OpenCaConn(const char16_t* serverDN) { return openConnection(mContext, serverDN, mCaConn); }

int32_t VRIQ::CloseServerConn() {
  closeConnection(mServerConn);
  return 0;
}

int32_t VRIQ::CloseCaConn() {
  closeConnection(mCaConn);
  return 0;
}

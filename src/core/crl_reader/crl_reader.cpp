#include "core/crl_reader/crl_reader.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "core/context/directory_context.h"
#include "core/session/local_server.h"
#include "core/session/names.h"
#include "core/trace/trace.h"
#include "kvr/zqc.h"
#include "toolkit/fetch/crl_list_nodes.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace {

int32_t openOwnContext(KVR_CONTEXT& context) {
  int32_t rc = ZQCCreateContext(static_cast<uint32_t>(getpid()), &context);
  if (rc != 0) {
    context = KVR_NO_CONTEXT;
    return rc;
  }
  rc = ZQCSetContextBaseDN(context, nullptr, DelimsTyped);
  if (rc == 0) rc = ZQCSetContextFlags(context, 4, 0);
  if (rc == 0) rc = ZQCConnectToReferral(context, nullptr, 0);
  if (rc != 0) return rc;
  // The local tree is kept as its bare name; as a base it takes the tree form ".tree.",
  // and while it is unknown the base is the root.
  char16_t base[260] = {};
  {
    std::lock_guard<std::mutex> hold(localServerMutex());
    if (myLocalTree[0] != 0 && makeTreeBase(base, myLocalTree) != 0) return VRIQ_ERR_BAD_PARAMETER;
  }
  return ZQCSetContextBaseDN(context, base[0] != 0 ? base : nullptr, DelimsTypeLess);
}

// Reads the whole open stream into a fresh buffer (closing the stream in every case).
int32_t readOpenStream(KVR_CONTEXT context, uint32_t size, uint8_t*& buffer) {
  buffer = static_cast<uint8_t*>(std::calloc(size != 0 ? size : 1, 1));
  if (buffer == nullptr) {
    (void)ZQCCloseStream(context);
    return VRIQ_ERR_NO_MEMORY;
  }
  uint32_t read = 0;
  int32_t rc = ZQCReadStream(context, 0, size, buffer, &read);
  if (rc == 0 && read != size) rc = VRIQ_ERR_SHORT_STREAM;
  (void)ZQCCloseStream(context);
  return rc;
}

// One list: 0 and the node appended, the stream's open code in openRc when it does not
// open (result 0 then), or the failure.
int32_t readList(KVR_CONTEXT context, const char16_t* attribute, crl_List** list, int32_t& openRc) {
  uint32_t size = 0;
  openRc = ZQCOpenStream(context, attribute, 1, &size);
  if (openRc != 0) return 0;
  uint8_t* buffer = nullptr;
  int32_t rc = readOpenStream(context, size, buffer);
  if (rc == 0) rc = crlListAppend(list, buffer, size);
  if (rc != 0) std::free(buffer);
  return rc;
}

int32_t readLists(const char16_t* objectDN, crl_List** list, KVR_CONTEXT context) {
  int32_t rc = ZQCResolveName(context, vriq::kResolveDefault, objectDN);
  if (rc == 0) rc = ZQCAuthenticateConnection(context);
  if (rc != 0) return rc;
  int32_t firstOpenRc = 0;
  rc = readList(context, UA_KVRPKI_CERTIFICATE_REVOCATION_LIST, list, firstOpenRc);
  if (rc != 0) return rc;
  int32_t secondOpenRc = 0;
  rc = readList(context, UA_KVRPKI_AUTHORITY_REVOCATION_LIST, list, secondOpenRc);
  if (rc != 0) return rc;
  return secondOpenRc != 0 ? firstOpenRc : 0;
}

}  // namespace

int32_t readCRLWithKVR(const char16_t* objectDN, crl_List** list, uint32_t, uint32_t directoryContext,
                       uint32_t) {
  TraceConvert(VRIQ_TRACE_CATEGORY, "--- Entering readCRLWithKVR.\n");
  int32_t rc = -1;
  if (objectDN != nullptr && list != nullptr) {
    *list = nullptr;
    KVR_CONTEXT context = directoryContext;
    KVR_CONTEXT own = KVR_NO_CONTEXT;
    rc = 0;
    if (directoryContext == KVR_NO_CONTEXT) {
      rc = openOwnContext(own);
      context = own;
    }
    if (rc == 0) rc = readLists(objectDN, list, context);
    if (own != KVR_NO_CONTEXT) ZQCFreeContext(own);
  }
  TraceConvert(VRIQ_TRACE_CATEGORY, "--- Exiting readCRLWithKVR with %d.\n", static_cast<int>(rc));
  return rc;
}

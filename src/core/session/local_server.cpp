/*
 * Finds the local server through a short-lived client context of its own, independent of any VRIQ
 * object. The full name is fetched and split in a local buffer first, and the shared buffers are
 * touched only once everything has succeeded.
 */
#include "core/session/local_server.h"

#include <unistd.h>

#include "core/session/names.h"
#include "kvr/zqc.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

char16_t myLocalServerDN[257] = {};
char16_t myLocalTree[257] = {};

std::mutex& localServerMutex() {
  static std::mutex* m = new std::mutex;  // never destroyed: used until the process ends
  return *m;
}

namespace {

// The caller has checked that src fits.
void storeIfChanged(char16_t (&dst)[257], const char16_t* src) {
  if (SEC_unicmp(dst, src) != 0) (void)copyName(dst, src);
}

}  // namespace

int32_t getDefaultsLocked() {
  KVR_CONTEXT context = KVR_NO_CONTEXT;
  char16_t name[258] = {};  // 516 bytes
  int32_t rc = ZQCCreateContext(static_cast<uint32_t>(getpid()), &context);
  if (rc == 0) rc = ZQCSetContextBaseDN(context, nullptr, DelimsTyped);
  if (rc == 0) rc = ZQCSetContextFlags(context, 4, 0);
  if (rc == 0) rc = ZQCConnectToReferral(context, nullptr, 0);
  if (rc == 0) rc = ZQCGetServerName(context, name, sizeof name, nullptr, 0);
  // Freed before rc is looked at, so the failing paths release the context as well.
  if (context != KVR_NO_CONTEXT) ZQCFreeContext(context);
  if (rc != 0) return rc;
  name[257] = 0;
  char16_t* server = nullptr;
  char16_t* tree = nullptr;
  splitServerName(name, &server, &tree);
  // Tested before either store, so both buffers change or neither does. The tree needs no test: it
  // follows a three-unit marker within at most 257 units.
  if (SEC_unilen(server) >= 257) return VRIQ_ERR_BAD_PARAMETER;  // never cut
  storeIfChanged(myLocalTree, tree != nullptr ? tree : u"");
  storeIfChanged(myLocalServerDN, server);
  return 0;
}

int32_t getDefaults() {
  std::lock_guard<std::mutex> lock(localServerMutex());
  return getDefaultsLocked();
}

// Creating and freeing contexts, the interface version and the local server.

#include <new>

#include "core/cinterface/handle_registry.h"
#include "core/context/vriq.h"
#include "core/session/local_server.h"
#include "vriq/vriq.h"

using vriq::cinterface::attachHandle;
using vriq::cinterface::releaseHandle;
using vriq::cinterface::reserveHandle;

extern "C" {

// A failed reservation leaves *handle untouched; a failure after it gives the cell back and writes
// VRIQ_FAILED_HANDLE.
int32_t VRIQCreateContext(VRIQ_HANDLE* handle) {
  if (handle == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  VRIQ_HANDLE fresh = 0;
  int32_t rc = reserveHandle(&fresh);
  if (rc != 0) return rc;
  VRIQ* object = new (std::nothrow) VRIQ();
  if (object == nullptr) {
    (void)releaseHandle(fresh);
    *handle = VRIQ_FAILED_HANDLE;
    return VRIQ_ERR_NO_MEMORY;
  }
  // A constructor has no result, so its outcome is read from the object. Nothing is attached yet,
  // so releaseHandle would not return the object and it is deleted here.
  rc = object->GetCcode();
  if (rc != 0) {
    delete object;
    (void)releaseHandle(fresh);
    *handle = VRIQ_FAILED_HANDLE;
    return rc;
  }
  attachHandle(fresh, object);
  *handle = fresh;
  return 0;
}

// The cell is emptied before the delete, so freeing the same handle again gets NULL, and deleting
// NULL does nothing.
void VRIQFreeContext(VRIQ_HANDLE handle) { delete releaseHandle(handle); }

int32_t VRIQVersionInfo(uint32_t* version) {
  if (version != nullptr) *version = VRIQ_INTERFACE_VERSION;
  return 0;
}

int32_t VRIQGetLocalServerInfo(const VRIQ_UNIT** treeName, const VRIQ_UNIT** serverDN) {
  int32_t rc = 0;
  {
    // The lock keeps two first callers from filling the names at once; a tree name already present
    // skips the lookup.
    std::lock_guard<std::mutex> lock(localServerMutex());
    if (myLocalTree[0] == 0) rc = getDefaultsLocked();
  }
  if (treeName != nullptr) *treeName = myLocalTree;
  if (serverDN != nullptr) *serverDN = myLocalServerDN;
  return rc;
}

}  // extern "C"

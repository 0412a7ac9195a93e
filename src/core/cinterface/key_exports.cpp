// PKCS#12 export and import of user, server and CA keys, and the two key handle functions
// other programs call.

#include "core/cinterface/pki_interface.h"
#include "core/cinterface/with_context.h"

using vriq::cinterface::withContext;

namespace {

// An export through the method, its outputs 0 after a failure.
template <typename Export>
int32_t exportTo(VRIQ_HANDLE handle, uint32_t* length, const uint8_t** data, Export method) {
  // The output pointers are tested inside the lambda, so a handle that names no context is
  // reported first, whatever the other arguments are.
  return withContext(handle, [&](VRIQ& v) {
    // Tested before the export runs, because the failure branch below writes through both
    // pointers.
    if (length == nullptr || data == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    const int32_t rc = method(v);
    // Clears whatever the method may have stored before it failed, so a caller never pairs a
    // length with data from a failed export.
    if (rc != 0) {
      *length = 0;
      *data = nullptr;
    }
    return rc;
  });
}

}  // namespace

extern "C" {

int32_t VRIQExportUserKey(VRIQ_HANDLE handle, const VRIQ_UNIT* nickname, const VRIQ_UNIT* password, uint32_t flags,
                          uint32_t* length, const uint8_t** data) {
  // The method takes data before length, the reverse of this function's own order; exportTo has
  // already made sure that neither is NULL.
  return exportTo(handle, length, data, [&](VRIQ& v) { return v.ExportKey(nickname, password, flags, data, length); });
}

int32_t VRIQExportServerKey(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, const VRIQ_UNIT* certificateName,
                            const VRIQ_UNIT* password, uint32_t flags, uint32_t* length, const uint8_t** data) {
  // The lambda captures by reference, which holds because exportTo runs it before this call
  // returns.
  return exportTo(handle, length, data, [&](VRIQ& v) {
    return v.ExportServerKey(serverDN, certificateName, password, flags, data, length);
  });
}

int32_t VRIQExportCAKey(VRIQ_HANDLE handle, const VRIQ_UNIT* caName, const VRIQ_UNIT* password, uint32_t flags,
                        uint32_t* length, const uint8_t** data) {
  // The CA name is not tested here, unlike in VRIQImportCAKey: a NULL goes on to the method, whose
  // result is returned.
  return exportTo(handle, length, data, [&](VRIQ& v) { return v.ExportCAKey(caName, password, flags, data, length); });
}

VRIQ_EXPORT int32_t VRIQGetHandleToUserKey(VRIQ_HANDLE handle, const VRIQ_UNIT* nickname, uint32_t cryptoContext,
                                           uint32_t* keyHandle) {
  return withContext(handle, [&](VRIQ& v) {
    // Without a place for the key handle the key is not read at all, so no handle is obtained that
    // the caller could not receive.
    if (keyHandle == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    return v.ReadKey(nickname, cryptoContext, keyHandle);
  });
}

VRIQ_EXPORT int32_t VRIQGetHandleToServerKey(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN,
                                             const VRIQ_UNIT* certificateName, uint32_t cryptoContext,
                                             uint32_t* keyHandle) {
  return withContext(handle, [&](VRIQ& v) {
    // Only the output is tested; serverDN and certificateName reach the method as given, NULL
    // included.
    if (keyHandle == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    return v.GetHandleToServerKey(serverDN, certificateName, cryptoContext, keyHandle);
  });
}

int32_t VRIQImportUserKey(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const VRIQ_UNIT* nickname,
                          const VRIQ_UNIT* password, uint32_t flags, uint32_t length, const uint8_t* data) {
  return withContext(handle, [&](VRIQ& v) {
    // Password, length and data are not tested here, so their errors come from the method.
    if (userDN == nullptr || nickname == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    return v.ImportUserKey(userDN, nickname, password, flags, length, data);
  });
}

int32_t VRIQImportServerKey(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, const VRIQ_UNIT* certificateName,
                            const VRIQ_UNIT* password, uint32_t flags, uint32_t length, const uint8_t* data) {
  // No argument is tested at this level: a NULL serverDN or certificateName is left to the method,
  // where the user import refuses its missing names first.
  return withContext(handle,
                     [&](VRIQ& v) { return v.ImportServerKey(serverDN, certificateName, password, flags, length, data); });
}

int32_t VRIQImportCAKey(VRIQ_HANDLE handle, const VRIQ_UNIT* hostServerDN, const VRIQ_UNIT* caName,
                        const VRIQ_UNIT* password, uint32_t flags, uint32_t length, const uint8_t* data) {
  return withContext(handle, [&](VRIQ& v) {
    // Only the CA's name is required here; hostServerDN may be NULL as far as this function is
    // concerned and is passed on.
    if (caName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    return v.ImportCAKey(hostServerDN, caName, password, flags, length, data);
  });
}

}  // extern "C"

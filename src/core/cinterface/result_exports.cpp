// Results kept in the context by the last operations.

#include "core/cinterface/with_context.h"
#include "vriq/vriq.h"

using vriq::cinterface::withContext;

extern "C" {

// Hands out pointers to results that stay in the context, such as the request and the
// certificates, without copying them. Each output may be null and is then skipped. The context's
// destructor frees these buffers, so callers must neither free the pointers nor use them after the
// context ends.
int32_t VRIQCSRInfo(VRIQ_HANDLE handle, uint32_t* size, const uint8_t** request) {
  return withContext(handle, [&](VRIQ& v) {
    if (size != nullptr) *size = v.CSRSize();
    if (request != nullptr) *request = v.CSR();
    return 0;
  });
}

int32_t VRIQCertInfo(VRIQ_HANDLE handle, uint32_t* size, const uint8_t** certificate) {
  return withContext(handle, [&](VRIQ& v) {
    if (size != nullptr) *size = v.CertSize();
    if (certificate != nullptr) *certificate = v.Cert();
    return 0;
  });
}

int32_t VRIQChainCertInfo(VRIQ_HANDLE handle, uint32_t index, uint32_t* size,
                          const uint8_t** certificate) {
  return withContext(handle, [&](VRIQ& v) {
    // ChainCert must run before the size is read: it walks the chain block to index and sets the
    // length that ChainCertSize returns.
    if (certificate != nullptr) *certificate = v.ChainCert(index);
    if (size != nullptr) *size = v.ChainCertSize();
    return 0;
  });
}

int32_t VRIQAdditionalRootsInfo(VRIQ_HANDLE handle, uint32_t index, uint32_t* length,
                                const uint8_t** certificate) {
  return withContext(handle, [&](VRIQ& v) { return v.AdditionRootsInfo(index, length, certificate); });
}

}  // extern "C"

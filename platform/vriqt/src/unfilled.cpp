// PKCS#12 calls that this toolkit build does not carry yet. Each leaves
// its outputs in their "nothing" state and answers VRIQ_ERR_UNSUPPORTED.
#include "hooks.h"

#include "vriq/vriq_codes.h"

extern "C" int32_t VRIQT_PKCS12CreateContext(int32_t *handle, uint32_t, const char16_t *, uint32_t, uint32_t) {
  // The handle is required because the next line writes through it, unlike the outputs of the
  // later calls, which may be null.
  if (handle == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *handle = -1;
  return vriqt::unavailable("VRIQT_PKCS12CreateContext");
}

extern "C" int32_t VRIQT_PKCS12Encode(int32_t, const char16_t *, uint32_t, const uint8_t *, const uint8_t *,
                                      const uint8_t *, uint32_t, const uint8_t **data, uint32_t *length, uint32_t,
                                      uint32_t) {
  // Pointer and length are cleared separately, as a caller may pass just one of them.
  if (data != nullptr) *data = nullptr;
  if (length != nullptr) *length = 0;
  return vriqt::unavailable("VRIQT_PKCS12Encode");
}

extern "C" int32_t VRIQT_PKCS12Decode(int32_t, const uint8_t *, uint32_t, uint32_t *keyObject, const uint8_t **,
                                      uint32_t *, uint32_t *, const uint8_t **, uint32_t *, uint32_t *, uint32_t,
                                      uint32_t) {
  // The same bit pattern as the -1 that create stores in its handle.
  if (keyObject != nullptr) *keyObject = 0xFFFFFFFFu;
  return vriqt::unavailable("VRIQT_PKCS12Decode");
}

extern "C" int32_t VRIQT_PKCS12ChainElement(int32_t, uint32_t, uint32_t, const uint8_t **element, uint32_t *length,
                                            uint32_t, uint32_t) {
  if (element != nullptr) *element = nullptr;
  if (length != nullptr) *length = 0;
  return vriqt::unavailable("VRIQT_PKCS12ChainElement");
}

extern "C" int32_t VRIQT_PKCS12FreeContext(int32_t) {
  return vriqt::unavailable("VRIQT_PKCS12FreeContext");
}

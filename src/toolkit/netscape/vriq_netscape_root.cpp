// The context's entry to the Netscape certificate sequence decoder; nothing calls it.
#include "core/context/vriq.h"
#include "toolkit/netscape/netscape_root.h"

int32_t VRIQ::DecodeNetscapeRoot(const uint8_t* data, uint32_t length, uint8_t** certificate,
                                 uint32_t* certificateLength) {
  return PKI_DecodeNetscapeRoot(data, length, certificate, certificateLength);
}

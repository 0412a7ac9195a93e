// Stand-ins for the VQP layer while it is not part of the build: requests are refused.

#include "engine/impl.h"
#include "engine/vqp_link.h"

namespace kvr {
__attribute__((weak)) void vqpConnectionClosed(uint32_t) {}
__attribute__((weak)) bool presentsServerCredential(sqlite3*) { return false; }
}  // namespace kvr

namespace kvr::impl {

__attribute__((weak)) int32_t ZQCVQPRequest(uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t* replyLength, void*) {
  if (replyLength) *replyLength = 0;
  return VRIQ_ERR_UNSUPPORTED;
}
__attribute__((weak)) int32_t ZQCVQPRequestEx(uint32_t, uint32_t, uint32_t, const KVR_Fragment*, uint32_t, const KVR_Fragment*, uint32_t* replyLength) {
  if (replyLength) *replyLength = 0;
  return VRIQ_ERR_UNSUPPORTED;
}
__attribute__((weak)) int32_t ZQCVQPXGetInfoByName(uint32_t, const char*, uint32_t*, uint8_t[3], void*) {
  return VRIQ_ERR_UNSUPPORTED;
}
__attribute__((weak)) int32_t ZQCVQPXRequest(uint32_t, uint32_t, uint32_t, const void*, uint32_t* replyLength, void*) {
  if (replyLength) *replyLength = 0;
  return VRIQ_ERR_UNSUPPORTED;
}

}  // namespace kvr::impl

#ifndef KVR_VQP_VQP_IMPL_H
#define KVR_VQP_VQP_IMPL_H

// The entry points the VQP layer gives the stand-in's faces, which export them under their
// C names: the four VQP requests of the directory client and the test controls.

#include <cstdint>

#include "kvr/kvr_test_controls.h"
#include "kvr/zqc_vqp.h"

namespace kvr::impl {

int32_t ZQCVQPRequest(uint32_t connection, uint32_t function, uint32_t requestLength,
                      const void* request, uint32_t replyCapacity, uint32_t* replyLength,
                      void* reply);
int32_t ZQCVQPRequestEx(uint32_t connection, uint32_t function, uint32_t requestCount,
                        const KVR_Fragment* requests, uint32_t replyCount,
                        const KVR_Fragment* replies, uint32_t* replyLength);
int32_t ZQCVQPXGetInfoByName(uint32_t connection, const char* name, uint32_t* extensionId,
                             uint8_t version[3], void* info);
int32_t ZQCVQPXRequest(uint32_t connection, uint32_t extensionId, uint32_t requestLength,
                       const void* request, uint32_t* replyLength, void* reply);

#define KVR_TEST_CONTROL(ret, name, params, args) ret name params;
#include "kvr/kvr_test_controls.def"
#undef KVR_TEST_CONTROL

}  // namespace kvr::impl

#endif

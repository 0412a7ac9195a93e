#ifndef KVR_ZQC_VQP_H
#define KVR_ZQC_VQP_H

/* The VQP requests of the directory client: raw function requests (function 93 carries
 * the PKI service) and requests to VQP extensions found by name. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One piece of a request or of a reply area. */
typedef struct KVR_Fragment {
  void* data;
  uint32_t length;
} KVR_Fragment;

/* One packet out, one packet back. *replyLength receives the bytes written to reply. */
int32_t ZQCVQPRequest(uint32_t connection, uint32_t function, uint32_t requestLength,
                      const void* request, uint32_t replyCapacity, uint32_t* replyLength,
                      void* reply);

/* One packet gathered from requestCount pieces; the reply is scattered over replyCount
 * pieces in order. *replyLength receives the total bytes written. */
int32_t ZQCVQPRequestEx(uint32_t connection, uint32_t function, uint32_t requestCount,
                        const KVR_Fragment* requests, uint32_t replyCount,
                        const KVR_Fragment* replies, uint32_t* replyLength);

/* Finds a VQP extension by its name. version receives major, minor, revision; info (32
 * bytes) receives the extension's information record. */
int32_t ZQCVQPXGetInfoByName(uint32_t connection, const char* name, uint32_t* extensionId,
                             uint8_t version[3], void* info);

/* One request to an extension. *replyLength holds the room of reply on entry and the bytes
 * written on return. */
int32_t ZQCVQPXRequest(uint32_t connection, uint32_t extensionId, uint32_t requestLength,
                       const void* request, uint32_t* replyLength, void* reply);

#ifdef __cplusplus
}
#endif

#endif

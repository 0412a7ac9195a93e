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

/* The largest packet either way. A request packet that is longer, or that does not fit the
 * exchange in progress on its connection, is refused with KVR_ERR_REQUEST_FAILED (-255) and
 * abandons that exchange. A reply longer than the reply area gives
 * VRIQ_ERR_BUFFER_TOO_SMALL (-1213). Other functions than 93 give -255. */
#define KVR_VQP_MAX_PACKET 522u

/* One packet out, one packet back. *replyLength receives the bytes written to reply. */
int32_t ZQCVQPRequest(uint32_t connection, uint32_t function, uint32_t requestLength,
                      const void* request, uint32_t replyCapacity, uint32_t* replyLength,
                      void* reply);

/* One packet gathered from requestCount pieces; the reply is scattered over replyCount
 * pieces in order. *replyLength receives the total bytes written. */
int32_t ZQCVQPRequestEx(uint32_t connection, uint32_t function, uint32_t requestCount,
                        const KVR_Fragment* requests, uint32_t replyCount,
                        const KVR_Fragment* replies, uint32_t* replyLength);

/* What a lookup tells about an extension (the 32-byte info area). */
typedef struct KVR_VQPExtensionInfo {
  uint32_t extensionId;
  uint8_t version[3]; /* major, minor, revision the server runs */
  uint8_t reserved;
  char name[24];      /* NUL-terminated */
} KVR_VQPExtensionInfo;

/* Finds a VQP extension of the connection's server by its name (exact match).
 * version gives the version the caller needs (major, minor, revision), or NULL for any; it is
 * only read. The server's extension serves it when its major equals and its minor and
 * revision are not older. info (32 bytes, or NULL) receives a KVR_VQPExtensionInfo.
 * An unknown name gives KVR_ERR_ENTRY_NOT_FOUND (-601), a version not served
 * VRIQ_ERR_UNSUPPORTED (-1222). */
int32_t ZQCVQPXGetInfoByName(uint32_t connection, const char* name, uint32_t* extensionId,
                             uint8_t version[3], void* info);

/* One request to an extension. *replyLength holds the room of reply on entry and the bytes
 * written on return. An unknown extension id gives -601; a reply larger than the room -1213
 * (nothing written). */
int32_t ZQCVQPXRequest(uint32_t connection, uint32_t extensionId, uint32_t requestLength,
                       const void* request, uint32_t* replyLength, void* reply);

#ifdef __cplusplus
}
#endif

#endif

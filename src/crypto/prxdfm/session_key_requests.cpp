// The extension requests of the exchange: lookup, the server's public key, the key messages.
#include <string.h>

#include <cstring>
#include <new>
#include <vector>

#include "core/wire/wire.h"
#include "crypto/prxdfm/prxdfm.h"
#include "crypto/secret_buffer.h"
#include "crypto/stubs/qxr_calls.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "vriq/vriq_codes.h"

namespace vriq::prxdfm {

namespace {

constexpr uint8_t kVersion[3] = {1, 0, 0};
// One byte of verb, one of kind and four of policy.
constexpr uint32_t kRequestHeader = 6;

// u8 verb | u8 kind | u32 policy, then the payload.
void putHeader(uint8_t* request, uint8_t verb, uint8_t kind, uint32_t policy) {
  // The request must have room for 6 bytes. The three puts fill exactly that, so none can fail and
  // their results are not tested.
  uint8_t* cursor = request;
  const uint8_t* end = request + kRequestHeader;
  WPutInt8(&cursor, end, verb);
  WPutInt8(&cursor, end, kind);
  WPutInt32(&cursor, end, policy);
}

// The status at the start of a reply of `received` bytes; false when not even that arrived.
bool replyStatus(const uint8_t* reply, uint32_t received, int32_t* status) {
  // The cursor type is not const, but the get only reads. With 3 bytes received the field does not
  // fit, and the result is false.
  uint8_t* cursor = const_cast<uint8_t*>(reply);
  uint32_t value = 0;
  if (WGetInt32(&cursor, reply + received, &value) != 0) return false;
  *status = static_cast<int32_t>(value);
  return true;
}

}  // namespace

int32_t Init(uint32_t connection, uint32_t* extensionId) {
  // The call gets a local copy of the version, and what it puts in info is dropped.
  uint8_t version[3] = {kVersion[0], kVersion[1], kVersion[2]};
  uint8_t info[32];
  return ZQCVQPXGetInfoByName(connection, VQPExtName, extensionId, version, info);
}

int32_t GetRSAPolicy(uint32_t* policy) {
  // Only the policy word goes back to the caller; these other outputs are discarded.
  uint32_t value2 = 0, value3 = 0, length = 0;
  uint8_t flag = 0;
  return QXR_GetPolicyInfo(7, 0x440000, policy, &value2, &value3, &flag, &length);
}

int32_t PRXDFMGetPublicKey(uint32_t connection, uint32_t connectionAgain, uint32_t type, uint32_t policy,
                           uint8_t* key, uint32_t* length) {
  uint32_t extensionId = 0;
  int32_t rc = Init(connection, &extensionId);
  if (rc != 0) return rc;

  uint8_t request[kRequestHeader];
  putHeader(request, 1, 1, policy);
  uint8_t reply[8];
  uint32_t received = sizeof reply;
  if (ZQCVQPXRequest(connectionAgain, extensionId, kRequestHeader, request, &received, reply) != 0)
    return QXR_ERR_EXTENSION_REQUEST;
  received = received < sizeof reply ? received : uint32_t(sizeof reply);
  int32_t status = 0;
  if (!replyStatus(reply, received, &status)) return VRIQ_ERR_BAD_PARAMETER;
  if (status != 0) return status;
  uint8_t* cursor = reply + 4;
  uint32_t keyLength = 0;
  if (WGetInt32(&cursor, reply + received, &keyLength) != 0) return VRIQ_ERR_BAD_PARAMETER;

  if (key == nullptr) {
    *length = keyLength;
    return 0;
  }
  if (keyLength > *length) return QXR_ERR_BUFFER_TOO_SMALL;
  *length = keyLength;

  std::vector<uint8_t> keyReply;
  const int32_t sized = vriq::noMemoryAs(QXR_ERR_NO_MEMORY, [&] {
    keyReply.resize(size_t(keyLength) + 4);
    return 0;
  });
  if (sized != 0) return sized;
  putHeader(request, 2, 1, policy);
  received = uint32_t(keyReply.size());
  if (ZQCVQPXRequest(connectionAgain, extensionId, kRequestHeader, request, &received, keyReply.data()) != 0)
    return QXR_ERR_EXTENSION_REQUEST;
  received = received < keyReply.size() ? received : uint32_t(keyReply.size());
  if (!replyStatus(keyReply.data(), received, &status)) return VRIQ_ERR_BAD_PARAMETER;
  if (status != 0) return status;
  if (received != keyLength + 4) return VRIQ_ERR_BAD_PARAMETER;  // not the key it announced
  std::memcpy(key, keyReply.data() + 4, keyLength);
  return 0;
}

int32_t RequestSessionKeys(uint32_t connection, uint32_t connectionAgain, uint32_t type, uint32_t policy,
                           const uint8_t* message, uint32_t messageLength, uint8_t* reply, uint32_t* length) {
  uint32_t extensionId = 0;
  int32_t rc = Init(connection, &extensionId);
  if (rc != 0) return rc;

  const uint32_t room = *length;
  crypto::SecretBuffer request, answer;
  rc = vriq::noMemoryAs(QXR_ERR_NO_MEMORY, [&] {
    request = crypto::SecretBuffer(size_t(messageLength) + kRequestHeader);
    answer = crypto::SecretBuffer(size_t(room) + 4);
    return 0;
  });
  if (rc != 0) return rc;
  putHeader(request.data(), 3, type == 0 ? 1 : 2, policy);
  if (messageLength != 0) std::memcpy(request.data() + kRequestHeader, message, messageLength);
  uint32_t received = uint32_t(answer.size());
  rc = ZQCVQPXRequest(connectionAgain, extensionId, uint32_t(request.size()), request.data(), &received,
                      answer.data());
  if (rc == 0) {
    received = received < answer.size() ? received : uint32_t(answer.size());
    int32_t status = 0;
    if (!replyStatus(answer.data(), received, &status)) {
      rc = VRIQ_ERR_BAD_PARAMETER;
    } else {
      // Only what arrived goes to the caller.
      if (received > 4) std::memcpy(reply, answer.data() + 4, received - 4);
      rc = status;
      if (status == 0) *length = received - 4;
    }
  }
  return rc;
}

}  // namespace vriq::prxdfm

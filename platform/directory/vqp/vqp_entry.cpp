// The VQP requests of the directory client, as the stand-in serves them.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/vqp_link.h"
#include "vqp/extensions.h"
#include "vqp/transport.h"
#include "vqp/verb_guard.h"
#include "vqp/vqp_impl.h"
#include "vriq/vriq_codes.h"

namespace kvr {

void vqpConnectionClosed(uint32_t connection) {
  try {
    vqp::dropConnection(connection);
    vqp::extensionsConnectionClosed(connection);
  } catch (...) {
    // Closing must not fail; what could not be dropped is dropped with the process.
  }
}

}  // namespace kvr

namespace kvr::impl {

// ZQCVQPXGetInfoByName copies a whole record into an area it knows only as a void pointer, so a
// change of size must stop the build.
static_assert(sizeof(KVR_VQPExtensionInfo) == 32, "the info area of a lookup is 32 bytes");

namespace {

// Both packet requests end here once they have one contiguous packet. A function other than
// kPkiFunction is refused before the packet is looked at.
int32_t serve(uint32_t connection, uint32_t function, const std::vector<uint8_t>& packet,
              std::vector<uint8_t>& reply) {
  if (function != vqp::kPkiFunction) return KVR_ERR_REQUEST_FAILED;
  return vqp::handleFunction93(connection, packet.data(), packet.size(), reply);
}

}  // namespace

int32_t ZQCVQPRequest(uint32_t connection, uint32_t function, uint32_t requestLength,
                      const void* request, uint32_t replyCapacity, uint32_t* replyLength,
                      void* reply) {
  return vqp::guardedVerb([&]() -> int32_t {
    if (replyLength) *replyLength = 0;
    if ((!request && requestLength) || (!reply && replyCapacity)) return VRIQ_ERR_BAD_PARAMETER;
    if (requestLength > KVR_VQP_MAX_PACKET) return KVR_ERR_REQUEST_FAILED;
    const uint8_t* in = static_cast<const uint8_t*>(request);
    std::vector<uint8_t> packet(in, in + requestLength);
    std::vector<uint8_t> answer;
    int32_t rc = serve(connection, function, packet, answer);
    if (rc != 0) return rc;
    if (answer.size() > replyCapacity) return VRIQ_ERR_BUFFER_TOO_SMALL;
    if (!answer.empty()) std::memcpy(reply, answer.data(), answer.size());
    if (replyLength) *replyLength = uint32_t(answer.size());
    return 0;
  }, KVR_ERR_REQUEST_FAILED);
}

int32_t ZQCVQPRequestEx(uint32_t connection, uint32_t function, uint32_t requestCount,
                        const KVR_Fragment* requests, uint32_t replyCount,
                        const KVR_Fragment* replies, uint32_t* replyLength) {
  return vqp::guardedVerb([&]() -> int32_t {
    if (replyLength) *replyLength = 0;
    if ((!requests && requestCount) || (!replies && replyCount)) return VRIQ_ERR_BAD_PARAMETER;
    std::vector<uint8_t> packet;
    for (uint32_t i = 0; i < requestCount; ++i) {
      const KVR_Fragment& f = requests[i];
      if (!f.data && f.length) return VRIQ_ERR_BAD_PARAMETER;
      if (f.length > KVR_VQP_MAX_PACKET - packet.size()) return KVR_ERR_REQUEST_FAILED;
      const uint8_t* p = static_cast<const uint8_t*>(f.data);
      packet.insert(packet.end(), p, p + f.length);
    }
    uint64_t room = 0;
    for (uint32_t i = 0; i < replyCount; ++i) {
      if (!replies[i].data && replies[i].length) return VRIQ_ERR_BAD_PARAMETER;
      room += replies[i].length;
    }
    std::vector<uint8_t> answer;
    int32_t rc = serve(connection, function, packet, answer);
    if (rc != 0) return rc;
    if (answer.size() > room) {
      // The client cannot follow the exchange any more.
      vqp::dropConnection(connection);
      return VRIQ_ERR_BUFFER_TOO_SMALL;
    }
    size_t done = 0;
    for (uint32_t i = 0; i < replyCount && done < answer.size(); ++i) {
      size_t piece = std::min<size_t>(replies[i].length, answer.size() - done);
      std::memcpy(replies[i].data, answer.data() + done, piece);
      done += piece;
    }
    if (replyLength) *replyLength = uint32_t(answer.size());
    return 0;
  }, KVR_ERR_REQUEST_FAILED);
}

int32_t ZQCVQPXGetInfoByName(uint32_t connection, const char* name, uint32_t* extensionId,
                             uint8_t version[3], void* info) {
  return vqp::guardedVerb([&]() -> int32_t {
    if (!name || !extensionId) return VRIQ_ERR_BAD_PARAMETER;
    ServerRecord server;
    int32_t rc = serverOfConnection(connection, server);
    if (rc != 0) return rc;
    vqp::ExtensionEntry entry;
    rc = vqp::findExtension(name, version, entry);
    if (rc != 0) return rc;
    *extensionId = entry.id;
    if (info) {
      KVR_VQPExtensionInfo record;
      std::memset(&record, 0, sizeof record);
      record.extensionId = entry.id;
      std::memcpy(record.version, entry.version, 3);
      std::memcpy(record.name, entry.name.data(), entry.name.size());  // registry bounds it
      std::memcpy(info, &record, sizeof record);
    }
    return 0;
  }, KVR_ERR_REQUEST_FAILED);
}

int32_t ZQCVQPXRequest(uint32_t connection, uint32_t extensionId, uint32_t requestLength,
                       const void* request, uint32_t* replyLength, void* reply) {
  return vqp::guardedVerb([&]() -> int32_t {
    if (!replyLength) return VRIQ_ERR_BAD_PARAMETER;
    uint32_t room = *replyLength;
    *replyLength = 0;
    if ((!request && requestLength) || (!reply && room)) return VRIQ_ERR_BAD_PARAMETER;
    ServerRecord server;
    int32_t rc = serverOfConnection(connection, server);
    if (rc != 0) return rc;
    vqp::ExtensionEntry entry;
    rc = vqp::extensionById(extensionId, entry);
    if (rc != 0) return rc;
    vqp::ExtensionCall call{connection, server, static_cast<const uint8_t*>(request),
                            requestLength, room};
    std::vector<uint8_t> answer;
    rc = entry.request(call, answer);
    if (rc != 0) return rc;
    if (answer.size() > room) return VRIQ_ERR_BUFFER_TOO_SMALL;
    if (!answer.empty()) std::memcpy(reply, answer.data(), answer.size());
    *replyLength = uint32_t(answer.size());
    return 0;
  }, KVR_ERR_REQUEST_FAILED);
}

}  // namespace kvr::impl

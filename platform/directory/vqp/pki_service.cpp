/*
 * Answers PKI requests and server information pings for one server. Both paths record the request
 * before they take the test controls for it, so a request that gets an injected code is still
 * recorded. A PKI request then passes the version cap, the verb lookup and the identity check
 * before its handler runs under the server's call lock. Its completion code travels inside the
 * answer, while a ping returns its code directly.
 */
#include "vqp/pki_service.h"

#include <map>
#include <memory>
#include <new>

#include "kvr/zqc.h"
#include "vqp/pki_config.h"
#include "vqp/pki_verbs.h"
#include "vqp/static_state.h"
#include "vqp/test_controls.h"
#include "vqp/wire_le.h"
#include "vriq/vriq_codes.h"

namespace kvr::vqp {

namespace {

constexpr uint8_t kPingSubfunction = 1;
constexpr size_t kPingSize = 9;
constexpr uint32_t kPingOptionPlain = 0;
constexpr uint32_t kPingOptionFull = 1;

struct Services {
  std::mutex lock;
  std::map<uint32_t, std::unique_ptr<PkiService>> byServer;
};

// The identity the connection authenticated as, or 0.
uint32_t authenticatedIdentity(uint32_t connection) {
  bool authenticated = false;
  uint32_t identity = 0;
  if (identityOfConnection(connection, authenticated, identity) != 0 || !authenticated) return 0;
  return identity;
}

// Only shortens: with keepBytes 4, a 10-byte reply keeps its first 4 bytes and a 3-byte reply
// stays as it is.
void cut(std::vector<uint8_t>& bytes, const VerbControls& c) {
  if (c.truncate && bytes.size() > c.keepBytes) bytes.resize(c.keepBytes);
}

}  // namespace

PkiService* pkiServiceOf(uint32_t serverId) {
  Services* s = StaticState<Services>::get();
  if (!s) return nullptr;
  std::lock_guard<std::mutex> hold(s->lock);
  // Lookup and creation share one lock, so two simultaneous first callers get the same instance.
  auto& slot = s->byServer[serverId];
  if (!slot) slot = std::make_unique<PkiService>(serverId);
  return slot.get();
}

PkiAnswer servePkiRequest(uint32_t connection, const ServerRecord& server,
                          const WholeRequest& request) {
  PkiAnswer answer;
  recordRequest(server.entryId, request.verb, request.payload, request.payloadSize);
  VerbControls controls = takeVerbControls(server.entryId, request.verb);
  if (controls.injectCode) {
    answer.code = controls.code;
    return answer;
  }
  uint32_t version;
  WireReader head(request.payload, request.payloadSize);
  // When no version word can be read, the cap is skipped and the request goes on to the checks
  // below.
  if (head.u32(version) && version > controls.maxVersion) {
    answer.code = VRIQ_ERR_UNSUPPORTED;
    return answer;
  }
  VerbAccess access;
  PkiVerbHandler handler = findPkiVerb(request.verb, access);
  if (!handler) {
    answer.code = VRIQ_ERR_UNSUPPORTED;
    return answer;
  }
  uint32_t identity = authenticatedIdentity(connection);
  if (identity == 0 && access != VerbAccess::Open) {
    answer.code = KVR_ERR_NO_ACCESS;
    return answer;
  }
  PkiService* service = pkiServiceOf(server.entryId);
  if (!service) {
    answer.code = KVR_ERR_REQUEST_FAILED;
    return answer;
  }
  PkiCall call{connection,          server,            *service, request.verb,
               request.payload,     request.payloadSize, request.replyRoom, identity};
  try {
    // One handler at a time per server. The mutex is not recursive, so a handler must not lock it
    // again.
    std::lock_guard<std::mutex> hold(service->callLock());
    answer.code = handler(call, answer.payload);
  } catch (const std::bad_alloc&) {
    answer.code = KVR_ERR_NO_MEMORY;
    // The handler may have written part of a reply before it threw.
    answer.payload.clear();
  } catch (...) {
    answer.code = VRIQ_ERR_FAILURE;
    answer.payload.clear();
  }
  cut(answer.payload, controls);
  return answer;
}

int32_t servePing(uint32_t connection, const ServerRecord& server, const uint8_t* packet,
                  size_t size, std::vector<uint8_t>& reply) {
  reply.clear();
  // The 9 bytes are the subfunction at offset 0, the option at 1 to 4 and the mask at 5 to 8.
  // Testing the size first makes packet[0] readable.
  if (size != kPingSize || packet[0] != kPingSubfunction) return KVR_ERR_REQUEST_FAILED;
  uint32_t option = loadU32(packet + 1);
  uint32_t mask = loadU32(packet + 5);
  if (option != kPingOptionPlain && option != kPingOptionFull) return KVR_ERR_REQUEST_FAILED;
  recordRequest(server.entryId, KVR_TEST_VERB_PING, packet, size);
  VerbControls controls = takeVerbControls(server.entryId, KVR_TEST_VERB_PING);
  if (controls.injectCode) return controls.code;
  KVR_PkiConfig config;
  int32_t rc = loadPkiConfig(server.entryId, config);
  if (rc != 0) return rc;
  // Must come before the reply is built, which reads the adjusted configuration.
  applyHostedCa(server.entryId, config);
  buildServerInformation(config, mask, reply);
  cut(reply, controls);
  return 0;
}

}  // namespace kvr::vqp

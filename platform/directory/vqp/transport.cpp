/*
 * Takes function 93 packets and routes them by their first byte: pings are answered at once, and
 * request fragments go through the connection's session, which hands a whole request to the PKI
 * service. Session state exists only while a connection has something in progress. The map lock
 * may be taken while a connection's lock is held, so code holding the map lock must not wait for a
 * connection's lock.
 */
#include "vqp/transport.h"

#include <map>
#include <memory>
#include <mutex>

#include "engine/vqp_link.h"
#include "vqp/fragment_session.h"
#include "vqp/pki_service.h"
#include "vqp/static_state.h"
#include "vriq/vriq_codes.h"

namespace kvr::vqp {

namespace {

constexpr uint8_t kSubfunctionPing = 1;
constexpr uint8_t kSubfunctionRequest = 2;

struct ConnectionState {
  std::mutex lock;  // a connection carries one request at a time
  FragmentSession session;
};

struct Connections {
  std::mutex lock;
  std::map<uint32_t, std::shared_ptr<ConnectionState>> byId;
};

// The shared pointer keeps the state alive for a running request even if dropConnection removes
// its entry meanwhile.
std::shared_ptr<ConnectionState> stateOf(uint32_t connection) {
  Connections* c = StaticState<Connections>::get();
  if (!c) return nullptr;
  std::lock_guard<std::mutex> hold(c->lock);
  auto& slot = c->byId[connection];
  if (!slot) slot = std::make_shared<ConnectionState>();
  return slot;
}

}  // namespace

int32_t handleFunction93(uint32_t connection, const uint8_t* packet, size_t size,
                         std::vector<uint8_t>& reply) {
  reply.clear();
  if (size == 0 || size > kMaxPacket) return KVR_ERR_REQUEST_FAILED;
  ServerRecord server;
  int32_t rc = serverOfConnection(connection, server);
  if (rc != 0) return rc;
  // A ping does not touch the session, so it can arrive between two fragments of a request.
  if (packet[0] == kSubfunctionPing) return servePing(connection, server, packet, size, reply);
  if (packet[0] != kSubfunctionRequest) return KVR_ERR_REQUEST_FAILED;

  std::shared_ptr<ConnectionState> state = stateOf(connection);
  if (!state) return KVR_ERR_REQUEST_FAILED;
  std::lock_guard<std::mutex> hold(state->lock);
  rc = state->session.accept(
      packet, size,
      [&](const WholeRequest& request) { return servePkiRequest(connection, server, request); },
      reply);
  if (state->session.idle()) {
    // Nothing in progress: no need to keep the connection's entry.
    Connections* c = StaticState<Connections>::get();
    if (!c) return rc;
    std::lock_guard<std::mutex> holdMap(c->lock);
    auto it = c->byId.find(connection);
    // The connection may have been dropped during the request and a later packet may have made a
    // new state under the same id; the comparison keeps that newer entry.
    if (it != c->byId.end() && it->second == state) c->byId.erase(it);
  }
  return rc;
}

void dropConnection(uint32_t connection) {
  Connections* c = StaticState<Connections>::get();
  if (!c) return;
  std::shared_ptr<ConnectionState> gone;  // released after the lock
  std::lock_guard<std::mutex> hold(c->lock);
  auto it = c->byId.find(connection);
  if (it == c->byId.end()) return;
  gone = std::move(it->second);
  c->byId.erase(it);
}

}  // namespace kvr::vqp

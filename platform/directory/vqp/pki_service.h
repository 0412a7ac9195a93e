#ifndef KVR_VQP_PKI_SERVICE_H
#define KVR_VQP_PKI_SERVICE_H

// The PKI service of each server object: one instance per server entry id, serving the
// function-93 requests that reach the server: the server information request and the PKI
// verbs, through the verb table (pki_verbs.h).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/vqp_link.h"
#include "vqp/fragment_session.h"

namespace kvr::vqp {

class PkiService {
 public:
  explicit PkiService(uint32_t serverId) : serverId_(serverId) {}
  PkiService(const PkiService&) = delete;
  PkiService& operator=(const PkiService&) = delete;

  uint32_t serverId() const { return serverId_; }
  // Held while one of the server's verbs runs: a server serves one request at a time.
  std::mutex& callLock() { return callLock_; }

 private:
  uint32_t serverId_;
  std::mutex callLock_;
};

// The service of a server; made on first use, kept for the life of the process (nullptr
// once the process is past that).
PkiService* pkiServiceOf(uint32_t serverId);

// Answers a whole PKI request that arrived on the connection (test controls applied).
PkiAnswer servePkiRequest(uint32_t connection, const ServerRecord& server,
                          const WholeRequest& request);

// Answers a server information request packet (9 bytes: 1, ping option, mask). The result
// is the transport's: 0 with the reply, or a code.
int32_t servePing(uint32_t connection, const ServerRecord& server, const uint8_t* packet,
                  size_t size, std::vector<uint8_t>& reply);

}  // namespace kvr::vqp

#endif

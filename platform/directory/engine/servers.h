#ifndef KVR_ENGINE_SERVERS_H
#define KVR_ENGINE_SERVERS_H

// Server objects' network addresses, with a cost and the DNS names per address.

#include "engine/store.h"
#include "engine/vqp_link.h"

namespace kvr {

struct StoredAddress {
  int64_t id = 0;
  int64_t server = 0;
  uint32_t type = 0;
  uint16_t port = 0;
  Bytes ip;
  uint32_t cost = 0;
};

std::vector<StoredAddress> serverAddresses(Engine& e, int64_t server);  // server 0: all
std::vector<U16> dnsNamesOf(Engine& e, int64_t address);
int32_t addServerAddress(Engine& e, int64_t server, uint32_t type, const Bytes& ip, uint16_t port,
                         uint32_t cost, const std::vector<U16>& dnsNames);
int32_t fillServerRecord(Engine& e, int64_t server, ServerRecord& out);

}  // namespace kvr

#endif

#ifndef KVR_VQP_TRANSPORT_H
#define KVR_VQP_TRANSPORT_H

// Function 93 on the server side: each request packet goes to the PKI service of the server
// its connection is bound to. Subfunction 1 is the server information request, subfunction
// 2 a fragment of a PKI request (reassembled per connection).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvr::vqp {

constexpr uint32_t kPkiFunction = 93;

// One request packet in, one reply packet out. 0, the engine's code for a connection that
// is not bound to a server, or KVR_ERR_REQUEST_FAILED for a packet that does not fit.
int32_t handleFunction93(uint32_t connection, const uint8_t* packet, size_t size,
                         std::vector<uint8_t>& reply);

// Forgets what the connection had in progress.
void dropConnection(uint32_t connection);

}  // namespace kvr::vqp

#endif

#ifndef KVR_VQP_PKI_VERBS_H
#define KVR_VQP_PKI_VERBS_H

// The verbs a PKI service answers. Each handler gets the request payload (from its version
// word on) and the server, and returns the completion code with the reply payload. A verb
// without a handler is answered VRIQ_ERR_UNSUPPORTED (-1222).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/vqp_link.h"

namespace kvr::vqp {

class PkiService;

struct PkiCall {
  uint32_t connection;
  const ServerRecord& server;
  PkiService& service;
  uint32_t verb;
  const uint8_t* payload;
  size_t payloadSize;
  uint32_t replyRoom;  // what the client can take; a longer reply is refused for it
};

using PkiVerbHandler = int32_t (*)(const PkiCall& call, std::vector<uint8_t>& reply);

constexpr uint32_t kVerbServerAddressInfo = 14;

// The handler of a verb, or nullptr. Built-in verbs are listed in pki_verbs.cpp.
PkiVerbHandler findPkiVerb(uint32_t verb);

// Installs (or, with nullptr, removes) the handler of a verb, over a built-in one.
void setPkiVerbHandler(uint32_t verb, PkiVerbHandler handler);

}  // namespace kvr::vqp

#endif

#ifndef KVR_VQP_PKI_VERBS_H
#define KVR_VQP_PKI_VERBS_H

// The verbs a PKI service answers. Each handler gets the request payload (from its version
// word on), the server, and the identity the connection authenticated as, and returns the
// completion code with the reply payload. A verb without a handler is answered
// VRIQ_ERR_UNSUPPORTED (-1222).
//
// Access: a verb acts as the connection's authenticated identity. Unless it is listed as
// open (verb 14: what a server publishes anyway), a call without such an identity is refused
// with KVR_ERR_NO_ACCESS (-672) before its handler runs; handlers check the rights their
// verb needs with requireEntryRights / requireAttributeRights.

#include <cstddef>
#include <cstdint>
#include <string>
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
  uint32_t identity;   // entry the connection authenticated as; 0: none (open verbs only)
};

using PkiVerbHandler = int32_t (*)(const PkiCall& call, std::vector<uint8_t>& reply);

enum class VerbAccess {
  Authenticated,  // refused without an authenticated identity
  Open,           // served to anonymous connections too
};

constexpr uint32_t kVerbServerAddressInfo = 14;

// The handler of a verb, or nullptr; access receives how it may be called. Built-in verbs
// are listed in pki_verbs.cpp.
PkiVerbHandler findPkiVerb(uint32_t verb, VerbAccess& access);

// Installs (or, with nullptr, removes) the handler of a verb, over a built-in one.
void setPkiVerbHandler(uint32_t verb, PkiVerbHandler handler,
                       VerbAccess access = VerbAccess::Authenticated);

// 0 when the call's identity holds every right in need (KVR_ENTRY_*) on the entry,
// KVR_ERR_NO_ACCESS otherwise (always, without an identity).
[[nodiscard]] int32_t requireEntryRights(const PkiCall& call, uint32_t entry, uint32_t need);

// The same for the rights (KVR_ATTR_*) on one attribute of the entry.
[[nodiscard]] int32_t requireAttributeRights(const PkiCall& call, uint32_t entry,
                                             const std::u16string& attr, uint32_t need);

}  // namespace kvr::vqp

#endif

#ifndef KVR_VQP_EXTENSIONS_H
#define KVR_VQP_EXTENSIONS_H

// VQP extensions: named request handlers every server offers, found by name and version
// and then addressed by their id. Built-in ones are listed in builtin_extensions.cpp; a
// module may register more at run time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/vqp_link.h"

namespace kvr::vqp {

struct ExtensionCall {
  uint32_t connection;
  const ServerRecord& server;
  const uint8_t* request;
  size_t requestSize;
  uint32_t replyRoom;  // a longer reply is refused for the client
};

// 0 with the reply, or a completion code for the requester.
using ExtensionRequestHandler = int32_t (*)(const ExtensionCall& call, std::vector<uint8_t>& reply);
// Drops what the extension keeps for a connection that closed.
using ExtensionCloseHandler = void (*)(uint32_t connection);

struct ExtensionDefinition {
  const char* name;
  uint8_t version[3];
  ExtensionRequestHandler request;
  ExtensionCloseHandler connectionClosed;  // may be null
};

constexpr size_t kMaxExtensionName = 23;  // fits the info record with its NUL

// Registers an extension; id receives its number. A name that is empty, too long or
// already registered gives VRIQ_ERR_BAD_PARAMETER or KVR_ERR_ENTRY_PRESENT.
int32_t registerExtension(const ExtensionDefinition& definition, uint32_t& id);
int32_t unregisterExtension(uint32_t id);

struct ExtensionEntry {
  uint32_t id = 0;
  std::string name;
  uint8_t version[3] = {0, 0, 0};
  ExtensionRequestHandler request = nullptr;
  ExtensionCloseHandler connectionClosed = nullptr;
};

// 0, KVR_ERR_ENTRY_NOT_FOUND, or VRIQ_ERR_UNSUPPORTED when the version needed (may be
// null) is not served.
int32_t findExtension(const char* name, const uint8_t* versionNeeded, ExtensionEntry& out);
int32_t extensionById(uint32_t id, ExtensionEntry& out);

// Tells every extension that the connection closed.
void extensionsConnectionClosed(uint32_t connection);

// The extensions the stand-in itself offers (builtin_extensions.cpp).
const std::vector<ExtensionDefinition>& builtinExtensions();

}  // namespace kvr::vqp

#endif

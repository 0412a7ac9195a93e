// Feeds requests to the servers' side of the session-key extension: the input is one
// request of a connection bound to a server.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/session_keys/session_key_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvr::services::SessionKeyRequest parsed;
  (void)kvr::services::parseSessionKeyRequest(data, size, parsed);
  std::vector<uint8_t> reply;
  (void)kvr::services::handleSessionKeyRequest(7, 1, data, size, reply);
  kvr::services::sessionKeyConnectionClosed(7);
  return 0;
}

// Connecting the context to a server by transport address, and learning that server's
// name and tree from the connection.

#include <arpa/inet.h>

#include <cstring>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/session/names.h"
#include "kvr/zqc.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint16_t kDefaultPort = 524;

using vriq::dirContext;

}  // namespace

int32_t VRIQ::DSConnectToAddress(uint32_t options, uint32_t addressType, uint32_t addressLength,
                                 const void* address) {
  return ZQCConnectToAddress(dirContext(mContext), options, addressType, addressLength, address);
}

int32_t VRIQ::ConnectToIPAddress(uint32_t, uint16_t port, const char* ipAddress,
                                 const char16_t** treeName, const char16_t** serverDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (ipAddress == nullptr || ipAddress[0] == 0) return VRIQ_ERR_BAD_PARAMETER;
  const in_addr_t ip = inet_addr(ipAddress);
  // inet_addr answers an unreadable text with the broadcast address; do not connect there.
  if (ip == INADDR_NONE && std::strcmp(ipAddress, "255.255.255.255") != 0) return VRIQ_ERR_BAD_PARAMETER;

  // Transport address: u16 port, then the IPv4 address, both in network byte order.
  uint8_t address[6];
  const uint16_t netPort = htons(port == 0 ? kDefaultPort : port);
  std::memcpy(address, &netPort, 2);
  std::memcpy(address + 2, &ip, 4);
  int32_t rc = ZQCConnectToAddress(dirContext(mContext), 0, KVR_ADDRESS_TCP, sizeof address, address);
  if (rc != 0) {
    const int32_t first = rc;
    rc = ZQCConnectToAddress(dirContext(mContext), 0, KVR_ADDRESS_UDP, sizeof address, address);
    if (rc != 0) return first;
  }

  const int32_t flags = ZQCContextFlags(dirContext(mContext));
  const auto restoreBase = [&] {
    (void)ZQCSetContextBaseDN(dirContext(mContext), mTreeName, DelimsTypeLess);
    (void)ZQCSetContextFlags(dirContext(mContext), static_cast<uint32_t>(flags), 0);
  };
  char16_t name[258] = {};  // 516 bytes
  rc = ZQCSetContextBaseDN(dirContext(mContext), nullptr, DelimsTyped);
  if (rc == 0) rc = ZQCGetServerName(dirContext(mContext), name, sizeof name, nullptr, 0);
  if (rc != 0) {
    restoreBase();
    return rc;
  }
  name[257] = 0;
  char16_t* server = nullptr;
  char16_t* tree = nullptr;
  splitServerName(name, &server, &tree);

  // Check every name against its buffer before anything changes.
  char16_t base[256];
  const char16_t* newTree = tree != nullptr ? tree : mIPTreeName;
  if (makeTreeBase(base, newTree) != 0 || boundedLength(server, 256) >= 256) {
    restoreBase();
    return VRIQ_ERR_BAD_PARAMETER;
  }
  if (tree != nullptr) (void)copyName(mIPTreeName, tree);
  (void)copyName(mIPServerDN, server);
  (void)copyName(mTreeName, base);
  (void)ZQCSetContextBaseDN(dirContext(mContext), mTreeName, DelimsTypeLess);
  (void)ZQCSetContextFlags(dirContext(mContext), static_cast<uint32_t>(flags), 0);
  if (treeName != nullptr) *treeName = mIPTreeName;
  if (serverDN != nullptr) *serverDN = mIPServerDN;
  return 0;
}

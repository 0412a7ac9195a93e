// The network addresses and DNS names a server reports (PKI verb 14), and their selection.

#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/context/vriq.h"
#include "core/transport/vqp93.h"
#include "core/wire/wire.h"
#include "kvr/zqc_vqp.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kVerbServerAddresses = 14;
constexpr uint32_t kReplySize = 65536;
constexpr uint16_t kMaxAddressBytes = 32;
constexpr size_t kMaxAddressTextUnits = 63;
constexpr uint16_t kMaxDnsNameUnits = 255;

// "10.1.2.3" for 4 bytes, else hexadecimal bytes with colons ("fe:80:0:..."). False when the
// text would not fit the node.
bool addressText(const serverAddressStruct& node, char16_t (&out)[64]) {
  // Sized for the longest case: 32 bytes of two hex digits and a colon, plus the terminator, make
  // 97.
  char text[kMaxAddressBytes * 3 + 1] = {};
  size_t n = 0;
  const bool v4 = node.addressLength == 4;
  for (uint16_t i = 0; i < node.addressLength; ++i)
    n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, v4 ? "%d." : "%x:", node.address[i]));
  // An empty address writes nothing, and the test keeps the index from going below zero; its text
  // is then empty.
  if (n > 0) text[--n] = 0;  // the last separator
  // 16 bytes need at most 47 units and fit; 22 bytes of two digits each need 65 and are refused.
  if (n > kMaxAddressTextUnits) return false;
  for (size_t i = 0; i <= n; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  return true;
}

int32_t readUnits(uint8_t** c, const uint8_t* end, uint32_t count, char16_t* out) {
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t unit = 0;
    const int32_t rc = WGetInt16(c, end, &unit);
    if (rc != 0) return rc;
    out[i] = static_cast<char16_t>(unit);
  }
  return 0;
}

// One address record of the reply into a node of its own.
int32_t readAddress(uint8_t** c, const uint8_t* end, serverAddressStruct& node) {
  int32_t rc = WGetInt16(c, end, &node.addressLength);
  if (rc != 0) return rc;
  // Must come before the loop, which writes as many bytes into node.address as the reply claims.
  if (node.addressLength > kMaxAddressBytes) return VRIQ_ERR_BAD_PARAMETER;
  for (uint16_t i = 0; i < node.addressLength && rc == 0; ++i) rc = WGetInt8(c, end, &node.address[i]);
  if (rc != 0) return rc;
  if (!addressText(node, node.addressText)) return VRIQ_ERR_BAD_PARAMETER;
  uint16_t names = 0;
  rc = WGetInt16(c, end, &names);
  if (rc != 0) return rc;
  node.dnsNameCount = names;
  if (names == 0) {
    // An address without DNS names still carries one empty name.
    uint16_t empty[2];
    // Both words are consumed without a look at their values, only to bring the cursor to the next
    // address. dnsNames stays null and the count 0.
    rc = WGetInt16(c, end, &empty[0]);
    if (rc == 0) rc = WGetInt16(c, end, &empty[1]);
    return rc;
  }
  // The array belongs to the node from here on. If a later name fails, it stays attached there and
  // is not freed here.
  node.dnsNames = static_cast<char16_t(*)[256]>(std::calloc(names, sizeof *node.dnsNames));
  if (node.dnsNames == nullptr) return VRIQ_ERR_NO_MEMORY;
  for (uint16_t i = 0; i < names; ++i) {
    uint16_t units = 0;
    rc = WGetInt16(c, end, &units);
    if (rc != 0) return rc;
    // 255 units and the terminator just fill one 256-unit row.
    if (units > kMaxDnsNameUnits) return VRIQ_ERR_BAD_PARAMETER;
    rc = readUnits(c, end, units + 1u, node.dnsNames[i]);  // with its terminator
    if (rc != 0) return rc;
    // Ends the name whatever value arrived in the terminator's place.
    node.dnsNames[i][units] = 0;
  }
  return 0;
}

}  // namespace

// Asks the server for its addresses and rebuilds the context's list from the reply. *count is
// written only when every record was read; GetServerIPAddress and then GetServerDNSName pick from
// the list.
int32_t VRIQ::GetServerIPAndDNSInfo(const char16_t* serverDN, uint32_t* count) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || count == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // The selection points into the list freed next, so it is cleared first.
  mCurrentServerAddress = nullptr;
  FreeServerAddresses();
  int32_t rc = OpenServerConn(serverDN);
  uint8_t* reply = nullptr;
  if (rc == 0) {
    reply = static_cast<uint8_t*>(std::malloc(kReplySize));
    if (reply == nullptr) rc = KVR_ERR_NO_MEMORY;
  }
  uint32_t received = 0;
  if (rc == 0) {
    uint8_t request[4] = {0, 0, 0, 0};  // request version 0
    const KVR_Fragment requestFragment{request, sizeof request};
    const KVR_Fragment replyFragment{reply, kReplySize};
    rc = VXCPKIFragmentRequest(static_cast<uint32_t>(mServerConn), kVerbServerAddresses, 1, &requestFragment,
                               1, &replyFragment, &received);
  }
  if (rc == 0) {
    // Only the bytes that arrived are read: a short reply is VRIQ_ERR_BAD_PARAMETER.
    uint8_t* c = reply;
    const uint8_t* end = reply + (received < kReplySize ? received : kReplySize);
    uint32_t version = 0;
    rc = WGetInt32(&c, end, &version);
    if (rc == 0 && version != 0) rc = VRIQ_ERR_VERSION_MISMATCH;
    uint16_t addresses = 0;
    if (rc == 0) rc = WGetInt16(&c, end, &addresses);
    if (rc == 0) mNumberOfServerAddresses = addresses;
    for (uint16_t i = 0; i < addresses && rc == 0; ++i) {
      auto* node = new (std::nothrow) serverAddressStruct{};
      if (node == nullptr) {
        rc = VRIQ_ERR_NO_MEMORY;
        break;
      }
      // Pushed at the head: index 0 is the last address of the reply.
      node->next = mServerAddresses;
      // Linked before its record is read, so a node whose record fails is still owned by the list.
      // Addresses A, B, C end up at indexes 2, 1, 0.
      mServerAddresses = node;
      rc = readAddress(&c, end, *node);
    }
    if (rc == 0) *count = mNumberOfServerAddresses;
  }
  // Reached on failure as well, so the connection and the reply area are given up on every path
  // after the open; freeing a null reply does nothing.
  CloseServerConn();
  std::free(reply);
  return rc;
}

// Selects the address whose names GetServerDNSName returns. Each output may be null when not
// wanted. The pointers given out lead into the node, so they last only until the list is freed, as
// the next GetServerIPAndDNSInfo does.
int32_t VRIQ::GetServerIPAddress(uint32_t index, uint16_t* addressLength, const uint8_t** address,
                                 const char16_t** addressText, uint16_t* dnsNameCount) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  // Cleared before the checks, so a bad index leaves no address selected rather than the former
  // one.
  mCurrentServerAddress = nullptr;
  if (mServerAddresses == nullptr) return VRIQ_ERR_NO_DATA;
  serverAddressStruct* node = mServerAddresses;
  // Stops at the end of the list: with two nodes, index 2 arrives at null and is refused.
  for (uint32_t i = 0; i < index && node != nullptr; ++i) node = node->next;
  if (node == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  mCurrentServerAddress = node;
  if (addressLength != nullptr) *addressLength = node->addressLength;
  if (address != nullptr) *address = node->address;
  if (addressText != nullptr) *addressText = node->addressText;
  if (dnsNameCount != nullptr) *dnsNameCount = node->dnsNameCount;
  return 0;
}

// Needs a successful GetServerIPAddress first, otherwise VRIQ_ERR_NO_DATA. The name stays in the
// selected node and must not be freed by the caller.
int32_t VRIQ::GetServerDNSName(uint32_t index, const char16_t** name) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (name == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (mCurrentServerAddress == nullptr) return VRIQ_ERR_NO_DATA;
  if (index >= mCurrentServerAddress->dnsNameCount || mCurrentServerAddress->dnsNames == nullptr)
    return VRIQ_ERR_BAD_PARAMETER;
  *name = mCurrentServerAddress->dnsNames[index];
  return 0;
}

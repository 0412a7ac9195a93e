/*
 * Builds and destroys single list nodes: the encoding is copied first and the certificate is
 * decoded from that copy. Once the node exists, each failure exit goes through FreeCertNode.
 */
#include "toolkit/certlist/cert_node.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

certNodeStruct* NewCertNode(const uint8_t* data, uint32_t length, int32_t* rc) {
  // The zeroed members let FreeCertNode take a half-built node.
  certNodeStruct* node = new (std::nothrow) certNodeStruct{};
  if (node == nullptr) {
    *rc = VRIQ_ERR_NO_MEMORY;
    return nullptr;
  }
  // One byte for empty input, so a null here means only that memory ran out.
  node->der = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length));
  node->cert = new (std::nothrow) CX509();
  if (node->der == nullptr || node->cert == nullptr) {
    FreeCertNode(node);
    *rc = VRIQ_ERR_NO_MEMORY;
    return nullptr;
  }
  if (length > 0) std::memcpy(node->der, data, length);
  node->length = length;
  *rc = node->cert->Decode(node->der, node->length);
  if (*rc != 0) {
    FreeCertNode(node);
    return nullptr;
  }
  return node;
}

void FreeCertNode(certNodeStruct* node) {
  if (node == nullptr) return;
  delete node->cert;
  std::free(node->der);
  delete node;
}

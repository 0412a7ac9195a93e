#ifndef VRIQ_TOOLKIT_CERTLIST_CERT_NODE_H
#define VRIQ_TOOLKIT_CERTLIST_CERT_NODE_H

// One certificate of a certificate list or of a PKCS#7 bag list: a copy of its encoding and
// the certificate decoded from that copy.

#include <cstdint>

class CX509;

struct certNodeStruct {
  uint32_t length;  // size of der
  uint8_t* der;     // malloc'd copy, owned
  CX509* cert;      // decoded from der, owned
  certNodeStruct* next;
  certNodeStruct* previous;  // null on the head
};

// A new unlinked node holding a copy of data[0..length) decoded as a certificate. Null with
// *rc VRIQ_ERR_NO_MEMORY or the decoder's error; nothing is left behind then.
certNodeStruct* NewCertNode(const uint8_t* data, uint32_t length, int32_t* rc);
// Frees the node with its copy and its certificate; null is ignored.
void FreeCertNode(certNodeStruct* node);

#endif

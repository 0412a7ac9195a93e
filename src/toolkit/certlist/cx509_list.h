#ifndef VRIQ_TOOLKIT_CERTLIST_CX509_LIST_H
#define VRIQ_TOOLKIT_CERTLIST_CX509_LIST_H

// A doubly linked list of certificates, each kept as a copy of its encoding and as a
// decoded CX509. Certificates come one at a time or as all the certificates of a PKCS#7
// signedData bag (DER or BER), each new one at the head; the list keeps duplicates. It can
// be put in issuer-chain order: each certificate followed by its issuer. One thread at a
// time per list.

#include <cstdint>

#include "toolkit/certlist/cert_node.h"

class CX509List {
 public:
  // Operation bits of Modify, carried out in this order.
  static constexpr uint32_t kClear = 1;
  static constexpr uint32_t kAdd = 2;
  static constexpr uint32_t kRemove = 4;
  static constexpr uint32_t kOrder = 16;

  CX509List() = default;
  ~CX509List();
  CX509List(const CX509List&) = delete;
  CX509List& operator=(const CX509List&) = delete;

  // The number of certificates (skipped for a null pointer); 0.
  int32_t GetListInfo(uint32_t* count) const;
  // The copy and its length of the index-th certificate from the head; each output may be
  // null. The pointer stays valid until the certificate is removed or the list is cleared
  // or destroyed. VRIQ_ERR_NO_CERT_LIST past the end.
  int32_t GetCertInfo(uint32_t index, const uint8_t** der, uint32_t* length) const;
  // Clears, adds data (one certificate or a PKCS#7 bag), removes the first certificate
  // encoded exactly as data, and orders the list as a chain, as the operation bits ask.
  // *count, when given, receives the number of certificates, also after an error other
  // than VRIQ_ERR_BAD_PARAMETER (add and remove together, or either without data).
  // Other codes: VRIQ_ERR_NO_MEMORY, VRIQ_ERR_DECODE (a bag that is not signedData, has no
  // certificates or holds something else than a SEQUENCE), the certificate decoder's
  // error (an added certificate stays out; those of a bag before it stay in),
  // VRIQ_ERR_NO_CERT_LIST (nothing to remove), VRIQ_ERR_CHAIN_INCOMPLETE (the list is not
  // one chain; it stays as far as it was ordered).
  int32_t Modify(const uint8_t* data, uint32_t length, uint32_t operation, uint32_t* count);

  // The [0] content of a PKCS#7 ContentInfo whose type is signedData; VRIQ_ERR_DECODE for
  // anything else.
  static int32_t SignedDataContent(const uint8_t* data, uint32_t length, const uint8_t** content,
                                   uint32_t* contentLength);
  // Adds the certificates of a signedData content, each at the head (codes as Modify's).
  int32_t AddBagContent(const uint8_t* content, uint32_t length) { return addBag(content, length); }
  // Hands every node to the caller, head first, with their count; the list is empty after.
  certNodeStruct* Release(uint32_t* count);

 private:
  void clear();
  int32_t add(const uint8_t* data, uint32_t length);
  int32_t addBag(const uint8_t* content, uint32_t length);
  int32_t addOne(const uint8_t* data, uint32_t length);
  int32_t remove(const uint8_t* data, uint32_t length);
  int32_t order();
  void pushFront(certNodeStruct* node);
  void unlink(certNodeStruct* node);
  static void insertAfter(certNodeStruct* at, certNodeStruct* node);

  certNodeStruct* mHead = nullptr;
  uint32_t mCount = 0;
};

#endif

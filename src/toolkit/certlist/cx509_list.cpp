/*
 * Keeps certificates in a doubly linked list that owns its nodes, and edits it through Modify,
 * which runs the requested steps in turn and stops at the first error. Added bytes are tried as a
 * PKCS#7 ContentInfo first: a signedData bag is opened and its certificates go one by one to
 * addOne, while input that is no ContentInfo goes there whole. Ordering relinks the existing nodes
 * by subject and issuer names. Code that brings a node in or drops one must adjust mCount too,
 * because the link helpers leave it alone.
 */
#include "toolkit/certlist/cx509_list.h"

#include <cstring>

#include "toolkit/asn1/ber_element.h"
#include "toolkit/asn1/qasn1.h"
#include "toolkit/unicode/sec_uni.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

// The contentType slot keeps its own tag and length bytes, which is why it can be compared with
// the whole of kSignedData.
const QASN1_templateEntry nextPKCS7[] = {
    {0, 0x00, QASN1_MANDATORY},  // contentType, whole
    {1, 0xA0, QASN1_MANDATORY},  // content
    {0, 0x30, QASN1_END},
};
// Only the certificates (slot 3) are read; crls ([1]) pass through the rows after them.
const QASN1_templateEntry nextSignedData[] = {
    {0, 0x02, QASN1_MANDATORY},  // version
    {1, 0x00, QASN1_MANDATORY},  // digestAlgorithms
    {2, 0x00, QASN1_MANDATORY},  // contentInfo
    {3, 0x00, QASN1_OPTIONAL},   // certificates [0], whole
    {4, 0xA2, QASN1_OPTIONAL},
    {5, 0x00, QASN1_MANDATORY},  // signerInfos
    {0, 0x30, QASN1_END},
};

// 1.2.840.113549.1.7.2 as a whole element.
constexpr uint8_t kSignedData[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};

bool sameName(const char16_t* a, const char16_t* b) { return SEC_uniicmp(a, b) == 0; }

}  // namespace

CX509List::~CX509List() { clear(); }

int32_t CX509List::GetListInfo(uint32_t* count) const {
  if (count != nullptr) *count = mCount;
  return 0;
}

int32_t CX509List::GetCertInfo(uint32_t index, const uint8_t** der, uint32_t* length) const {
  const certNodeStruct* node = mHead;
  // Index 0 stays on the head; an index equal to the count or above it runs off the end and leaves
  // node null.
  for (uint32_t i = 0; node != nullptr && i < index; ++i) node = node->next;
  if (node == nullptr) return VRIQ_ERR_NO_CERT_LIST;
  if (der != nullptr) *der = node->der;
  if (length != nullptr) *length = node->length;
  return 0;
}

int32_t CX509List::Modify(const uint8_t* data, uint32_t length, uint32_t operation,
                          uint32_t* count) {
  const bool adding = (operation & kAdd) != 0;
  const bool removing = (operation & kRemove) != 0;
  if ((adding && removing) || ((adding || removing) && data == nullptr))
    return VRIQ_ERR_BAD_PARAMETER;

  int32_t rc = 0;
  // Clearing runs before adding, so kClear | kAdd (1 + 2 = 3) replaces the list with data. If the
  // add then fails, the old certificates are already gone.
  if (operation & kClear) clear();
  if (rc == 0 && adding) rc = add(data, length);
  if (rc == 0 && removing) rc = remove(data, length);
  // order() reads through mHead at once, so an empty list must not reach it; it counts as ordered.
  if (rc == 0 && (operation & kOrder) && mHead != nullptr) rc = order();
  if (count != nullptr) *count = mCount;
  return rc;
}

void CX509List::clear() {
  while (mHead != nullptr) {
    certNodeStruct* next = mHead->next;
    FreeCertNode(mHead);
    mHead = next;
  }
  mCount = 0;
}

int32_t CX509List::SignedDataContent(const uint8_t* data, uint32_t length, const uint8_t** content,
                                     uint32_t* contentLength) {
  QASN1_entryBlock contentInfo[2] = {};
  if (QASN1_decodePtrLen(data, length, contentInfo, nextPKCS7) != 0) return VRIQ_ERR_DECODE;
  if (QASN1_compareBERLen(contentInfo[0].data, contentInfo[0].length, kSignedData,
                          sizeof kSignedData) != 0)
    return VRIQ_ERR_DECODE;
  *content = contentInfo[1].data;
  *contentLength = contentInfo[1].length;
  return 0;
}

certNodeStruct* CX509List::Release(uint32_t* count) {
  certNodeStruct* head = mHead;
  if (count != nullptr) *count = mCount;
  // With the head cleared, the destructor finds nothing to free and the nodes outlive the list.
  mHead = nullptr;
  mCount = 0;
  return head;
}

int32_t CX509List::add(const uint8_t* data, uint32_t length) {
  QASN1_entryBlock contentInfo[2] = {};
  // Anything that is no ContentInfo is taken as one certificate.
  if (QASN1_decodePtrLen(data, length, contentInfo, nextPKCS7) != 0) return addOne(data, length);
  const uint8_t* content = nullptr;
  uint32_t contentLength = 0;
  // Checks the type as well, so a ContentInfo of another type fails here instead of being tried as
  // a certificate.
  const int32_t rc = SignedDataContent(data, length, &content, &contentLength);
  return rc != 0 ? rc : addBag(content, contentLength);
}

int32_t CX509List::addBag(const uint8_t* content, uint32_t length) {
  QASN1_entryBlock signedData[6] = {};
  if (QASN1_decodePtrLen(content, length, signedData, nextSignedData) != 0) return VRIQ_ERR_DECODE;
  const QASN1_entryBlock& field = signedData[3];
  // The template lets the field be absent and does not name its tag, so both are settled here.
  if (field.data == nullptr || field.length == 0 || field.data[0] != 0xA0) return VRIQ_ERR_DECODE;
  QASN1_element certificates;
  if (!QASN1_I_decode(field.data, field.length, &certificates)) return VRIQ_ERR_DECODE;

  const uint8_t* at = certificates.contents;
  uint32_t left = certificates.contentsLength;
  while (left > 0) {
    // The end-of-contents of an indefinite field closes the list.
    if (certificates.indefinite && left >= 2 && at[0] == 0 && at[1] == 0) break;
    const uint32_t size = QASN1_lengthBER(at, left);
    if (at[0] != 0x30 || size == 0) return VRIQ_ERR_DECODE;
    // Each certificate goes in at the head, so a bag holding A, B, C leaves the list as C, B, A.
    const int32_t rc = addOne(at, size);
    if (rc != 0) return rc;
    at += size;
    left -= size;
  }
  return 0;
}

int32_t CX509List::addOne(const uint8_t* data, uint32_t length) {
  int32_t rc = 0;
  certNodeStruct* node = NewCertNode(data, length, &rc);
  if (node == nullptr) return rc;
  pushFront(node);
  ++mCount;
  return 0;
}

int32_t CX509List::remove(const uint8_t* data, uint32_t length) {
  for (certNodeStruct* node = mHead; node != nullptr; node = node->next) {
    if (node->length == length && (length == 0 || std::memcmp(node->der, data, length) == 0)) {
      unlink(node);
      FreeCertNode(node);
      --mCount;
      return 0;
    }
  }
  return VRIQ_ERR_NO_CERT_LIST;
}

// Grows one chain at both ends by matching names. Take leaf A issued by B, and B issued by root C,
// stored as C, B, A: C starts as the chain, B names C as its issuer and moves to the front (B, C,
// A), then A names B and moves to the front (A, B, C).
int32_t CX509List::order() {
  // The chain runs from the head (its first member) to `last`; every node after `last` is
  // still to be placed.
  certNodeStruct* last = mHead;
  while (last->next != nullptr) {
    certNodeStruct* found = nullptr;
    bool issuerOfLast = false;
    for (certNodeStruct* node = last->next; node != nullptr && found == nullptr; node = node->next) {
      if (sameName(node->cert->GetSubjectName(), last->cert->GetIssuerName())) {
        found = node;
        issuerOfLast = true;
      } else if (sameName(node->cert->GetIssuerName(), mHead->cert->GetSubjectName())) {
        found = node;
      }
    }
    if (found == nullptr) return VRIQ_ERR_CHAIN_INCOMPLETE;
    // The node must leave its old place first, since relinking overwrites both its pointers. Each
    // round takes one node from behind last, so the loop ends.
    unlink(found);
    if (issuerOfLast) {
      insertAfter(last, found);
      last = found;
    } else {
      pushFront(found);
    }
  }
  return 0;
}

void CX509List::pushFront(certNodeStruct* node) {
  node->previous = nullptr;
  node->next = mHead;
  if (mHead != nullptr) mHead->previous = node;
  mHead = node;
}

// Expects a node of this list: a null previous is taken to mean the head, and mHead moves on to
// the next node.
void CX509List::unlink(certNodeStruct* node) {
  if (node->previous != nullptr) node->previous->next = node->next;
  else mHead = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  node->next = node->previous = nullptr;
}

// The head cannot change here, because node lands behind at; node must be unlinked beforehand.
void CX509List::insertAfter(certNodeStruct* at, certNodeStruct* node) {
  node->previous = at;
  node->next = at->next;
  if (at->next != nullptr) at->next->previous = node;
  at->next = node;
}

#include "toolkit/fetch/crl_list_nodes.h"

#include <cstdlib>
#include <cstring>

#include "osa/osa_memory.h"
#include "vriq/vriq_codes.h"

int32_t crlListAppend(crl_List** list, uint8_t* buffer, uint32_t size) {
  if (*list == nullptr) {
    *list = static_cast<crl_List*>(std::calloc(1, sizeof(crl_List)));
    if (*list == nullptr) return VRIQ_ERR_NO_MEMORY;
  }
  // If this fails, a header made just above stays in *list, so the caller still has a container to
  // free.
  auto* node = static_cast<crl_ListNode*>(std::calloc(1, sizeof(crl_ListNode)));
  if (node == nullptr) return VRIQ_ERR_NO_MEMORY;
  node->buffer = buffer;
  node->position = buffer;
  node->length = size;
  // Walking the address of the link treats an empty list and a filled one alike.
  crl_ListNode** tail = &(*list)->first;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  return 0;
}

int32_t crlListAppendCopy(crl_List** list, const uint8_t* data, uint32_t size) {
  uint8_t* copy = OSA_CopyBytes(data, size);
  if (copy == nullptr) return VRIQ_ERR_NO_MEMORY;
  const int32_t rc = crlListAppend(list, copy, size);
  if (rc != 0) std::free(copy);
  return rc;
}

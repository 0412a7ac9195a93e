/*
 * Both nodes are allocated and filled before either is linked, so a failure has nothing to unlink
 * and the two lists grow in step.
 */
#include "core/servers/server_lists.h"

#include <new>

#include "core/context/vriq.h"
#include "core/session/names.h"
#include "vriq/vriq_codes.h"

namespace {

// Walks to the link that is still null, the head itself or the last node's next, so an empty list
// needs no special case.
void appendNode(serverNameStruct** head, serverNameStruct* node) {
  while (*head != nullptr) head = &(*head)->next;
  *head = node;
}

}  // namespace

int32_t appendServerNames(VRIQ& v, const char16_t* dn, const char16_t* shortName) {
  auto* dnNode = new (std::nothrow) serverNameStruct{};
  auto* nameNode = new (std::nothrow) serverNameStruct{};
  int32_t rc = dnNode == nullptr || nameNode == nullptr ? KVR_ERR_NO_MEMORY : 0;
  if (rc == 0) rc = copyName(dnNode->name, dn);
  if (rc == 0) rc = copyName(nameNode->name, shortName);
  if (rc != 0) {
    delete dnNode;
    delete nameNode;
    return rc;
  }
  appendNode(&v.mServerDNs, dnNode);
  appendNode(&v.mShortServerNames, nameNode);
  ++v.mNumberOfServers;
  ++v.mNumberOfShortServerNames;
  return 0;
}

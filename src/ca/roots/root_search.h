#ifndef VRIQ_CA_ROOTS_ROOT_SEARCH_H
#define VRIQ_CA_ROOTS_ROOT_SEARCH_H

// What the trusted-root readers gather: the nodes in arrival order, each value read going to
// the last node (VRIQ::TrustedRootReadCB), the entry id of that node (search only).

#include <cstdint>

#include "core/context/vriq_lists.h"

namespace vriq::ca {

struct RootSearchState {
  uint32_t count;
  trustedRootStruct* head;
  trustedRootStruct* tail;
  uint32_t lastEntryId;
};

}  // namespace vriq::ca

#endif

#ifndef VRIQ_TOOLKIT_FETCH_CRL_LIST_NODES_H
#define VRIQ_TOOLKIT_FETCH_CRL_LIST_NODES_H

// Building the revocation-list container that CRL readers hand to the toolkit: a zeroed
// malloc'ed header and one malloc'ed node per list, in order. VRIQT_FreeCRLList frees it.

#include <cstdint>

#include "vriqt/vriqt.h"

// Puts the malloc'ed buffer into a new node at the end of *list, making the header when
// there is none yet. On success the buffer belongs to the list; on VRIQ_ERR_NO_MEMORY it
// stays the caller's.
[[nodiscard]] int32_t crlListAppend(crl_List** list, uint8_t* buffer, uint32_t size);
// The same with a copy of the bytes.
[[nodiscard]] int32_t crlListAppendCopy(crl_List** list, const uint8_t* data, uint32_t size);

#endif

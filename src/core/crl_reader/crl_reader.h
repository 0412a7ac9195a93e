#ifndef VRIQ_CORE_CRL_READER_CRL_READER_H
#define VRIQ_CORE_CRL_READER_CRL_READER_H

// The reader the toolkit calls (host mode) to fetch the revocation lists a CA object keeps
// in the directory: the certificate revocation list first, the authority one second.

#include <cstdint>

#include "vriqt/vriqt.h"

// objectDN: the CA object; *list receives the lists read (NULL when it has neither), malloc'ed
// and owned by the caller; directoryContext KVR_NO_CONTEXT makes the reader use a context of
// its own, based at the local tree. 0 or a completion code (-1 for a NULL argument).
int32_t readCRLWithKVR(const char16_t* objectDN, crl_List** list, uint32_t reserved1,
                       uint32_t directoryContext, uint32_t reserved2);

#endif

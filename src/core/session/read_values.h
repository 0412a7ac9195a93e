#ifndef VRIQ_CORE_SESSION_READ_VALUES_H
#define VRIQ_CORE_SESSION_READ_VALUES_H

// Reading one name-valued attribute of the context's current entry, and the search for the
// entries of one class right below it.

#include <cstdint>

#include "kvr/zqc.h"

// Size of the buffer directory reads go into.
inline constexpr uint32_t kReadBufferSize = 65536;

// Reads `attribute` of the current entry into a buffer of kReadBufferSize bytes, copies the
// first value (a name) into dst[256] and finishes the read. The result is that of the first
// read (VRIQ_ERR_NO_MEMORY when the buffer cannot be had); a read that brings no value is
// KVR_ERR_ATTRIBUTE_NOT_FOUND, a name longer than dst VRIQ_ERR_BAD_PARAMETER (dst is then
// left as it was).
int32_t readFirstName(KVR_CONTEXT context, const char16_t* attribute, char16_t (&dst)[256]);

// Reads again with the same request until a read brings nothing or fails, so that the
// directory client forgets the read.
void finishRead(KVR_CONTEXT context, const KVR_ReadRequest& request, void* buffer, uint32_t count);

// The search request for the entries right below the current one whose "Object Class" is
// objectClass: each entry handed over with entryInfo and its `attributes` (NULL-ended) read.
// The filter gives the class's length in units without the terminator. The request points at
// both arguments, which must outlive it.
KVR_SearchRequest subordinatesOfClass(const char16_t* const* attributes, const char16_t* objectClass,
                                      uint32_t entryInfo);

#endif

#ifndef VRIQ_CORE_SERVERS_SERVER_LISTS_H
#define VRIQ_CORE_SERVERS_SERVER_LISTS_H

#include <cstdint>

class VRIQ;

// Appends one server to the tail of both lists (full DN and short name) and counts both
// up. A name longer than a node holds is VRIQ_ERR_BAD_PARAMETER, a node that cannot be had
// KVR_ERR_NO_MEMORY; either leaves the lists as they were.
int32_t appendServerNames(VRIQ& v, const char16_t* dn, const char16_t* shortName);

#endif

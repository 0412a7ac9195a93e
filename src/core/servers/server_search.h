#ifndef VRIQ_CORE_SERVERS_SERVER_SEARCH_H
#define VRIQ_CORE_SERVERS_SERVER_SEARCH_H

#include <cstdint>

// What the server search collects: "attribute=value" names, malloc'd, one per server.
struct serverSearchState {
  uint32_t count;
  char16_t* names[256];
};

#endif

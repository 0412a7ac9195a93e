// The server name lists of the last server search, and names without their types.

#include "core/context/vriq.h"

namespace {

const char16_t* nameAt(const serverNameStruct* node, uint32_t index) {
  for (uint32_t i = 0; i < index && node != nullptr; ++i) node = node->next;
  return node != nullptr ? node->name : nullptr;
}

}  // namespace

const char16_t* VRIQ::ServerDN(uint32_t index) { return nameAt(mServerDNs, index); }

const char16_t* VRIQ::ServerName(uint32_t index) { return nameAt(mShortServerNames, index); }

// ".CN=srv.OU=x.O=org" -> "srv.x.org". Escapes are not looked at.
int32_t VRIQ::StripTypesFromDN(const char16_t* dn, char16_t* out) {
  const char16_t* p = dn;
  if (*p == u'.') ++p;
  // The first component loses a one- or two-letter type.
  if (p[0] != 0 && p[1] == u'=')
    p += 2;
  else if (p[0] != 0 && p[1] != 0 && p[2] == u'=')
    p += 3;
  char16_t* o = out;
  while (*p != 0) {
    const char16_t u = *p++;
    *o++ = u;
    if (u != u'.') continue;
    // A later component loses everything up to its first "=", when it has one.
    const char16_t* q = p;
    while (*q != 0 && *q != u'.' && *q != u'=') ++q;
    if (*q == u'=') p = q + 1;
  }
  *o = 0;
  return 0;
}

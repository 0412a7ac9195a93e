/*
 * Two independent text cutters that allocate nothing: one splits a dotted UTF-16 name into the
 * caller's buffers, the other returns a pointer into the caller's PEM bytes, so those must outlive
 * the result.
 */
#include "ca/roots/dn_split.h"

#include <cstring>

#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

int32_t VRIQGetObjectNameFromDN(const char16_t* dn, char16_t* name, size_t nameUnits, char16_t* parent,
                                size_t parentUnits) {
  if (dn == nullptr || name == nullptr || nameUnits == 0) return VRIQ_ERR_BAD_PARAMETER;
  size_t i = 0;
  // An escaped character, the dot included, belongs to the component.
  while (dn[i] != 0 && dn[i] != u'.') i += (dn[i] == u'\\' && dn[i + 1] != 0) ? 2 : 1;
  if (i >= nameUnits) {
    name[0] = 0;
    return VRIQ_ERR_BUFFER_TOO_SMALL;
  }
  std::memcpy(name, dn, i * sizeof(char16_t));
  name[i] = 0;
  // For `srv\.a.org` i stops at 6: name is `srv\.a`, its backslash kept, and the rest is `org`. A
  // dot that ends the DN counts as no parent.
  if (dn[i] != u'.' || dn[i + 1] == 0) return 1;
  const char16_t* rest = dn + i + 1;
  if (parent != nullptr) {
    // The length excludes the terminator, hence >=. name is emptied too, so a failure leaves no
    // half result.
    if (SEC_unilen(rest) >= parentUnits) {
      name[0] = 0;
      if (parentUnits > 0) parent[0] = 0;
      return VRIQ_ERR_BUFFER_TOO_SMALL;
    }
    SEC_unicpy(parent, rest);
  }
  return 0;
}

namespace {

const uint8_t* find(const uint8_t* from, const uint8_t* end, const char* marker) {
  const size_t n = std::strlen(marker);
  // Counted by what is left, so no pointer is formed past the end (nor from a null one).
  for (const uint8_t* p = from; static_cast<size_t>(end - p) >= n; ++p)
    if (std::memcmp(p, marker, n) == 0) return p;
  return nullptr;
}

}  // namespace

void stripExtras(const uint8_t* data, const uint8_t** start, uint32_t* length, uint32_t dataLength) {
  const uint8_t* end = data + dataLength;
  const uint8_t* body = data;
  if (const uint8_t* begin = find(data, end, "-----BEGIN")) {
    const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(begin, '\n', size_t(end - begin)));
    body = lf != nullptr ? lf + 1 : end;
  }
  // Searched from the body on, so an end marker ahead of the begin line is not taken.
  const uint8_t* stop = find(body, end, "-----END");
  if (stop == nullptr) stop = end;
  else
    while (stop > body && (stop[-1] == '\r' || stop[-1] == '\n')) --stop;
  *start = body;
  *length = static_cast<uint32_t>(stop - body);
}

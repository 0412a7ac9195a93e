#ifndef VRIQ_CA_KMO_KMO_NAMES_H
#define VRIQ_CA_KMO_KMO_NAMES_H

// Key material objects (KMOs) of a server: "CN=<certificate name> - <server name>" in the
// server's container, listed by DN in the "KVRPKI:Key Material DN" values of the server's
// PRX service object. Certificate names are kept and compared in their escaped form (dots
// preceded by a backslash), without regard to case.

#include <cstddef>
#include <cstdint>

class VRIQ;
struct kmoNameStruct;

namespace vriq::ca {

// The certificate name within a KMO DN: one leading "." skipped, a one- or two-letter type
// ("CN=") skipped, the first component (up to the first unescaped "."), cut at its last
// " - ". Written into out (capacity units with the terminator). VRIQ_ERR_NAME_PART_MISSING
// without " - ", VRIQ_ERR_BUFFER_TOO_SMALL when it does not fit.
[[nodiscard]] int32_t certificateNameOf(const char16_t* kmoDN, char16_t* out, size_t capacity);

constexpr size_t kEscapedNameUnits = 514;

// The certificate name with its dots escaped into out (kEscapedNameUnits units);
// VRIQ_ERR_BUFFER_TOO_SMALL when it does not fit.
[[nodiscard]] int32_t escapedCertificateName(const char16_t* certificateName, char16_t* out);

// The server's KMO whose certificate name equals certificateName once its dots are
// escaped (or, with typedToo, "CN=" followed by that); *kmoDN points into *list, which the
// caller frees with freeKMONameList. VRIQ_ERR_NAME_NOT_FOUND when none matches.
[[nodiscard]] int32_t findKMO(VRIQ& v, const char16_t* serverDN, const char16_t* certificateName,
                              kmoNameStruct** list, const char16_t** kmoDN, bool typedToo = false);

}  // namespace vriq::ca

#endif

#ifndef KVR_SERVICES_NAME_TEXT_H
#define KVR_SERVICES_NAME_TEXT_H

// Dotted names to DER names, as the tree's name encoder writes them: each component is
// "." token value, the token one of the attribute types below (without regard to case), the
// value running to the end or to a "." at which a known token starts; "\" takes the next
// unit into the value. One attribute per RDN, RDNs in the order of the text. A value is a
// PrintableString when every unit is printable, a T61String when all are below 0x80, else
// a BMPString.

#include <string>

#include "zenc_protocol/ossl_ptr.h"

namespace kvr::services {

// 0 and the name; VRIQ_ERR_NAME_SYNTAX (-1218) for a component without its leading dot, its
// "=" or with an unknown token, VRIQ_ERR_NAME_NOT_FOUND (-1219) for an empty value,
// VRIQ_ERR_BUFFER_TOO_SMALL (-1213) for a value of 2048 units or more. A leading dot is
// put in front when the text has none.
[[nodiscard]] int32_t encodeDottedName(const std::u16string& text, zenc_protocol::X509NamePtr& out);

}  // namespace kvr::services

#endif

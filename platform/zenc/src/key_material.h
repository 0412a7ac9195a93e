// Private keys in and out of PKCS#8 DER, and the attributes a key object carries.
#pragma once

#include <cstdint>
#include <vector>

#include "objects.h"
#include "zenc_protocol/wrap_blob.h"

namespace zenc {

using zenc_protocol::privateKeyDer;
// A key from PKCS#8 DER of exactly length bytes; null when it is not one.
PkeyPtr privateKeyFromDer(const uint8_t *der, size_t length);
// An object for a private or public key, with its class and algorithm identifier.
Object keyObject(PkeyPtr key, bool isPrivate, uint32_t owner);
// The dotted text of a DER OBJECT IDENTIFIER given by pointer alone, read within 128 bytes.
std::string algorithmText(const uint8_t *der);

}  // namespace zenc

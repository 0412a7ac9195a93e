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
// An object for a certificate: its DER (ZENC_ATTR_VALUE, ZENC_ATTR_ENCODING) and its issuer
// and subject as RFC 2253 text in 16-bit units with the zero unit. Throws std::bad_alloc.
Object certificateObject(X509Ptr cert, uint32_t owner);
// The certificate's object and its public key's, both or neither (the store held by the
// caller): 0, QXR_ERR_BAD_ARGUMENT without a usable key, or QXR_ERR_NO_MEMORY.
int32_t addCertificate(Store &store, X509Ptr cert, uint32_t owner, uint32_t *certificateId, uint32_t *publicKeyId);
// The dotted text of a DER OBJECT IDENTIFIER given by pointer alone, read within 128 bytes.
std::string algorithmText(const uint8_t *der);

}  // namespace zenc

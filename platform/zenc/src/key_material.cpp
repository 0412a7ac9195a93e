#include "key_material.h"

#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include "algorithms.h"

namespace zenc {

PkeyPtr privateKeyFromDer(const uint8_t *der, size_t length) {
  if (der == nullptr || length == 0 || length > 0x7FFFFFFF) return nullptr;
  const unsigned char *p = der;
  zenc_protocol::Pkcs8Ptr p8(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(length)));
  if (!p8 || p != der + length) return nullptr;
  return PkeyPtr(EVP_PKCS82PKEY(p8.get()));
}

Object keyObject(PkeyPtr key, bool isPrivate, uint32_t owner) {
  Object o;
  o.owner = owner;
  o.setNumber(ZENC_ATTR_CLASS, isPrivate ? kClassPrivateKey : kClassPublicKey);
  const ASN1_OBJECT *type = OBJ_nid2obj(EVP_PKEY_get_base_id(key.get()));
  int n = type ? i2d_ASN1_OBJECT(type, nullptr) : 0;
  if (n > 0) {
    std::vector<uint8_t> der(static_cast<size_t>(n));
    unsigned char *p = der.data();
    i2d_ASN1_OBJECT(type, &p);
    o.setBytes(ZENC_ATTR_ALGORITHM_ID, der.data(), der.size());
  }
  o.pkey = std::move(key);
  return o;
}

std::string algorithmText(const uint8_t *der) {
  if (der == nullptr || der[0] != 0x06 || der[1] >= 0x80) return {};
  return oidText(der, 2u + der[1]);
}

}  // namespace zenc

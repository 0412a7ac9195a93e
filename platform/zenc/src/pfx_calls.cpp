// PFX (PKCS#12) files loaded into objects of a context: the private keys, and the
// certificates with their public keys. The MAC is checked before anything is decrypted;
// the localKeyID of each bag becomes the key identifier of its key.
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>

#include "context_call.h"
#include "key_material.h"
#include "pbe.h"
#include "zenc_protocol/ossl_ptr.h"
#include "zenc/zenc_internal.h"

namespace {

// A bag kept by takeBag has either key or cert set, depending on the list it goes into. keyId is
// empty when the file gives no usable localKeyID.
struct Bag {
  std::vector<uint8_t> keyId;
  zenc::PkeyPtr key;
  zenc::X509Ptr cert;
};

// Both lists gather the bags of all ContentInfos in file order, and the handles given to callers
// follow that order.
struct Contents {
  std::vector<Bag> keys;
  std::vector<Bag> certificates;
};

// Copies the bytes out, because the attribute belongs to the bag and is freed with the bag stack.
// An attribute that is not an OCTET STRING counts as absent.
std::vector<uint8_t> localKeyId(const PKCS12_SAFEBAG *bag) {
  const ASN1_TYPE *id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
  if (id == nullptr || id->type != V_ASN1_OCTET_STRING) return {};
  const unsigned char *p = ASN1_STRING_get0_data(id->value.octet_string);
  return std::vector<uint8_t>(p, p + ASN1_STRING_length(id->value.octet_string));
}

// The password as libcrypto takes it: UTF-8 and its length, or no password at all (null,
// which PKCS#12 keys differently from the empty one).
struct PassForm {
  const char *pass;
  int length;
};

// One bag into the contents; bags of other kinds are passed over.
bool takeBag(const PKCS12_SAFEBAG *bag, PassForm password, Contents *out) {
  OSSL_LIB_CTX *library = zenc::pbeLibrary();
  const char *pass = password.pass;
  const int passLength = password.length;
  Bag taken;
  taken.keyId = localKeyId(bag);
  switch (PKCS12_SAFEBAG_get_nid(bag)) {
    case NID_keyBag:
      taken.key.reset(EVP_PKCS82PKEY_ex(PKCS12_SAFEBAG_get0_p8inf(bag), library, nullptr));
      if (!taken.key) return false;
      out->keys.push_back(std::move(taken));
      return true;
    case NID_pkcs8ShroudedKeyBag: {
      zenc_protocol::Pkcs8Ptr p8(PKCS12_decrypt_skey_ex(bag, pass, passLength, library, nullptr));
      if (p8) taken.key.reset(EVP_PKCS82PKEY_ex(p8.get(), library, nullptr));
      if (!taken.key) return false;
      out->keys.push_back(std::move(taken));
      return true;
    }
    case NID_certBag:
      if (PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate) return true;
      taken.cert.reset(PKCS12_SAFEBAG_get1_cert(bag));
      if (!taken.cert) return false;
      out->certificates.push_back(std::move(taken));
      return true;
    default:
      return true;
  }
}

// The bags of one ContentInfo of the authenticated safe: plain or encrypted under the password.
zenc_protocol::SafeBagStackPtr bagsOf(PKCS7 *info, PassForm password) {
  switch (OBJ_obj2nid(info->type)) {
    case NID_pkcs7_data:
      return zenc_protocol::SafeBagStackPtr(PKCS12_unpack_p7data(info));
    case NID_pkcs7_encrypted: {
      if (info->d.encrypted == nullptr || info->d.encrypted->enc_data == nullptr) return nullptr;
      const PKCS7_ENC_CONTENT *content = info->d.encrypted->enc_data;
      if (content->algorithm == nullptr || content->enc_data == nullptr) return nullptr;
      void *bags = PKCS12_item_decrypt_d2i_ex(content->algorithm, ASN1_ITEM_rptr(PKCS12_SAFEBAGS),
                                              password.pass, password.length, content->enc_data, 1,
                                              zenc::pbeLibrary(), nullptr);
      return zenc_protocol::SafeBagStackPtr(static_cast<STACK_OF(PKCS12_SAFEBAG) *>(bags));
    }
    default:
      return nullptr;  // enveloped contents are not carried
  }
}

// The bags of every ContentInfo under one form of the password.
int32_t contentsOf(PKCS12 *file, PassForm password, Contents *out) {
  zenc_protocol::Pkcs7StackPtr infos(PKCS12_unpack_authsafes(file));
  if (!infos) return QXR_ERR_BAD_ARGUMENT;
  for (int i = 0; i < sk_PKCS7_num(infos.get()); ++i) {
    zenc_protocol::SafeBagStackPtr bags = bagsOf(sk_PKCS7_value(infos.get(), i), password);
    if (!bags) return QXR_ERR_BAD_ARGUMENT;
    for (int b = 0; b < sk_PKCS12_SAFEBAG_num(bags.get()); ++b)
      if (!takeBag(sk_PKCS12_SAFEBAG_value(bags.get(), b), password, out)) return QXR_ERR_BAD_ARGUMENT;
  }
  return 0;
}

// The whole file: exactly pfxLength bytes, its MAC (when it has one) checked first. The
// UTF-8 password ends in its zero byte. A file without a password may have been made
// under the empty one or under none at all: the empty password opens either, whichever
// the MAC (or, without a MAC, the decryption) takes.
int32_t openPfxUtf8(const zenc::SecretBytes &utf8, const uint8_t *pfx, uint32_t pfxLength, Contents *out) {
  if (pfx == nullptr || pfxLength == 0 || pfxLength > 0x7FFFFFFF || utf8.empty()) return QXR_ERR_BAD_ARGUMENT;
  const unsigned char *p = pfx;
  zenc_protocol::Pkcs12Ptr file(d2i_PKCS12(nullptr, &p, static_cast<long>(pfxLength)));
  if (!file || p != pfx + pfxLength) return QXR_ERR_BAD_ARGUMENT;
  const PassForm given{reinterpret_cast<const char *>(utf8.data()), static_cast<int>(utf8.size() - 1)};
  const bool empty = given.length == 0;
  const PassForm none{nullptr, 0};
  if (PKCS12_mac_present(file.get())) {
    if (PKCS12_verify_mac(file.get(), given.pass, given.length) == 1) return contentsOf(file.get(), given, out);
    if (empty && PKCS12_verify_mac(file.get(), nullptr, 0) == 1) return contentsOf(file.get(), none, out);
    return QXR_ERR_1418;  // a wrong password or a changed file
  }
  const int32_t rc = contentsOf(file.get(), given, out);
  if (rc == 0 || !empty) return rc;
  *out = Contents();
  return contentsOf(file.get(), none, out);
}

// Entry for callers that hold the password as a BMPString; ZENC_InternalOpenPfx goes to
// openPfxUtf8 directly with its byte string.
int32_t openPfx(const uint8_t *password, const uint8_t *pfx, uint32_t pfxLength, Contents *out) {
  zenc::SecretBytes utf8;
  if (!zenc::passwordUtf8(password, &utf8)) return QXR_ERR_BAD_ARGUMENT;
  return openPfxUtf8(utf8, pfx, pfxLength, out);
}

// Objects made by one load, dropped again unless the load completes.
struct Made {
  explicit Made(zenc::Store &s) : store(s) {}
  zenc::Store &store;
  std::vector<uint32_t> ids;
  bool kept = false;
  // The load functions declare their Made after the ContextCall, so this runs while the call still
  // lives, on an error return as well as on an exception.
  ~Made() {
    if (!kept)
      for (uint32_t id : ids) store.erase(id);
  }
};

// The object was moved into the store when it was added, so it is looked up again by its handle.
// An empty keyId leaves the object as it was.
void setKeyId(zenc::Store &store, uint32_t context, uint32_t id, const std::vector<uint8_t> &keyId) {
  zenc::Object *o = store.visible(context, id);
  if (o != nullptr && !keyId.empty()) o->setBytes(ZENC_ATTR_KEY_ID, keyId.data(), keyId.size());
}

}  // namespace

extern "C" int32_t QXRX_LoadPFXPrivateKeyWithPassword(uint32_t module, uint32_t context, const uint8_t *password,
                                                      const uint8_t *pfx, uint32_t pfxLength, uint32_t *keys,
                                                      uint32_t *keyCount) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  // A null array is accepted only with a count of 0, which is the form for asking how many keys
  // the file has.
  if (keyCount == nullptr || (keys == nullptr && *keyCount != 0)) return QXR_ERR_BAD_ARGUMENT;
  try {
    Contents contents;
    const int32_t rc = openPfx(password, pfx, pfxLength, &contents);
    if (rc != 0) return rc;
    const uint32_t room = *keyCount;
    *keyCount = static_cast<uint32_t>(contents.keys.size());
    // With two keys in the file and room for one, *keyCount becomes 2 and the call returns 0 with
    // nothing loaded. The caller has to compare the count with its room to notice this.
    if (contents.keys.size() > room) return 0;  // the count only: none is loaded
    Made made(call.store());
    for (Bag &bag : contents.keys) {
      uint32_t id = 0;
      const int32_t added = call.store().add(zenc::keyObject(std::move(bag.key), true, context), &id);
      if (added != 0) return added;
      made.ids.push_back(id);
      setKeyId(call.store(), context, id, bag.keyId);
    }
    // The caller's array is written only once every key is in the store, so a failure part way
    // leaves it untouched. Nothing after this loop can fail, and kept is set last.
    for (size_t i = 0; i < made.ids.size(); ++i) keys[i] = made.ids[i];
    made.kept = true;
    return 0;
  } catch (const std::bad_alloc &) {
    return QXR_ERR_NO_MEMORY;
  }
}

extern "C" int32_t QXRX_LoadPFXCertificateWithPassword(uint32_t module, uint32_t context, const uint8_t *password,
                                                       const uint8_t *pfx, uint32_t pfxLength, uint32_t *certificates,
                                                       uint32_t *certificateCount, uint32_t *publicKeys,
                                                       uint32_t *publicKeyCount) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (certificateCount == nullptr || publicKeyCount == nullptr || (certificates == nullptr && *certificateCount != 0) ||
      (publicKeys == nullptr && *publicKeyCount != 0))
    return QXR_ERR_BAD_ARGUMENT;
  try {
    Contents contents;
    const int32_t rc = openPfx(password, pfx, pfxLength, &contents);
    if (rc != 0) return rc;
    // Each certificate fills one place in both arrays, so the smaller room decides. With three
    // certificates and rooms of 5 and 2, both counts become 3 and nothing is loaded.
    const size_t room = std::min(*certificateCount, *publicKeyCount);
    *certificateCount = *publicKeyCount = static_cast<uint32_t>(contents.certificates.size());
    if (contents.certificates.size() > room) return 0;  // the counts only: none is loaded
    Made made(call.store());
    for (size_t i = 0; i < contents.certificates.size(); ++i) {
      Bag &bag = contents.certificates[i];
      uint32_t certId = 0, keyId = 0;
      const int32_t added = zenc::addCertificate(call.store(), std::move(bag.cert), context, &certId, &keyId);
      if (added != 0) return added;
      made.ids.push_back(certId);
      made.ids.push_back(keyId);
      // keyId is the handle of the public key object, while bag.keyId holds the localKeyID bytes
      // from the file.
      setKeyId(call.store(), context, keyId, bag.keyId);
      if (zenc::Object *key = call.store().visible(context, keyId)) key->setNumber(ZENC_ATTR_USAGE, 0);
      // The arrays are filled as the loop goes, so after an error they can hold handles that Made
      // has erased. They count only when the call returns 0.
      certificates[i] = certId;
      publicKeys[i] = keyId;
    }
    made.kept = true;
    return 0;
  } catch (const std::bad_alloc &) {
    return QXR_ERR_NO_MEMORY;
  }
}

// Opens a file without touching the object store. On success the caller owns the key and the
// certificate stack; on an error after the argument check both are null.
extern "C" int32_t ZENC_InternalOpenPfx(const char *password, size_t passwordLength, const uint8_t *pfx,
                                        uint32_t length, EVP_PKEY **key, STACK_OF(X509) **certificates) {
  if (key == nullptr || certificates == nullptr || (password == nullptr && passwordLength != 0))
    return QXR_ERR_BAD_ARGUMENT;
  *key = nullptr;
  *certificates = nullptr;
  try {
    // The extra byte is the place of the terminator that openPfxUtf8 leaves out again. An empty
    // password therefore has size 1, passes the test for an empty buffer and reaches OpenSSL with
    // length 0.
    zenc::SecretBytes utf8(passwordLength + 1);
    for (size_t i = 0; i < passwordLength; ++i) utf8[i] = static_cast<uint8_t>(password[i]);
    Contents contents;
    const int32_t rc = openPfxUtf8(utf8, pfx, length, &contents);
    if (rc != 0) return rc;
    zenc_protocol::X509StackPtr certs(sk_X509_new_null());
    if (!certs) return QXR_ERR_NO_MEMORY;
    for (Bag &bag : contents.certificates) {
      // Pushing takes no reference of its own. The bag lets go only after the push has succeeded,
      // so the certificate has one owner at each step and is freed once on failure.
      if (sk_X509_push(certs.get(), bag.cert.get()) == 0) return QXR_ERR_NO_MEMORY;
      bag.cert.release();
    }
    // Only the first key is handed out; further ones are freed with contents. A file without keys
    // still succeeds and leaves *key null.
    if (!contents.keys.empty()) *key = contents.keys.front().key.release();
    *certificates = certs.release();
    return 0;
  } catch (const std::bad_alloc &) {
    return QXR_ERR_NO_MEMORY;
  }
}

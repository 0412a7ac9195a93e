// The provider's object store: keys and certificates with their attributes, owned by the
// context that made them, or process-wide (session keys, the default wrapping key).
// One mutex guards the whole store; every function here takes it itself.
#pragma once

#include "zenc/qxrx.h"
#include "zenc_protocol/ossl_ptr.h"
#include "zenc_protocol/secret_bytes.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zenc {

constexpr uint32_t kProcessWide = 0;  // owner of objects that belong to no context

// Object classes (attribute ZENC_ATTR_CLASS).
constexpr uint32_t kClassSecretKey = 1;
constexpr uint32_t kClassPrivateKey = 2;
constexpr uint32_t kClassPublicKey = 3;
constexpr uint32_t kClassCertificate = 4;

struct Attribute {
  bool isNumber = false;
  uint32_t number = 0;
  std::vector<uint8_t> bytes;
};

using zenc_protocol::PkeyPtr;
using zenc_protocol::SecretBytes;
using zenc_protocol::X509Ptr;

struct Object {
  uint32_t owner = kProcessWide;
  std::map<uint32_t, Attribute> attributes;
  SecretBytes secret;  // a symmetric key
  PkeyPtr pkey;        // a private or public key
  X509Ptr cert;        // a certificate

  void setNumber(uint32_t type, uint32_t value);
  void setBytes(uint32_t type, const uint8_t *data, size_t length);
  const Attribute *find(uint32_t type) const;
};

// What a context keeps between the two halves of a multi-part call.
struct Operation {
  enum Kind { kNone, kDigest, kSign, kVerify } kind = kNone;
  const EVP_MD *md = nullptr;
  PkeyPtr key;  // a reference of the key object's key, so a destroyed object does not dangle
};

struct ContextState {
  std::vector<uint32_t> found;  // results of the last search not handed out yet
  Operation operation;
};

class Store {
 public:
  static Store &instance();

  std::mutex mutex;

  // All of the following expect the caller to hold mutex.
  void openContext(uint32_t context);
  void closeContext(uint32_t context);  // drops the objects the context made
  ContextState *context(uint32_t context);
  // 0 or QXR_ERR_NO_MEMORY; the id goes to *id.
  int32_t add(Object object, uint32_t *id);
  // The object when the context may use it (its own, or a process-wide one).
  Object *visible(uint32_t context, uint32_t id);
  void erase(uint32_t id);
  const std::map<uint32_t, Object> &objects() const { return objects_; }

 private:
  Store();
  std::map<uint32_t, Object> objects_;
  std::map<uint32_t, ContextState> contexts_;
  uint32_t next_ = 1;  // never 0 or all ones, never reused
};

}  // namespace zenc

// Reading a key material object's contents into the context: certificate, chain, wrapped
// private key, key file and further roots.

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ca/kmo/kmo_chain.h"
#include "ca/kmo/kmo_names.h"
#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "osa/osa_memory.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"

namespace {

constexpr uint32_t kReadSize = 65536;
constexpr uint32_t kNoCache = 0xFFFFFFFF;
constexpr uint32_t kFlagAddToCache = 0x1000;
constexpr uint32_t kCacheCertificate = 1;
constexpr uint32_t kCacheRoot = 3;
constexpr uint32_t kCacheWrappedKey = 6;
constexpr uint32_t kCacheKeyFile = 7;

// The wrapped key goes with its bytes wiped.
void freeWrappedKey(VRIQ& v) {
  // explicit_bzero is used because a plain memset just before free may be optimized away. The wipe
  // covers mWrappedKeySize bytes, so pointer and size must change together.
  if (v.mWrappedKey != nullptr) explicit_bzero(v.mWrappedKey, v.mWrappedKeySize);
  std::free(v.mWrappedKey);
  v.mWrappedKey = nullptr;
  v.mWrappedKeySize = 0;
}

// Takes both by reference so that the context's own fields are reset, which makes a second call
// harmless.
void freeBuffer(uint8_t*& p, uint32_t& size) {
  std::free(p);
  p = nullptr;
  size = 0;
}

int32_t copyValue(const KVR_Value& r, uint8_t*& into, uint32_t& size) {
  uint8_t* p = OSA_CopyBytes(r.value, r.valueSize);
  if (p == nullptr) return VRIQ_ERR_NO_MEMORY;
  into = p;
  size = r.valueSize;
  return 0;
}

// Leaves the context ready for a new read. mChainCert is only nulled, not freed, and
// mRootCertIndex is not touched, so the caller resets that itself.
void emptyContents(VRIQ& v) {
  freeBuffer(v.mObjectCert, v.mObjectCertSize);
  freeBuffer(v.mChainCerts, v.mChainCertsSize);
  freeWrappedKey(v);
  freeBuffer(v.mKeyFile, v.mKeyFileSize);
  v.FreeAdditionalRoots();
  v.mNumberOfChainCerts = 0;
  v.mChainCert = nullptr;
  v.mChainCertSize = 0;
}

// The caller's output pointers. takeValue fills the certificate, private key and key file pairs,
// skipping null ones; the counts and the root index are known only after the whole read, so
// VRIQGetServerKMOInfo writes them.
struct KMOOutputs {
  uint32_t* certificateLength;
  const uint8_t** certificate;
  uint32_t* chainCount;
  uint32_t* rootIndex;
  uint32_t* privateKeyLength;
  const uint8_t** privateKey;
  uint32_t* additionalRootCount;
  uint32_t* keyFileLength;
  const uint8_t** keyFile;
};

bool named(const KVR_Value& r, const char16_t* attribute) {
  return r.attributeName != nullptr && SEC_uniicmp(r.attributeName, attribute) == 0;
}

// One value of the five attributes into the context.
int32_t takeValue(VRIQ& v, const KVR_Value& r, const KMOOutputs& o, std::vector<vriq::ca::ChainValue>& chain) {
  // A record without a value is passed over as a success, so it does not end the read.
  if (r.value == nullptr) return 0;
  int32_t rc = 0;
  if (named(r, UA_KVRPKI_PUBLIC_KEY_CERTIFICATE)) {
    // When the attribute has several values the last one wins: the earlier copy is freed first,
    // and the output is set again to the new one.
    std::free(v.mObjectCert);
    v.mObjectCert = nullptr;
    rc = copyValue(r, v.mObjectCert, v.mObjectCertSize);
    if (rc == 0 && o.certificate != nullptr) *o.certificate = v.mObjectCert;
    if (rc == 0 && o.certificateLength != nullptr) *o.certificateLength = v.mObjectCertSize;
  } else if (named(r, UA_KVRPKI_PRIVATE_KEY)) {
    // Goes through freeWrappedKey and not a plain free, so that a replaced key is wiped too.
    freeWrappedKey(v);
    rc = copyValue(r, v.mWrappedKey, v.mWrappedKeySize);
    if (rc == 0 && o.privateKey != nullptr) *o.privateKey = v.mWrappedKey;
    if (rc == 0 && o.privateKeyLength != nullptr) *o.privateKeyLength = v.mWrappedKeySize;
  } else if (named(r, UA_KVRPKI_KEY_FILE)) {
    std::free(v.mKeyFile);
    v.mKeyFile = nullptr;
    rc = copyValue(r, v.mKeyFile, v.mKeyFileSize);
    if (rc == 0 && o.keyFile != nullptr) *o.keyFile = v.mKeyFile;
    if (rc == 0 && o.keyFileLength != nullptr) *o.keyFileLength = v.mKeyFileSize;
  } else if (named(r, UA_KVRPKI_ADDITIONAL_ROOTS)) {
    auto* node = new (std::nothrow) additionalRootStruct{};
    if (node == nullptr) return VRIQ_ERR_NO_MEMORY;
    rc = copyValue(r, node->certificate, node->length);
    if (rc != 0) {
      // The node is not linked yet, so deleting it is enough; the list never holds a node without
      // its certificate.
      delete node;
      return rc;
    }
    // New nodes go to the front, so the root read last heads the list.
    node->next = v.mAdditionalRoots;
    v.mAdditionalRoots = node;
    ++v.mNumberOfAdditionalRoots;
  } else if (named(r, UA_KVRPKI_CERTIFICATE_CHAIN)) {
    // Only a pointer into the reader's value is kept here; the bytes are copied later by
    // assembleChain.
    vriq::ca::ChainValue value;
    // A value too short for its header is skipped.
    if (vriq::ca::readChainValue(static_cast<const uint8_t*>(r.value), r.valueSize, value)) chain.push_back(value);
  }
  return rc;
}

// The contents, in the order certificate, chain (the root as a root), key, key file, roots.
int32_t addToCache(VRIQ& v, int32_t cache) {
  // Stops at the first element the cache refuses. Elements added before that are not taken out
  // again.
  int32_t rc = 0;
  if (v.mObjectCert != nullptr)
    rc = VRIQT_CacheAddElement(cache, kCacheCertificate, v.mObjectCert, v.mObjectCertSize, 0, 0, 0, 0);
  for (uint32_t i = 0; i < v.mNumberOfChainCerts && rc == 0; ++i) {
    const uint8_t* der = v.ChainCert(i);
    if (der == nullptr) break;
    // mRootCertIndex counts from 1 and i from 0, so a root index of 3 matches i = 2. Without a
    // root, 0 - 1 wraps to 0xFFFFFFFF, which no i below the count reaches.
    const uint32_t type = i == v.mRootCertIndex - 1 ? kCacheRoot : kCacheCertificate;
    // ChainCertSize takes no index, so it is asked right after ChainCert(i) for the same entry.
    rc = VRIQT_CacheAddElement(cache, type, der, v.ChainCertSize(), 0, 0, 0, 0);
  }
  if (rc == 0 && v.mWrappedKey != nullptr)
    rc = VRIQT_CacheAddElement(cache, kCacheWrappedKey, v.mWrappedKey, v.mWrappedKeySize, 0, 0, 0, 0);
  if (rc == 0 && v.mKeyFile != nullptr)
    rc = VRIQT_CacheAddElement(cache, kCacheKeyFile, v.mKeyFile, v.mKeyFileSize, 0, 0, 0, 0);
  for (uint32_t i = 0; i < v.mNumberOfAdditionalRoots && rc == 0; ++i) {
    uint32_t length = 0;
    const uint8_t* der = nullptr;
    rc = v.AdditionRootsInfo(i, &length, &der);
    if (rc == 0) rc = VRIQT_CacheAddElement(cache, kCacheRoot, der, length, 0, 0, 0, 0);
  }
  return rc;
}

int32_t readContents(VRIQ& v, const char16_t* kmoDN, const KMOOutputs& o) {
  const auto c = vriq::dirContext(v.mContext);
  const char16_t* attributes[] = {UA_KVRPKI_PUBLIC_KEY_CERTIFICATE, UA_KVRPKI_CERTIFICATE_CHAIN,
                                  UA_KVRPKI_PRIVATE_KEY, UA_KVRPKI_KEY_FILE, UA_KVRPKI_ADDITIONAL_ROOTS,
                                  nullptr};
  vriq::pki::ValueReader reader(c, attributes, KVR_INFO_VALUES, kReadSize);
  if (!reader.allocated()) return VRIQ_ERR_NO_MEMORY;
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, kmoDN);
  // Only the first batch is used; the reader reads the rest away.
  if (rc == 0) rc = reader.next();
  std::vector<vriq::ca::ChainValue> chain;
  for (uint32_t i = 0; i < reader.count() && rc == 0; ++i) rc = takeValue(v, reader.values()[i], o, chain);
  if (rc != 0) return rc;
  std::vector<uint8_t> block;
  uint32_t count = 0;
  vriq::ca::assembleChain(chain, block, &count, &v.mRootCertIndex);
  if (!block.empty()) {
    v.mChainCerts = static_cast<uint8_t*>(std::malloc(block.size()));
    if (v.mChainCerts == nullptr) return VRIQ_ERR_NO_MEMORY;
    std::memcpy(v.mChainCerts, block.data(), block.size());
    v.mChainCertsSize = static_cast<uint32_t>(block.size());
    v.mNumberOfChainCerts = count;
  }
  return 0;
}

}  // namespace

int32_t VRIQ::VRIQGetServerKMOInfo(uint32_t cacheHandle, const char16_t* serverDN, const char16_t* certificateName,
                                   uint32_t flags, uint32_t* certificateLength, const uint8_t** certificate,
                                   uint32_t* chainCount, uint32_t* rootIndex, uint32_t* privateKeyLength,
                                   const uint8_t** privateKey, uint32_t* additionalRootCount,
                                   uint32_t* keyFileLength, const uint8_t** keyFile) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || certificateName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  kmoNameStruct* list = nullptr;
  const char16_t* kmoDN = nullptr;
  int32_t rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    int32_t r = vriq::ca::findKMO(*this, serverDN, certificateName, &list, &kmoDN);
    if (r == 0) {
      emptyContents(*this);
      // The root index and the cache marking come from this read only.
      mRootCertIndex = 0;
      const KMOOutputs o{certificateLength, certificate,         chainCount,    rootIndex, privateKeyLength,
                         privateKey,        additionalRootCount, keyFileLength, keyFile};
      r = readContents(*this, kmoDN, o);
    }
    return r;
  });
  if (rc == 0) {
    if (chainCount != nullptr) *chainCount = mNumberOfChainCerts;
    if (additionalRootCount != nullptr) *additionalRootCount = mNumberOfAdditionalRoots;
    if (rootIndex != nullptr) *rootIndex = mRootCertIndex - 1;
    if (cacheHandle != kNoCache && (flags & kFlagAddToCache) != 0)
      rc = addToCache(*this, static_cast<int32_t>(cacheHandle));
  }
  freeKMONameList(&list);
  return rc;
}

int32_t VRIQ::VRIQGetWrappedServerKey(const char16_t* serverDN, const char16_t* certificateName, uint32_t* length,
                                      const uint8_t** key) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || certificateName == nullptr || length == nullptr || key == nullptr)
    return VRIQ_ERR_BAD_PARAMETER;
  freeWrappedKey(*this);
  kmoNameStruct* list = nullptr;
  const char16_t* kmoDN = nullptr;
  int32_t rc = vriq::ca::findKMO(*this, serverDN, certificateName, &list, &kmoDN);
  if (rc == 0) {
    const auto c = vriq::dirContext(mContext);
    const char16_t* attributes[] = {UA_KVRPKI_PRIVATE_KEY, nullptr};
    vriq::pki::ValueReader reader(c, attributes, KVR_INFO_VALUES, kReadSize);
    rc = reader.allocated() ? vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, kmoDN) : VRIQ_ERR_NO_MEMORY;
    if (rc == 0) rc = reader.next();
    if (rc == 0 && (reader.count() == 0 || reader.values()[0].value == nullptr)) rc = KVR_ERR_ATTRIBUTE_NOT_FOUND;
    if (rc == 0) rc = copyValue(reader.values()[0], mWrappedKey, mWrappedKeySize);
    if (rc == 0) {
      *key = mWrappedKey;
      *length = mWrappedKeySize;
    }
  }
  freeKMONameList(&list);
  return rc;
}

// Store Certificates from one certificate or a PKCS#7 bag and what the context holds.
//
// What the context keeps afterwards, sent or not: mRootCertIndex (1, then as the request
// says); a bag of several certificates puts its leaf in mCert and the others (with the
// context's one chain certificate after them when the bag has no self-signed root) in the
// chain, and leaves the bag list empty; a bag of one self-signed certificate becomes the
// chain alone and stays in the bag list; a bag of one other certificate goes to mCert; flag
// 0x02 frees mCert. A PKCS#7 bag that the context cannot take (its chain is not one
// certificate) is VRIQ_ERR_CERT_MISSING, never sent as a certificate. The leading
// certificate is empty unless flag 0x01 asks for one or a bag gave a leaf: a store of the
// chain (0x04) or of the self-signed certificate (0x10) leaves the object's certificate
// alone, whatever mCert holds from earlier operations.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ca/storage/store_request.h"
#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "core/wire/wire.h"
#include "osa/no_memory.h"
#include "toolkit/certlist/cert_node.h"
#include "vriq/vriq_codes.h"

namespace storage = vriq::ca::storage;

namespace {

constexpr uint32_t kLeading = 0x01;
constexpr uint32_t kFurther = 0x02;
constexpr uint32_t kWholeChain = 0x04;
constexpr uint32_t kSelfSigned = 0x10;
constexpr uint32_t kObjectCertificateToo = 0x80000;  // key flags
constexpr uint32_t kChainKeyFlag = 0x100000;

bool flagsAllowed(uint32_t flags) {
  if ((flags & (kLeading | kFurther | kWholeChain | kSelfSigned)) == 0) return false;
  if ((flags & kWholeChain) && (flags & (kFurther | kSelfSigned))) return false;
  if ((flags & kFurther) && (flags & (kSelfSigned | kLeading))) return false;
  return true;
}

bool holdsChain(const VRIQ& v) { return v.mChainCerts != nullptr && v.mNumberOfChainCerts != 0 && v.mChainCertsSize != 0; }

// What the data turned out to be.
struct Given {
  bool data = false;      // data given
  bool bag = false;       // and it was a bag the context took
  bool bagLeaf = false;   // the bag's leaf is in mCert
  uint32_t flags = 0;     // the caller's, as the bag changed them

  // 0x02 without the whole chain: no leading certificate, mCert given up.
  bool furtherOnly() const { return (flags & kFurther) && !(flags & kWholeChain); }
};

uint8_t* copyOf(const uint8_t* bytes, size_t length) {
  auto* p = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length));
  if (p != nullptr && length != 0) std::memcpy(p, bytes, length);
  return p;
}

int32_t replaceChain(VRIQ& v, const storage::EntryBuffer& block, uint32_t count) {
  uint8_t* copy = copyOf(block.bytes().data(), block.bytes().size());
  if (copy == nullptr) return KVR_ERR_NO_MEMORY;
  std::free(v.mChainCerts);
  v.mChainCerts = copy;
  v.mChainCertsSize = uint32_t(block.bytes().size());
  v.mNumberOfChainCerts = count;
  v.mChainCert = nullptr;  // pointed into the old block
  v.mChainCertSize = 0;
  return 0;
}

int32_t replaceCert(VRIQ& v, const certNodeStruct* node) {
  uint8_t* copy = copyOf(node->der, node->length);
  if (copy == nullptr) return KVR_ERR_NO_MEMORY;
  std::free(v.mCert);
  v.mCert = copy;
  v.mCertSize = node->length;
  return 0;
}

// The certificates above the leaf, and the context's one chain certificate (the CA's root)
// when the bag ends without a self-signed root.
int32_t chainOfBag(VRIQ& v, storage::EntryBuffer& block, uint32_t& count) {
  int32_t rc = 0;
  count = 0;
  for (const certNodeStruct* n = v.mPKCS7Certs->next; n != nullptr && rc == 0; n = n->next, ++count)
    rc = block.entry(n->der, n->length);
  if (rc != 0 || v.mPKCS7Root != nullptr) return rc;
  if (v.mNumberOfChainCerts != 1 || v.mChainCerts == nullptr) return VRIQ_ERR_CERT_MISSING;
  uint8_t* c = v.mChainCerts;
  uint32_t length = 0;
  uint8_t* der = nullptr;
  rc = WGetData(&c, v.mChainCerts + v.mChainCertsSize, &length, &der);
  if (rc == 0) rc = block.entry(der, length);
  if (rc == 0) ++count;
  return rc;
}

int32_t takeBag(VRIQ& v, Given& g) {
  const certNodeStruct* leaf = v.mPKCS7Certs;
  if (leaf == nullptr) return VRIQ_ERR_CERT_MISSING;
  storage::EntryBuffer block;
  int32_t rc = 0;
  if (v.mNumberOfPKCS7Certs == 1 && v.mPKCS7Root != nullptr) {
    // A lone self-signed certificate is the whole chain.
    rc = block.entry(leaf->der, leaf->length);
    if (rc == 0) rc = replaceChain(v, block, 1);
    g.flags = (g.flags & ~kLeading) | kWholeChain;
    return rc;
  }
  uint32_t count = 0;
  if (v.mNumberOfPKCS7Certs > 1) rc = chainOfBag(v, block, count);
  if (rc == 0) rc = replaceCert(v, leaf);
  if (rc == 0 && v.mNumberOfPKCS7Certs > 1) {
    rc = replaceChain(v, block, count);
    g.flags |= kWholeChain;
  }
  if (rc == 0) {
    g.bagLeaf = true;
    v.FreePKCS7Certs();
  }
  return rc;
}

// Step of the data: a bag the context takes, or one DER certificate.
int32_t readData(VRIQ& v, const uint8_t* data, uint32_t length, Given& g) {
  if (!g.data) return 0;
  const int32_t rc = v.HandlePKCS7SignedData(data, length, 0);
  if (rc == VRIQ_ERR_CERT_MISSING) return rc;  // a bag, but the context holds no one-certificate chain
  if (rc != 0) return 0;                       // not a bag: the data is the certificate
  g.bag = true;
  return takeBag(v, g);
}

struct Set {
  uint32_t count = 1;
  const uint8_t* leading = nullptr;
  uint32_t leadingLength = 0;
};

// Count, root index and what goes first, from the flags as the data left them.
int32_t plan(VRIQ& v, const Given& g, uint32_t keyFlags, const uint8_t* data, uint32_t length, Set& s) {
  if (g.flags & kWholeChain) {
    if (!holdsChain(v)) return VRIQ_ERR_NOT_READY;
    s.count += v.mNumberOfChainCerts;
    if (!g.data || g.bag) v.mRootCertIndex = v.mNumberOfChainCerts;
    if (keyFlags & kObjectCertificateToo) {
      v.mRootCertIndex = v.mNumberOfChainCerts + 1;
      if (v.mObjectCert != nullptr) s.count += 1;
    }
  } else if (g.flags & kFurther) {
    if (!g.data && !holdsChain(v)) return VRIQ_ERR_NOT_READY;
    s.count += 1;
  } else if (g.flags & kSelfSigned) {
    if (v.mSelfSignedCert == nullptr) return VRIQ_ERR_NOT_READY;
    s.count += 1;
  }
  if ((g.flags & kLeading) && g.data && !g.bag) {
    s.leading = data;
    s.leadingLength = length;
  } else if (((g.flags & kLeading) || g.bagLeaf) && !g.furtherOnly()) {
    s.leading = v.mCert;
    s.leadingLength = v.mCertSize;
  }
  return 0;
}

int32_t putFurther(VRIQ& v, const Given& g, uint32_t keyFlags, const uint8_t* data, uint32_t length,
                   storage::StoreRequest& r, const uint8_t* single, uint32_t singleLength) {
  int32_t rc = 0;
  if (g.flags & kWholeChain) {
    if ((keyFlags & kObjectCertificateToo) && v.mObjectCert != nullptr)
      rc = r.entry(v.mObjectCert, v.mObjectCertSize);
    if (rc == 0) rc = r.raw(v.mChainCerts, v.mChainCertsSize);
  } else if (g.flags & kSelfSigned) {
    rc = r.entry(v.mSelfSignedCert, v.mSelfSignedCertSize);
  } else if (g.flags & kFurther) {
    if (single != nullptr) rc = r.entry(single, singleLength);  // the one certificate of a bag
    else if (!g.data) rc = r.raw(v.mChainCerts, v.mChainCertsSize);
    else rc = r.entry(data, length);
  }
  return rc;
}

int32_t send(VRIQ& v, const char16_t* objectDN, const Given& g, uint32_t flags, uint32_t keyFlags,
             const uint8_t* data, uint32_t length, const char16_t* extraName) {
  Set s;
  int32_t rc = plan(v, g, keyFlags, data, length, s);
  // Flag 0x02 takes mCert away; a bag's one certificate is the further one then.
  std::unique_ptr<uint8_t, decltype(&std::free)> single(nullptr, &std::free);
  uint32_t singleLength = 0;
  if (rc == 0 && g.furtherOnly()) {
    if (g.bagLeaf) {
      single.reset(v.mCert);
      singleLength = v.mCertSize;
    } else {
      std::free(v.mCert);
    }
    v.mCert = nullptr;
    v.mCertSize = 0;
  }
  storage::StoreRequest r;
  if (rc == 0) rc = r.head(extraName != nullptr, flags, objectDN);
  if (rc == 0) rc = r.u32(s.count);
  if (rc == 0) rc = r.u32(v.mRootCertIndex);
  if (rc == 0) rc = r.entry(s.leading, s.leadingLength);
  if (rc == 0) rc = putFurther(v, g, keyFlags, data, length, r, single.get(), singleLength);
  if (rc == 0 && extraName != nullptr) rc = r.extraName(extraName);
  if (rc == 0) rc = r.send(v.mServerConn);
  return rc;
}

}  // namespace

int32_t VRIQ::StoreCertificates(const char16_t* serverDN, const char16_t* objectDN, uint32_t flags, uint32_t keyFlags,
                                const uint8_t* data, uint32_t length, const char16_t* extraName) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  Given g;
  g.data = data != nullptr && length != 0;
  g.flags = flags;
  if (serverDN == nullptr || objectDN == nullptr || !flagsAllowed(flags) ||
      ((flags & kLeading) && !g.data && mCert == nullptr) ||
      ((flags & kWholeChain) && (keyFlags & (kObjectCertificateToo | kChainKeyFlag)) == 0))
    return VRIQ_ERR_BAD_PARAMETER;
  mRootCertIndex = 1;
  const int32_t rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
    // The data may be the context's certificate or chain, which this store replaces.
    const vriq::HeldBytes held(data, length);
    const uint8_t* bytes = held.get();
    int32_t r = readData(*this, bytes, length, g);
    if (r == 0) r = OpenServerConn(serverDN);
    if (r == 0) r = send(*this, objectDN, g, flags, keyFlags, bytes, length, extraName);
    return r;
  });
  CloseServerConn();
  return rc;
}

int32_t VRIQ::StoreServerCertificates(const char16_t* serverDN, const char16_t* certificateName, uint32_t flags,
                                      uint32_t keyFlags, const uint8_t* data, uint32_t length) {
  return StoreServerCertificates(serverDN, certificateName, flags, keyFlags, data, length, nullptr);
}

int32_t VRIQ::StoreServerCertificates(const char16_t* serverDN, const char16_t* certificateName, uint32_t flags,
                                      uint32_t keyFlags, const uint8_t* data, uint32_t length,
                                      const char16_t* extraName) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || certificateName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  std::u16string objectName;
  bool found = false;
  int32_t rc = storage::objectNameFor(*this, serverDN, certificateName, objectName, &found);
  if (rc == 0)
    rc = StoreCertificates(serverDN, objectName.c_str(), flags, keyFlags, data, length, found ? extraName : nullptr);
  return rc;
}

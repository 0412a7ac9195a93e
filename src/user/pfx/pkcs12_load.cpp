// DecodePFX and what it uses: the key's certificates found by signature, the chain walked
// by names, the DER handed out.
#include <cstring>
#include <new>

#include "core/wire/wire.h"
#include "crypto/qxr_stubs.h"
#include "crypto/stubs/qxr_calls.h"
#include "osa/no_memory.h"
#include "toolkit/digest/digest_sign.h"
#include "toolkit/unicode/sec_uni.h"
#include "toolkit/x509/signature_algorithms.h"
#include "user/pfx/pkcs12.h"
#include "vriq/vriq_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "This is some random data to sign" and three zero bytes.
constexpr uint8_t kTestMessage[35] = {'T', 'h', 'i', 's', ' ', 'i', 's', ' ', 's', 'o', 'm', 'e', ' ', 'r', 'a', 'n', 'd',
                                      'o', 'm', ' ', 'd', 'a', 't', 'a', ' ', 't', 'o', ' ', 's', 'i', 'g', 'n', 0, 0, 0};

// Byte attribute, size first; an empty value reads as size 0.
int32_t readBytes(uint32_t context, uint32_t object, uint32_t type, Bytes* out) {
  // The first call has no buffer and only asks for the length. Both success and the too-small
  // answer are accepted, since either may come back with the size filled in.
  ZENC_ATTRIBUTE row = {type, nullptr, 0, 0};
  int32_t rc = QXR_GetAttributeValue(context, object, &row, 1);
  if (rc != 0 && rc != QXR_ERR_BUFFER_TOO_SMALL) return rc;
  out->resize(row.length);
  if (row.length == 0) return 0;
  row.value = out->data();
  rc = QXR_GetAttributeValue(context, object, &row, 1);
  // The second call may report a shorter value. On failure out can hold bytes that were never
  // filled, so callers must look at the code first.
  if (rc == 0) out->resize(row.length);
  return rc;
}

int32_t setNumber(uint32_t context, uint32_t object, uint32_t type, uint32_t value) {
  // A number travels in the length field, with ZENC_NUMBER_VALUE in place of a data pointer;
  // verifiesForCheck reads it back from the same field.
  const ZENC_ATTRIBUTE row = {type, ZENC_NUMBER_VALUE, value, 0};
  return QXR_SetAttributeValue(context, object, &row, 1);
}

// A certificate's issuer or subject text; a certificate without one is not handled.
int32_t readName(uint32_t context, uint32_t object, uint32_t type, std::u16string* name) {
  Bytes bytes;
  const int32_t rc = readBytes(context, object, type, &bytes);
  if (rc != 0) return rc;
  // Less than one whole unit counts as no name at all.
  if (bytes.size() < sizeof(char16_t)) return VRIQ_ERR_UNSUPPORTED;
  // An odd last byte is dropped: 7 bytes give 3 units. The copy goes through memcpy because the
  // byte buffer need not be aligned for char16_t. Zero units at the end are then removed, so a
  // name stored with its terminator compares equal to one without.
  name->assign(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(name->data(), bytes.data(), name->size() * sizeof(char16_t));
  while (!name->empty() && name->back() == u'\0') name->pop_back();
  return 0;
}

bool sameName(const std::u16string& a, const std::u16string& b) {
  // The cheap size check comes first, so names of different length never reach the text
  // comparison.
  return a.size() == b.size() && SEC_uniicmp(a.c_str(), b.c_str()) == 0;
}

ZENC_ALGORITHM sha1WithRsa() {
  // The same signature kind that FindMatchingCertificate signs with; changing one without the
  // other would make every check fail.
  const SignatureAlgorithm* row = FindSignatureAlgorithm(kSignatureSha1WithRsa);
  return ZENC_ALGORITHM{row->der, nullptr, 0};
}

int32_t verifies(uint32_t context, uint32_t publicKey, const Bytes& signature) {
  const ZENC_ALGORITHM algorithm = sha1WithRsa();
  int32_t rc = QXR_VerifyInit(context, &algorithm, publicKey);
  if (rc == 0) rc = QXR_Verify(context, kTestMessage, sizeof kTestMessage, signature.data(),
                               static_cast<uint32_t>(signature.size()));
  return rc;
}

// Verifies with the usage bit that allows it set for the check, then puts the flags back.
int32_t verifiesForCheck(uint32_t context, uint32_t publicKey, const Bytes& signature) {
  ZENC_ATTRIBUTE usage = {ZENC_ATTR_USAGE, ZENC_NUMBER_VALUE, 0, 0};
  int32_t rc = QXR_GetAttributeValue(context, publicKey, &usage, 1);
  if (rc != 0) return rc;
  // The whole usage value is kept, so the restore puts back exactly what was there and not just
  // the one bit.
  const uint32_t saved = usage.length;
  rc = setNumber(context, publicKey, ZENC_ATTR_USAGE, saved | ZENC_USAGE_VERIFY);
  if (rc != 0) return rc;
  rc = verifies(context, publicKey, signature);
  // Runs whether or not the signature verified, so a mismatch does not leave the key with changed
  // usage. The check's own error is reported first; a failed restore shows only when the check
  // succeeded.
  const int32_t restored = setNumber(context, publicKey, ZENC_ATTR_USAGE, saved);
  return rc != 0 ? rc : restored;
}

// Entries already set to kNoObject are skipped and destroyed ones are set to it, so a taken object
// is left alone and a second call does nothing.
void destroyAll(uint32_t context, uint32_t* objects, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (objects[i] != PKCS12::kNoObject) QXR_DestroyObject(context, objects[i]);
    objects[i] = PKCS12::kNoObject;
  }
}

// The certificates of a load and their public keys, destroyed unless taken.
struct Loaded {
  // The arrays start out empty, and count stays 0 until the load has succeeded and its counts have
  // been checked.
  explicit Loaded(uint32_t c) : context(c) {
    for (uint32_t i = 0; i < PKCS12::kMaxCertificates; ++i) certificates[i] = publicKeys[i] = PKCS12::kNoObject;
  }
  // A copy would destroy the same objects a second time.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  uint32_t context;
  uint32_t certificates[PKCS12::kMaxCertificates];
  uint32_t publicKeys[PKCS12::kMaxCertificates];
  uint32_t count = 0;
  ~Loaded() {
    destroyAll(context, certificates, count);
    destroyAll(context, publicKeys, count);
  }
};

}  // namespace

int32_t PKCS12::FindMatchingCertificate(uint32_t privateKey, const uint32_t* publicKeys, uint32_t count,
                                        uint32_t* matches, uint32_t* indexes) {
  // matches goes in as the room in indexes and comes out as the number found. It is set to 0
  // before any work, so an error never leaves a stale count with the caller.
  const uint32_t wanted = *matches;
  for (uint32_t i = 0; i < wanted; ++i) indexes[i] = kNoObject;
  *matches = 0;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&]() -> int32_t {
    Bytes signature;
    uint32_t size = 0;
    // A test message is signed with the private key, and a public key belongs to it when it
    // verifies that signature. This call only asks for the signature's size.
    int32_t rc = signObject(mContext, kSignatureSha1WithRsa, privateKey, kTestMessage, sizeof kTestMessage, nullptr,
                            &size);
    if (rc != 0) return rc;
    signature.resize(size);
    rc = signObject(mContext, kSignatureSha1WithRsa, privateKey, kTestMessage, sizeof kTestMessage, signature.data(),
                    &size);
    if (rc != 0) return rc;
    signature.resize(size);
    Bytes keyId;
    // An unreadable identifier is treated like a missing one, and the search falls back to trying
    // the public keys one by one.
    if (readBytes(mContext, privateKey, ZENC_ATTR_KEY_ID, &keyId) != 0) keyId.clear();
    uint32_t found = 0;
    // Stops at wanted hits, which keeps found inside indexes.
    for (uint32_t i = 0; i < count && found < wanted; ++i) {
      if (!keyId.empty()) {
        Bytes other;
        // Keys with another identifier, or with none that can be read, are passed over without a
        // signature check.
        if (readBytes(mContext, publicKeys[i], ZENC_ATTR_KEY_ID, &other) != 0 || other != keyId) continue;
        // The key's identifier on another key is a mismatch, not a miss.
        if (verifiesForCheck(mContext, publicKeys[i], signature) != 0) return VRIQ_ERR_KEY_MISMATCH;
        indexes[found++] = i;
      } else if (verifies(mContext, publicKeys[i], signature) == 0) {
        indexes[found++] = i;
      }
    }
    *matches = found;
    // Only a search without an identifier reports a missing certificate. If the key has an
    // identifier that no public key carries, the answer is 0 with no matches.
    return keyId.empty() && found == 0 ? VRIQ_ERR_CERT_MISSING : 0;
  });
}

int32_t PKCS12::DecodePFX(uint32_t context, const uint8_t* data, uint32_t length) {
  mContext = context;
  return DecodePFX(data, length);
}

int32_t PKCS12::DecodePFX(const uint8_t* data, uint32_t length) {
  if (mStatus != 0) return mStatus;
  if (data == nullptr || length == 0) return VRIQ_ERR_BAD_PARAMETER;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] { return decodePFX(data, length); });
}

int32_t PKCS12::releaseLoaded(bool stopAtError) {
  int32_t rc = 0;
  // With stopAtError the failing handle stays in its field, so a later call can try it again.
  // Without it the field is cleared whatever the result.
  for (uint32_t* object : {&mPrivateKey, &mCertificate, &mSelfSigned}) {
    if (*object == kNoObject) continue;
    rc = QXR_DestroyObject(mContext, *object);
    if (rc != 0 && stopAtError) return rc;
    *object = kNoObject;
  }
  destroyAll(mContext, mChainHandles.data(), static_cast<uint32_t>(mChainHandles.size()));
  mChainHandles.clear();
  mChainLengths.clear();
  // These point into mChainBlob, so the two must be emptied together.
  mChainPointers.clear();
  mChainBlob.clear();
  mChainBlobLength = 0;
  mCertDER.clear();
  mSelfSignedDER.clear();
  return 0;
}

int32_t PKCS12::decodePFX(const uint8_t* data, uint32_t length) {
  // What an earlier load left is released first; if that fails, the new data is not read.
  int32_t rc = releaseLoaded(true);
  if (rc != 0) return rc;
  uint32_t keyCount = 1;
  uint32_t key = kNoObject;
  rc = QXR_LoadPFXPrivateKeyWithPassword(mContext, mPassword.data(), data, length, &key, &keyCount);
  if (rc != 0) return rc;
  if (keyCount != 1) {  // one key per load; none is loaded when more are there
    if (key != kNoObject) QXR_DestroyObject(mContext, key);
    return VRIQ_ERR_UNSUPPORTED;
  }
  // Recorded at once, so that on a later error the key still belongs to the object and goes with
  // the next load or the destructor.
  mPrivateKey = key;
  rc = setNumber(mContext, mPrivateKey, ZENC_ATTR_TOKEN, 1);
  if (rc != 0) return rc;

  // From here on each return destroys what is still in the arrays, including the return for a key
  // without a certificate.
  Loaded loaded(mContext);
  uint32_t certificateCount = kMaxCertificates, publicKeyCount = kMaxCertificates;
  rc = QXR_LoadPFXCertificateWithPassword(mContext, mPassword.data(), data, length, loaded.certificates,
                                          &certificateCount, loaded.publicKeys, &publicKeyCount);
  if (rc != 0) return rc;
  if (certificateCount > kMaxCertificates || publicKeyCount != certificateCount) return VRIQ_ERR_UNSUPPORTED;
  loaded.count = certificateCount;
  for (uint32_t i = 0; i < loaded.count && rc == 0; ++i) rc = setNumber(mContext, loaded.publicKeys[i], ZENC_ATTR_TOKEN, 1);
  if (rc != 0) return rc;

  // Room for two, as a key can have one self-signed certificate and one issued by another name.
  uint32_t matches = 2, indexes[2];
  rc = FindMatchingCertificate(mPrivateKey, loaded.publicKeys, loaded.count, &matches, indexes);
  if (rc == VRIQ_ERR_CERT_MISSING) return 0;  // a key without its certificate
  if (rc != 0) return rc;
  if (matches > loaded.count) return VRIQ_ERR_FAILURE;

  std::u16string keyCertIssuer;
  for (uint32_t m = 0; m < matches; ++m) {
    // A public key and its certificate share a position, so an index found among the keys also
    // selects the certificate.
    const uint32_t object = loaded.certificates[indexes[m]];
    std::u16string issuer, subject;
    rc = readName(mContext, object, ZENC_ATTR_ISSUER_NAME, &issuer);
    if (rc == 0) rc = readName(mContext, object, ZENC_ATTR_SUBJECT_NAME, &subject);
    if (rc != 0) return rc;
    uint32_t& field = sameName(issuer, subject) ? mSelfSigned : mCertificate;
    if (field != kNoObject) continue;  // a second of the same kind stays in the array
    field = object;
    // Clearing the slot passes ownership to the field; otherwise Loaded would destroy the object
    // as well.
    loaded.certificates[indexes[m]] = kNoObject;
    if (&field == &mCertificate) keyCertIssuer = issuer;
  }

  // Upwards from the key's certificate, by names; each step takes one certificate out, so
  // the walk ends within the certificates loaded.
  if (mCertificate != kNoObject) {
    // Each hit restarts the scan, as the next issuer may stand earlier in the array. With the
    // key's certificate issued by B and the slots holding A (issued by A) and B (issued by A), the
    // first pass takes B, the second A, and the third finds nothing and ends. The chain is then B,
    // A.
    for (bool more = true; more;) {
      more = false;
      for (uint32_t i = 0; i < loaded.count; ++i) {
        if (loaded.certificates[i] == kNoObject) continue;
        std::u16string subject, issuer;
        rc = readName(mContext, loaded.certificates[i], ZENC_ATTR_SUBJECT_NAME, &subject);
        if (rc != 0) return rc;
        if (!sameName(subject, keyCertIssuer)) continue;
        rc = readName(mContext, loaded.certificates[i], ZENC_ATTR_ISSUER_NAME, &issuer);
        if (rc != 0) return rc;
        // Stored before the slot is cleared: if push_back runs out of memory, Loaded still owns
        // the handle.
        mChainHandles.push_back(loaded.certificates[i]);
        loaded.certificates[i] = kNoObject;
        keyCertIssuer = issuer;
        more = true;
        break;
      }
    }
  }

  if (mSelfSigned != kNoObject) rc = GetssCert();
  if (rc == 0 && mCertificate != kNoObject) rc = GetCert();
  if (rc == 0 && !mChainHandles.empty()) rc = GetChain();
  return rc;
}

int32_t PKCS12::readDER(uint32_t object, Bytes* out) {
  if (object == kNoObject) return VRIQ_ERR_BAD_PARAMETER;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&]() -> int32_t {
    Bytes der;
    const int32_t rc = readBytes(mContext, object, ZENC_ATTR_ENCODING, &der);
    if (rc != 0) return rc;
    if (der.empty()) return VRIQ_ERR_FAILURE;
    // The caller's buffer changes only on success, so a failed read keeps the earlier DER.
    out->swap(der);
    return 0;
  });
}

int32_t PKCS12::GetCert() { return readDER(mCertificate, &mCertDER); }

int32_t PKCS12::GetssCert() { return readDER(mSelfSigned, &mSelfSignedDER); }

int32_t PKCS12::GetChain() {
  if (mChainHandles.empty()) return VRIQ_ERR_FAILURE;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&]() -> int32_t {
    std::vector<Bytes> ders(mChainHandles.size());
    size_t size = 0;
    for (size_t i = 0; i < mChainHandles.size(); ++i) {
      const int32_t rc = readDER(mChainHandles[i], &ders[i]);
      if (rc != 0) return rc;
      // Of the 8 extra bytes, 4 hold the length word and 4 leave room for alignment.
      size += ders[i].size() + 8;
    }
    // Bounding the total also bounds each certificate, so the 32-bit casts below lose nothing.
    if (size > 0xFFFFFFFFu) return VRIQ_ERR_SIZE_RANGE;
    Bytes blob(size, 0);
    std::vector<uint32_t> lengths;
    std::vector<size_t> offsets;
    uint8_t* cursor = blob.data();
    const uint8_t* end = blob.data() + blob.size();
    for (const Bytes& der : ders) {
      int32_t rc = WPutAlign32(&cursor, end, blob.data());
      const uint32_t length = static_cast<uint32_t>(der.size());
      if (rc == 0 && static_cast<size_t>(end - cursor) < sizeof length + der.size()) rc = VRIQ_ERR_BUFFER_TOO_SMALL;
      if (rc != 0) return rc;
      std::memcpy(cursor, &length, sizeof length);  // host order, as the chain block's readers expect
      cursor += sizeof length;
      offsets.push_back(static_cast<size_t>(cursor - blob.data()));
      std::memcpy(cursor, der.data(), der.size());
      cursor += der.size();
      lengths.push_back(length);
    }
    mChainBlob.swap(blob);
    // cursor still points into this buffer, because swapping vectors exchanges their storage
    // without moving it. The used length can be less than the blob's size, since the room was
    // counted generously.
    mChainBlobLength = static_cast<uint32_t>(cursor - mChainBlob.data());
    mChainLengths.swap(lengths);
    mChainPointers.clear();
    // These pointers hold only until the blob is replaced or cleared, so a caller must not keep
    // them across another load.
    for (size_t offset : offsets) mChainPointers.push_back(mChainBlob.data() + offset);
    return 0;
  });
}

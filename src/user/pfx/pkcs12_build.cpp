// Construction, the algorithm table, AddKey and MakePFX.
#include <cstring>
#include <mutex>
#include <new>

#include "crypto/stubs/qxr_calls.h"
#include "osa/no_memory.h"
#include "toolkit/digest/digest_sign.h"
#include "toolkit/x509/cx509.h"
#include "user/pfx/pfx_encoding.h"
#include "user/pfx/pkcs12.h"
#include "vriq/vriq_codes.h"

using vriq::pfx::Bytes;

// The table keeps pointers to these arrays and not copies, so they need static storage. The same
// pointers are handed on to the crypto calls.
const uint8_t VRIQT_PKCS12::OID_SHA1[] = {0x06, 0x0B, 0x60, 0x86, 0x48, 0x01, 0xA1, 0xF4, 0x23, 0x01, 0x02, 0x08, 0x52};
const uint8_t VRIQT_PKCS12::OID_pbeRC2[] = {0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x06};
const uint8_t VRIQT_PKCS12::OID_pbe3xDES[] = {0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01, 0x03};
const uint8_t VRIQT_PKCS12::OID_keyID[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x15};
const uint8_t VRIQT_PKCS12::OID_nickname[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x14};
const uint8_t VRIQT_PKCS12::OID_x509Cert[] = {0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x16, 0x01};

// A successful fillTable fills slots 0 and 1, and slot 2 only when strongTripleDes answers true.
// Reach the entries through the four index variables below rather than by a fixed slot.
const uint8_t* VRIQT_PKCS12::algID[4] = {};
// These four are positions in algID, not algorithm codes. With strong triple DES present SHROUD
// becomes 2 and algID[SHROUD] is OID_pbe3xDES; otherwise it stays 1, and private key and
// certificates share OID_pbeRC2.
uint32_t VRIQT_PKCS12::DIGEST = 0;
uint32_t VRIQT_PKCS12::SIGN = 1;
uint32_t VRIQT_PKCS12::ENCRYPT = 1;
uint32_t VRIQT_PKCS12::SHROUD = 1;
// A plain bool is enough because fillTable reads and writes it only while it holds tableLock.
bool VRIQT_PKCS12::initialized = false;

namespace {

std::mutex tableLock;

int32_t knownAlgorithm(uint32_t context, const uint8_t* oid) {
  const ZENC_ALGORITHM algorithm = {oid, nullptr, 0};
  return QXR_GetAlgorithmInfo(context, &algorithm);
}

// A failed query counts as no and not as an error, so the table is still filled and keys are
// shrouded under slot 1.
bool strongTripleDes(uint32_t context) {
  if (knownAlgorithm(context, VRIQT_PKCS12::OID_pbe3xDES) != 0) return false;
  uint32_t strength = 0, value2 = 0, value3 = 0, length = 0;
  uint8_t flag = 0;
  return QXR_GetPolicyInfo(ZENC_POLICY_ITEM_PBE_3DES, ZENC_POLICY_STRENGTH_SELECTOR, &strength, &value2, &value3,
                           &flag, &length) == 0 &&
         strength >= VRIQT_PKCS12::DES_3X_SIZE;
}

// Fills the table once; a failure leaves it unmarked so the next construction tries again.
int32_t fillTable(uint32_t context) {
  // Held for the whole fill, so a second constructor waits and then finds the table either
  // complete or unmarked. An object passes through this lock before it uses the table, which is
  // why later reads take none.
  std::lock_guard<std::mutex> hold(tableLock);
  if (VRIQT_PKCS12::initialized) return 0;
  // Both required algorithms are asked for before anything is written, so a refusal leaves the
  // table as it was.
  int32_t rc = knownAlgorithm(context, VRIQT_PKCS12::OID_SHA1);
  if (rc == 0) rc = knownAlgorithm(context, VRIQT_PKCS12::OID_pbeRC2);
  if (rc != 0) return rc;
  VRIQT_PKCS12::algID[0] = VRIQT_PKCS12::OID_SHA1;
  VRIQT_PKCS12::DIGEST = 0;
  VRIQT_PKCS12::algID[1] = VRIQT_PKCS12::OID_pbeRC2;
  VRIQT_PKCS12::SIGN = 1;
  VRIQT_PKCS12::ENCRYPT = VRIQT_PKCS12::SIGN;
  VRIQT_PKCS12::SHROUD = VRIQT_PKCS12::ENCRYPT;
  if (strongTripleDes(context)) {
    VRIQT_PKCS12::algID[2] = VRIQT_PKCS12::OID_pbe3xDES;
    VRIQT_PKCS12::SHROUD = 2;
  }
  VRIQT_PKCS12::initialized = true;
  return 0;
}

uint32_t length32(const uint8_t* der) { return der == nullptr ? 0 : QASN1_computeLengthBER(der); }

// The subject key identifier as the extension walk reports it (the inner OCTET STRING
// whole), else the digest of the whole certificate.
int32_t keyIdentifier(uint32_t context, const uint8_t* der, Bytes* id) {
  // An absent certificate is no error: the id stays empty, which lets addKeyFull call this for
  // both of its optional certificates.
  if (der == nullptr) return 0;
  const uint32_t length = length32(der);
  CX509 cert;
  int32_t rc = cert.Decode(der, length);
  if (rc != 0) return rc;
  uint32_t valueLength = 0;
  const uint8_t* value = nullptr;
  for (uint32_t type = cert.GetFirstExtension(nullptr, nullptr, &valueLength, &value); type != CX509::X509EXT_NONE;
       type = cert.GetNextExtension(nullptr, nullptr, &valueLength, &value)) {
    if (type == CX509::X509EXT_SUBJECT_KEY_ID && value != nullptr && valueLength != 0) {
      // The first usable identifier wins. The bytes are copied, so the id does not depend on cert,
      // which ends with this function.
      id->assign(value, value + valueLength);
      return 0;
    }
  }
  // Reached only when the walk found no usable identifier. The buffer starts at SHA_SIZE and is
  // cut to the length the digest call reports.
  id->resize(VRIQT_PKCS12::SHA_SIZE);
  uint32_t digestLength = VRIQT_PKCS12::SHA_SIZE;
  rc = sha1_hash_message(context, VRIQT_PKCS12::algID[VRIQT_PKCS12::DIGEST], length, der, &digestLength, id->data());
  if (rc == 0) id->resize(digestLength);
  return rc;
}

// The plaintext under the password, asked for its size first.
int32_t encryptSafe(uint32_t context, const ZENC_ALGORITHM& algorithm, const uint8_t* password, const Bytes& plain,
                    Bytes* ciphertext) {
  uint32_t size = 0;
  int32_t rc = QXR_pbeEncrypt(context, &algorithm, password, plain.data(), static_cast<uint32_t>(plain.size()),
                              nullptr, &size);
  if (rc != 0) return rc;
  ciphertext->resize(size);
  rc = QXR_pbeEncrypt(context, &algorithm, password, plain.data(), static_cast<uint32_t>(plain.size()),
                      ciphertext->data(), &size);
  // The second call may report fewer bytes than the first asked room for; cutting here keeps an
  // unused tail out of the content info.
  if (rc == 0) ciphertext->resize(size);
  return rc;
}

// The chain's certificates as bags named by their subjects, each bounded by what is left.
int32_t appendChain(const uint8_t* chain, uint32_t chainLength, uint32_t chainCount, std::vector<Bytes>* bags) {
  uint32_t offset = 0;
  for (uint32_t i = 0; i < chainCount; ++i) {
    // With chainLength 1500 and certificates of 800 and 700 bytes, the second pass starts at chain
    // + 800 with 700 bytes left. Bytes after the last counted certificate are not looked at.
    const uint32_t length = QASN1_lengthBER(chain + offset, chainLength - offset);
    // A zero length would also leave offset where it is, and the next pass would read the same
    // place again.
    if (length == 0) return VRIQ_ERR_DECODE;
    CX509 cert;
    const int32_t rc = cert.Decode(chain + offset, length);
    if (rc != 0) return rc;
    // Chain bags carry an empty identifier, so only the key's own certificate shares an id with
    // the key bag.
    bags->push_back(vriq::pfx::makeCertSafe(chain + offset, length, Bytes(), vriq::pfx::bmpString(cert.GetSubjectName())));
    offset += length;
  }
  return 0;
}

}  // namespace

// A constructor cannot return a code, so a failure stays in mStatus, and AddKey, MakePFX and
// DecodePFX answer it before doing any work. A null password is treated like an empty one.
PKCS12::PKCS12(uint32_t context, const char16_t* password) : mContext(context) {
  mStatus = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    size_t n = 0;
    while (password != nullptr && password[n] != 0) ++n;
    // Two bytes per unit plus room for one closing unit: a password of 3 units gets 8 bytes.
    mPassword = vriq::crypto::SecretBuffer((n + 1) * 2);
    for (size_t i = 0; i < n; ++i) {
      // High byte first whatever the host's order, so u'A' (0x0041) becomes 00 41.
      mPassword.data()[2 * i] = static_cast<uint8_t>(password[i] >> 8);
      mPassword.data()[2 * i + 1] = static_cast<uint8_t>(password[i] & 0xFF);
    }
    return 0;
  });
  if (mStatus == 0) mStatus = fillTable(context);
}

// A destructor cannot report, so the release goes on past objects that fail to be destroyed.
PKCS12::~PKCS12() { releaseLoaded(false); }

int32_t PKCS12::AddKey(const char16_t* nickname, uint32_t privateKey, const uint8_t* selfSignedCert,
                       const uint8_t* cert, const uint8_t* chain, uint32_t chainLength, uint32_t chainCount) {
  // The other overloads end here, so the status check and the turning of a failed allocation into
  // a code stand in one place.
  if (mStatus != 0) return mStatus;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&]() -> int32_t {
    return addKeyFull(nickname, privateKey, selfSignedCert, cert, chain, chainLength, chainCount);
  });
}

int32_t PKCS12::AddKey(const char16_t* nickname, uint32_t privateKey, const uint8_t* cert) {
  return AddKey(nickname, privateKey, nullptr, cert, nullptr, 0, 0);
}

int32_t PKCS12::AddKey(uint32_t context, const char16_t* nickname, uint32_t privateKey, const uint8_t* cert) {
  // The new context stays with the object for later calls too, even when this call fails. The
  // other overloads that take a context do the same.
  mContext = context;
  return AddKey(nickname, privateKey, nullptr, cert, nullptr, 0, 0);
}

int32_t PKCS12::AddKey(const char16_t* nickname, uint32_t privateKey, const uint8_t* cert, const uint8_t* chain,
                       uint32_t chainLength, uint32_t chainCount) {
  return AddKey(nickname, privateKey, nullptr, cert, chain, chainLength, chainCount);
}

int32_t PKCS12::AddKey(uint32_t context, const char16_t* nickname, uint32_t privateKey, const uint8_t* cert,
                       const uint8_t* chain, uint32_t chainLength, uint32_t chainCount) {
  mContext = context;
  return AddKey(nickname, privateKey, nullptr, cert, chain, chainLength, chainCount);
}

int32_t PKCS12::AddKey(uint32_t context, const char16_t* nickname, uint32_t privateKey,
                       const uint8_t* selfSignedCert, const uint8_t* cert, const uint8_t* chain,
                       uint32_t chainLength, uint32_t chainCount) {
  mContext = context;
  return AddKey(nickname, privateKey, selfSignedCert, cert, chain, chainLength, chainCount);
}

int32_t PKCS12::addKeyFull(const char16_t* nickname, uint32_t privateKey, const uint8_t* selfSignedCert,
                           const uint8_t* cert, const uint8_t* chain, uint32_t chainLength, uint32_t chainCount) {
  const Bytes name = vriq::pfx::bmpString(nickname);
  // Counted in bytes and not in characters, and checked before any crypto call is made.
  if (name.size() < 3) return VRIQ_ERR_NAME_PART_MISSING;
  // The reverse is accepted: a chain pointer with a count of 0 adds no bags.
  if (chainCount != 0 && chain == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Bytes certId, selfSignedId;
  int32_t rc = keyIdentifier(mContext, cert, &certId);
  if (rc == 0) rc = keyIdentifier(mContext, selfSignedCert, &selfSignedId);
  uint8_t salt[VRIQT_PKCS12::ENC_SALT_SIZE];
  // One salt is drawn per AddKey call and serves both certificate encryption and key shrouding.
  if (rc == 0) rc = QXR_GetRandom(mContext, salt, sizeof salt);
  if (rc != 0) return rc;
  vriq::pfx::PbeParameterBlock parameters{};
  const ZENC_ALGORITHM encrypt = vriq::pfx::pbeAlgorithm(VRIQT_PKCS12::algID[VRIQT_PKCS12::ENCRYPT], &parameters,
                                                         salt, sizeof salt, VRIQT_PKCS12::ENC_ITERCOUNT);
  // Borrows the parameter pointer of encrypt instead of building its own, so only the OID can
  // differ between the two. The local parameters block and salt must stay in place until the last
  // use of either.
  const ZENC_ALGORITHM shroud = {VRIQT_PKCS12::algID[VRIQT_PKCS12::SHROUD], encrypt.parameters,
                                 encrypt.parametersLength};

  Bytes selfSignedInfo;
  if (selfSignedCert != nullptr) {
    const Bytes bag = vriq::pfx::makeCertSafe(selfSignedCert, length32(selfSignedCert), selfSignedId, name);
    Bytes ciphertext;
    rc = encryptSafe(mContext, encrypt, mPassword.data(), vriq::pfx::makeSequence({&bag}), &ciphertext);
    if (rc != 0) return rc;
    selfSignedInfo = vriq::pfx::makeContentInfo(&encrypt, ciphertext);
  }
  std::vector<Bytes> bags;
  // The key's certificate goes in before the chain, under the caller's nickname and the identifier
  // the key bag also gets.
  if (cert != nullptr) bags.push_back(vriq::pfx::makeCertSafe(cert, length32(cert), certId, name));
  if (chain != nullptr) rc = appendChain(chain, chainLength, chainCount, &bags);
  if (rc != 0) return rc;
  Bytes certInfo;
  if (!bags.empty()) {
    Bytes ciphertext;
    rc = encryptSafe(mContext, encrypt, mPassword.data(), vriq::pfx::makeSequence(bags), &ciphertext);
    if (rc != 0) return rc;
    certInfo = vriq::pfx::makeContentInfo(&encrypt, ciphertext);
  }

  uint32_t size = 0;
  // Called twice like encryptSafe: with a null output for the size, then with a buffer of that
  // size.
  rc = QXR_pbeShroudPrivateKey(mContext, &shroud, mPassword.data(), privateKey, nullptr, &size);
  if (rc != 0) return rc;
  Bytes shrouded(size);
  rc = QXR_pbeShroudPrivateKey(mContext, &shroud, mPassword.data(), privateKey, shrouded.data(), &size);
  if (rc != 0) return rc;
  shrouded.resize(size);
  // The key takes the certificate's identifier, or the self-signed one's when there is no
  // certificate; FindMatchingCertificate later pairs them by it. No algorithm is given to the
  // content info because the key inside is already shrouded.
  const Bytes keyInfo =
      vriq::pfx::makeContentInfo(nullptr, vriq::pfx::makeKeySafe(shroud, shrouded, cert != nullptr ? certId : selfSignedId, name));

  // Appended only when every part is made.
  mContentInfos.reserve(mContentInfos.size() + 3);
  // With the room reserved, copying keyInfo is the last step that can run out of memory, and it
  // fails before the list has changed. The two moves after it allocate nothing, so a key is never
  // left without its certificates.
  mContentInfos.push_back(keyInfo);
  if (!selfSignedInfo.empty()) mContentInfos.push_back(std::move(selfSignedInfo));
  if (!certInfo.empty()) mContentInfos.push_back(std::move(certInfo));
  return 0;
}

int32_t PKCS12::MakePFX(uint32_t context) {
  mContext = context;
  return MakePFX();
}

int32_t PKCS12::MakePFX() {
  if (mStatus != 0) return mStatus;
  // Only a successful AddKey adds to the list, so this also answers a caller whose AddKey calls
  // have all failed.
  if (mContentInfos.empty()) return VRIQ_ERR_NO_DATA;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] { return makePFX(); });
}

int32_t PKCS12::makePFX() {
  const Bytes authenticatedSafe = vriq::pfx::makeSequence(mContentInfos);
  // Drawn anew for each call, while the content infos are kept, so MakePFX can be called again
  // after another AddKey.
  Bytes salt(VRIQT_PKCS12::SHA_SIZE);
  int32_t rc = QXR_GetRandom(mContext, salt.data(), static_cast<uint32_t>(salt.size()));
  if (rc != 0) return rc;
  vriq::pfx::PbeParameterBlock parameters{};
  const ZENC_ALGORITHM sign = vriq::pfx::pbeAlgorithm(VRIQT_PKCS12::algID[VRIQT_PKCS12::SIGN], &parameters,
                                                      salt.data(), static_cast<uint32_t>(salt.size()),
                                                      VRIQT_PKCS12::MAC_ITERCOUNT);
  const uint32_t dataLength = static_cast<uint32_t>(authenticatedSafe.size());
  uint32_t size = 0;
  rc = QXR_pbeSign(mContext, &sign, mPassword.data(), authenticatedSafe.data(), dataLength, nullptr, &size);
  if (rc != 0) return rc;
  Bytes mac(size);
  // The signature covers exactly the bytes that makePfx wraps below. The salt is passed on with
  // it, since a reader needs it to compute the same value.
  rc = QXR_pbeSign(mContext, &sign, mPassword.data(), authenticatedSafe.data(), dataLength, mac.data(), &size);
  if (rc != 0) return rc;
  mac.resize(size);
  Bytes pfx = vriq::pfx::makePfx(vriq::pfx::makeContentInfo(nullptr, authenticatedSafe), mac, salt);
  // Swapped in only at the end, so a failed call leaves an earlier PFX in place.
  mPFX.swap(pfx);
  return 0;
}

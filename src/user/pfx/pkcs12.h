#ifndef VRIQ_USER_PFX_PKCS12_H
#define VRIQ_USER_PFX_PKCS12_H

// PFX (PKCS#12 version 3) builder and loader over the crypto services. AddKey encodes a
// private key held by the provider (shrouded under the password), its certificate, a
// self-signed certificate and a chain (encrypted under the password); MakePFX wraps what
// was added with a password MAC. DecodePFX loads a PFX back into provider objects: the
// private key, the certificate that belongs to it, a self-signed certificate and the
// chain from the key's certificate upwards, and hands out their DER.
//
// The object owns every buffer and provider object it holds. The password is kept as its
// BMPString value (units high byte first, with the zero unit) and wiped when the object
// goes. Pointers handed out stay valid until the next MakePFX / DecodePFX or the end of
// the object. A construction failure is kept in status() and returned by every operation.

#include <cstdint>
#include <vector>

#include "crypto/secret_buffer.h"

// The process-wide algorithm table of the builder, filled by the first construction that
// finds the provider's algorithms.
struct VRIQT_PKCS12 {
  static constexpr uint32_t PFX_VERSION = 3;
  static constexpr uint32_t ENC_SALT_SIZE = 8;
  static constexpr uint32_t ENC_ITERCOUNT = 2000;
  static constexpr uint32_t SHA_SIZE = 20;
  static constexpr uint32_t MAC_ITERCOUNT = 1;
  static constexpr uint32_t DES_3X_SIZE = 168;

  static const uint8_t OID_SHA1[];      // the crypto services' own SHA-1
  static const uint8_t OID_pbeRC2[];    // pbeWithSHAAnd40BitRC2-CBC
  static const uint8_t OID_pbe3xDES[];  // pbeWithSHAAnd3-KeyTripleDES-CBC
  static const uint8_t OID_keyID[];     // localKeyID
  static const uint8_t OID_nickname[];  // friendlyName
  static const uint8_t OID_x509Cert[];  // x509Certificate

  static const uint8_t* algID[4];
  static uint32_t DIGEST, SIGN, ENCRYPT, SHROUD;
  static bool initialized;
};

class PKCS12 {
 public:
  PKCS12(uint32_t context, const char16_t* password);
  ~PKCS12();
  PKCS12(const PKCS12&) = delete;
  PKCS12& operator=(const PKCS12&) = delete;

  // Full form. Certificates are single DER elements, their lengths taken from their own
  // headers; the chain is chainCount certificates one after another within chainLength
  // bytes. Either certificate and the chain may be null.
  int32_t AddKey(const char16_t* nickname, uint32_t privateKey, const uint8_t* selfSignedCert,
                 const uint8_t* cert, const uint8_t* chain, uint32_t chainLength, uint32_t chainCount);
  int32_t AddKey(const char16_t* nickname, uint32_t privateKey, const uint8_t* cert);
  int32_t AddKey(uint32_t context, const char16_t* nickname, uint32_t privateKey, const uint8_t* cert);
  int32_t AddKey(const char16_t* nickname, uint32_t privateKey, const uint8_t* cert, const uint8_t* chain,
                 uint32_t chainLength, uint32_t chainCount);
  int32_t AddKey(uint32_t context, const char16_t* nickname, uint32_t privateKey, const uint8_t* cert,
                 const uint8_t* chain, uint32_t chainLength, uint32_t chainCount);
  int32_t AddKey(uint32_t context, const char16_t* nickname, uint32_t privateKey, const uint8_t* selfSignedCert,
                 const uint8_t* cert, const uint8_t* chain, uint32_t chainLength, uint32_t chainCount);

  // -1251 before any AddKey.
  int32_t MakePFX();
  int32_t MakePFX(uint32_t context);

  int32_t DecodePFX(const uint8_t* data, uint32_t length);
  int32_t DecodePFX(uint32_t context, const uint8_t* data, uint32_t length);

  int32_t GetCert();
  int32_t GetssCert();
  int32_t GetChain();
  // Indexes of the public keys (of the loaded certificates) that belong to the private key,
  // at most *matches of them; *matches gets the number found.
  int32_t FindMatchingCertificate(uint32_t privateKey, const uint32_t* publicKeys, uint32_t count,
                                  uint32_t* matches, uint32_t* indexes);

  static constexpr uint32_t kNoObject = 0xFFFFFFFFu;
  static constexpr uint32_t kMaxCertificates = 50;

  int32_t status() const { return mStatus; }
  const uint8_t* pfx() const { return mPFX.data(); }
  uint32_t pfxLength() const { return static_cast<uint32_t>(mPFX.size()); }
  uint32_t contentInfoCount() const { return static_cast<uint32_t>(mContentInfos.size()); }
  uint32_t privateKey() const { return mPrivateKey; }
  uint32_t certificate() const { return mCertificate; }
  uint32_t selfSignedCertificate() const { return mSelfSigned; }
  const uint8_t* certificateDER() const { return mCertDER.data(); }
  uint32_t certificateLength() const { return static_cast<uint32_t>(mCertDER.size()); }
  const uint8_t* selfSignedDER() const { return mSelfSignedDER.data(); }
  uint32_t selfSignedLength() const { return static_cast<uint32_t>(mSelfSignedDER.size()); }
  uint32_t chainCount() const { return static_cast<uint32_t>(mChainHandles.size()); }
  const uint32_t* chainHandles() const { return mChainHandles.data(); }
  const uint32_t* chainLengths() const { return mChainLengths.data(); }
  uint8_t* const* chainPointers() const { return mChainPointers.data(); }
  // Per certificate: zero padding to 4 from the blob's start, u32 length (host order), DER.
  const uint8_t* chainBlob() const { return mChainBlob.data(); }
  uint32_t chainBlobLength() const { return mChainBlobLength; }

 private:
  int32_t addKeyFull(const char16_t* nickname, uint32_t privateKey, const uint8_t* selfSignedCert,
                     const uint8_t* cert, const uint8_t* chain, uint32_t chainLength, uint32_t chainCount);
  int32_t makePFX();
  int32_t decodePFX(const uint8_t* data, uint32_t length);
  // Destroys what the last load left; with stopAtError the first refusal is returned.
  int32_t releaseLoaded(bool stopAtError);
  int32_t readDER(uint32_t object, std::vector<uint8_t>* out);

  int32_t mStatus = 0;
  uint32_t mContext = 0;
  vriq::crypto::SecretBuffer mPassword;
  std::vector<std::vector<uint8_t>> mContentInfos;
  std::vector<uint8_t> mPFX;
  uint32_t mPrivateKey = kNoObject;
  uint32_t mCertificate = kNoObject;
  uint32_t mSelfSigned = kNoObject;
  std::vector<uint32_t> mChainHandles;
  std::vector<uint32_t> mChainLengths;
  std::vector<uint8_t*> mChainPointers;
  uint32_t mChainBlobLength = 0;
  std::vector<uint8_t> mChainBlob;
  std::vector<uint8_t> mCertDER;
  std::vector<uint8_t> mSelfSignedDER;
};

#endif

// Digests, signatures and their verification (RSA PKCS#1 v1.5), and certificates loaded
// without verification.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>

#include "algorithms.h"
#include "context_call.h"
#include "key_material.h"

namespace {

// One-shot output into the caller's room: the length needed goes back either way.
int32_t deliver(const uint8_t *data, size_t length, uint8_t *output, uint32_t *outputLength) {
  // The room is read before the length is overwritten, because both travel in *outputLength. With
  // a 32-byte result and room for 20, the caller gets 32 back with QXR_ERR_BUFFER_TOO_SMALL and no
  // byte is copied.
  const uint32_t room = *outputLength;
  *outputLength = static_cast<uint32_t>(length);
  // A null output counts as too small, so asking for the size here answers the error code together
  // with the length, where QXRX_Sign answers 0.
  if (output == nullptr || length > room) return QXR_ERR_BUFFER_TOO_SMALL;
  std::memcpy(output, data, length);
  return 0;
}

// Common part of QXRX_SignInit and QXRX_VerifyInit. It checks the algorithm, the key and the key's
// class first and writes the operation only when nothing can fail any more, so a refused init
// leaves an earlier operation as it was.
int32_t beginSignature(zenc::ContextCall &call, uint32_t context, const ZENC_ALGORITHM *algorithm, uint32_t key,
                       zenc::Operation::Kind kind) {
  if (algorithm == nullptr) return QXR_ERR_BAD_ARGUMENT;
  std::string oid = zenc::algorithmText(algorithm->algorithmId);
  const EVP_MD *md = zenc::digestOf(oid);
  // The identifier must name both a known digest and an RSA signature; a plain digest algorithm is
  // refused here, although QXRX_DigestInit may accept it.
  if (md == nullptr || !zenc::isRsaSignature(oid)) return QXR_ERR_BAD_ARGUMENT;
  const zenc::Object *o = call.store().visible(context, key);
  // An object without an asymmetric key, such as a secret key, has no pkey, so that test must come
  // before the key type is asked for.
  if (o == nullptr || !o->pkey || EVP_PKEY_get_base_id(o->pkey.get()) != EVP_PKEY_RSA) return QXR_ERR_BAD_ARGUMENT;
  const zenc::Attribute *cls = o->find(ZENC_ATTR_CLASS);
  const uint32_t wanted = kind == zenc::Operation::kSign ? zenc::kClassPrivateKey : zenc::kClassPublicKey;
  // A private key can verify too; a public key cannot sign.
  if (cls == nullptr || !(cls->number == wanted || (kind == zenc::Operation::kVerify &&
                                                      cls->number == zenc::kClassPrivateKey)))
    return QXR_ERR_BAD_ARGUMENT;
  // The operation needs a reference of its own, since op.key releases the key when it is reset.
  // Without this one the store's object and the operation would both release the same reference.
  // Taking it before the reset also covers an operation that already holds this very key.
  if (EVP_PKEY_up_ref(o->pkey.get()) != 1) return QXR_ERR_NO_MEMORY;
  zenc::Operation &op = call.state().operation;
  op.kind = kind;
  op.md = md;
  op.key.reset(o->pkey.get());
  return 0;
}

}  // namespace

// Selects the digest for the QXRX_Digest calls that follow. The state holds a single operation, so
// this replaces a signature or verification that was set up before; a refused algorithm leaves it
// in place.
extern "C" int32_t QXRX_DigestInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  if (algorithm == nullptr) return QXR_ERR_BAD_ARGUMENT;
  const EVP_MD *md = zenc::digestOf(zenc::algorithmText(algorithm->algorithmId));
  if (md == nullptr) return QXR_ERR_BAD_ARGUMENT;
  zenc::Operation &op = call.state().operation;
  op.kind = zenc::Operation::kDigest;
  op.md = md;
  // A digest uses no key, so the reference left by an earlier sign or verify init is given up.
  op.key.reset();
  return 0;
}

// Hashes the whole message in one call. The operation stays set afterwards, so a caller whose
// buffer was too small can repeat the call without a new init; the data is then hashed again.
extern "C" int32_t QXRX_Digest(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength,
                               uint8_t *digest, uint32_t *digestLength) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  zenc::Operation &op = call.state().operation;
  // Null data is accepted only with length 0, which stands for the empty message. A null digest is
  // not refused here: deliver answers it with the length.
  if (op.kind != zenc::Operation::kDigest || digestLength == nullptr || (data == nullptr && dataLength != 0))
    return QXR_ERR_BAD_ARGUMENT;
  // The hash goes to a local buffer large enough for any digest OpenSSL supports, so the caller's
  // buffer is untouched when it turns out too small.
  uint8_t out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  static const uint8_t kEmpty = 0;
  // An empty message may come with a null pointer; kEmpty gives OpenSSL a valid address, from
  // which no byte is read as the length is 0.
  if (EVP_Digest(data ? data : &kEmpty, dataLength, out, &n, op.md, nullptr) != 1) return QXR_ERR_BAD_ARGUMENT;
  return deliver(out, n, digest, digestLength);
}

extern "C" int32_t QXRX_SignInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                 uint32_t privateKey) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  return beginSignature(call, context, algorithm, privateKey, zenc::Operation::kSign);
}

// Hashes and signs the message in one step with the digest and key that QXRX_SignInit stored. The
// usual sequence is a call with a null signature for the size, then a second one with a buffer of
// that size.
extern "C" int32_t QXRX_Sign(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength,
                             uint8_t *signature, uint32_t *signatureLength) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  zenc::Operation &op = call.state().operation;
  if (op.kind != zenc::Operation::kSign || signatureLength == nullptr || (data == nullptr && dataLength != 0))
    return QXR_ERR_BAD_ARGUMENT;
  // For RSA this is the length of the modulus, for example 256 bytes for a 2048-bit key, so the
  // size is known without signing anything.
  const size_t size = static_cast<size_t>(EVP_PKEY_get_size(op.key.get()));
  // A size query keeps the operation for the signature that follows.
  if (signature == nullptr || *signatureLength < size) {
    *signatureLength = static_cast<uint32_t>(size);
    // Both cases report the size, but only the null pointer is a query and succeeds; a buffer that
    // is too short is an error.
    return signature == nullptr ? 0 : QXR_ERR_BUFFER_TOO_SMALL;
  }
  zenc_protocol::MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx) return QXR_ERR_NO_MEMORY;
  // On entry n tells OpenSSL how much room there is, and on return it holds the bytes written.
  size_t n = *signatureLength;
  static const uint8_t kEmpty = 0;
  // No padding is set on the key context, so OpenSSL's default for RSA keys applies, which is
  // PKCS#1 v1.5. QXRX_Verify relies on the same default.
  bool ok = EVP_DigestSignInit(ctx.get(), nullptr, op.md, nullptr, op.key.get()) == 1 &&
            EVP_DigestSign(ctx.get(), signature, &n, data ? data : &kEmpty, dataLength) == 1;
  if (!ok) return QXR_ERR_BAD_ARGUMENT;
  *signatureLength = static_cast<uint32_t>(n);
  return 0;
}

extern "C" int32_t QXRX_VerifyInit(uint32_t module, uint32_t context, const ZENC_ALGORITHM *algorithm,
                                   uint32_t publicKey) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  return beginSignature(call, context, algorithm, publicKey, zenc::Operation::kVerify);
}

extern "C" int32_t QXRX_Verify(uint32_t module, uint32_t context, const uint8_t *data, uint32_t dataLength,
                               const uint8_t *signature, uint32_t signatureLength) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  zenc::Operation &op = call.state().operation;
  if (op.kind != zenc::Operation::kVerify || signature == nullptr || (data == nullptr && dataLength != 0))
    return QXR_ERR_BAD_ARGUMENT;
  zenc_protocol::MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx) return QXR_ERR_NO_MEMORY;
  static const uint8_t kEmpty = 0;
  // EVP_DigestVerify answers 1 for a match, 0 for a mismatch and possibly a negative value for
  // other errors, so only a comparison with 1 is right. A failed setup therefore gives the same
  // code as a wrong signature.
  bool ok = EVP_DigestVerifyInit(ctx.get(), nullptr, op.md, nullptr, op.key.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), signature, signatureLength, data ? data : &kEmpty, dataLength) == 1;
  return ok ? 0 : VRIQ_ERR_VERIFY_FAILED;
}

// Parses one DER certificate and adds it to the store under this context, with handles for the
// certificate and its public key. Neither its signature nor its validity period is checked here.
extern "C" int32_t QXRX_LoadUnverifiedCertificate(uint32_t module, uint32_t context, const uint8_t *certificate,
                                                  uint32_t certificateLength, uint32_t flags, uint32_t reserved,
                                                  uint32_t *certificateObject, uint32_t *publicKey) {
  zenc::ContextCall call(module, context);
  if (call.rc() != 0) return call.rc();
  // The upper limit keeps the cast to long below from turning negative where long has 32 bits.
  if (certificate == nullptr || certificateLength == 0 || certificateLength > 0x7FFFFFFF ||
      certificateObject == nullptr || publicKey == nullptr)
    return QXR_ERR_BAD_ARGUMENT;
  // d2i_X509 advances the pointer it is given, so it works on a copy and certificate still marks
  // the start.
  const unsigned char *p = certificate;
  zenc::X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(certificateLength)));
  // The parser stops at the end of the certificate. If 900 bytes are parsed out of 904, p stops 4
  // bytes short of the end and the input is refused, so trailing data does not go unnoticed.
  if (!cert || p != certificate + certificateLength) return QXR_ERR_BAD_ARGUMENT;
  return zenc::addCertificate(call.store(), std::move(cert), context, certificateObject, publicKey);
}

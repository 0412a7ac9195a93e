// Chain verification and issuer/subject matching over libcrypto. The chain's last node is
// the trust anchor; the nodes between it and the first are the intermediates.
#include "hooks.h"

#include "vriq/vriq_codes.h"
#include "zenc_protocol/ossl_ptr.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <vector>

namespace {

using zenc_protocol::X509Ptr;
using zenc_protocol::X509StackPtr;
using zenc_protocol::X509StoreCtxPtr;
using zenc_protocol::X509StorePtr;

// A longer list than this is refused: it is either a loop of nodes or nothing a directory
// tree issues.
constexpr size_t kMaxChain = 32;

// The whole of the bytes must be one certificate.
X509Ptr decodeWhole(const uint8_t *der, uint32_t length) {
  if (der == nullptr || length == 0) return nullptr;
  const unsigned char *p = der;
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(length)));
  // d2i_X509 moves p past what it consumed. A 900-byte certificate in a 905-byte buffer leaves p
  // five bytes short of the end and is refused.
  if (cert && p != der + length) cert.reset();
  return cert;
}

void put(uint32_t *out, uint32_t value) {
  if (out != nullptr) *out = value;
}

}  // namespace

extern "C" int32_t VRIQT_VerifyCertChain(VRIQ_CertChain *chain, uint32_t, uint32_t *w1, uint32_t *w2,
                                         uint32_t *w3, uint32_t *w4, uint32_t *w5, uint32_t *reason,
                                         uint32_t, const VRIQT_ENHANCED_VERIFY_OPTIONS *options, uint32_t,
                                         uint32_t, uint32_t) {
  // Cleared before any check, so every early return leaves zeros in the outputs it doesn't set.
  for (uint32_t *w : {w1, w2, w3, w4, w5, reason}) put(w, 0);
  if (chain == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (options != nullptr) vriqt::trace("VRIQT_VerifyCertChain: revocation options are not acted on.");

  std::vector<X509Ptr> certs;
  for (VRIQ_CertChain *node = chain; node != nullptr; node = node->next) {
    // Tested before decoding: 32 nodes pass, a 33rd is refused, and a circular list ends here too.
    if (certs.size() == kMaxChain) {
      vriqt::trace("VRIQT_VerifyCertChain: more than %zu certificates.", kMaxChain);
      return VRIQ_ERR_BAD_PARAMETER;
    }
    X509Ptr cert = decodeWhole(node->der, node->length);
    if (!cert) {
      vriqt::trace("VRIQT_VerifyCertChain: certificate %zu is not DER.", certs.size());
      // The zero-based position of the bad node. w2 stays 0, since the count is written only after
      // the whole list decodes.
      put(w1, static_cast<uint32_t>(certs.size()));
      put(reason, X509_V_ERR_UNSPECIFIED);
      return VRIQ_ERR_DECODE;
    }
    certs.push_back(std::move(cert));
  }
  put(w2, static_cast<uint32_t>(certs.size()));

  X509StorePtr store(X509_STORE_new());
  X509StackPtr untrusted(sk_X509_new_null());
  X509StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!store || !untrusted || !ctx) return VRIQ_ERR_NO_MEMORY;
  // A non-null chain gives at least one certificate, so back() is valid. No partial-chain flag is
  // set, so OpenSSL accepts this anchor only if it is self-signed.
  if (X509_STORE_add_cert(store.get(), certs.back().get()) != 1) return VRIQ_ERR_NO_MEMORY;
  // With four certificates this takes indexes 1 and 2; with one or two it takes none.
  for (size_t i = 1; i + 1 < certs.size(); ++i) {
    if (sk_X509_push(untrusted.get(), certs[i].get()) == 0) return VRIQ_ERR_NO_MEMORY;
    // The push takes no reference, yet the stack frees its certificates, as certs does. Without
    // this extra reference each would be freed twice; taking it after a successful push leaks
    // nothing on failure.
    X509_up_ref(certs[i].get());
  }
  // The context borrows the store, the stack and the first certificate. It is declared last, so it
  // is destroyed before them.
  if (X509_STORE_CTX_init(ctx.get(), store.get(), certs.front().get(), untrusted.get()) != 1)
    return VRIQ_ERR_NO_MEMORY;
  int ok = X509_verify_cert(ctx.get());
  // Only 1 means verified; OpenSSL may also answer a negative value on an internal error.
  if (ok == 1) return 0;
  int error = X509_STORE_CTX_get_error(ctx.get());
  int depth = X509_STORE_CTX_get_error_depth(ctx.get());
  // Depth counts from the first certificate, which is 0, along the chain OpenSSL built.
  put(w1, depth < 0 ? 0 : static_cast<uint32_t>(depth));
  put(reason, static_cast<uint32_t>(error));
  vriqt::trace("VRIQT_VerifyCertChain: error %d at depth %d.", error, depth);
  return VRIQ_ERR_VERIFY_FAILED;
}

// Both arguments are whole certificates, not bare names. Only the names are compared; no signature
// or validity date is checked.
extern "C" int32_t VRIQT_VerifyIssuerSubjectNameMatch(const uint8_t *issuer, uint32_t issuerLength,
                                                      const uint8_t *subject, uint32_t subjectLength) {
  X509Ptr issuerCert = decodeWhole(issuer, issuerLength);
  X509Ptr subjectCert = decodeWhole(subject, subjectLength);
  if (!issuerCert || !subjectCert) return VRIQ_ERR_DECODE;
  return X509_NAME_cmp(X509_get_subject_name(issuerCert.get()), X509_get_issuer_name(subjectCert.get())) == 0
             ? 0
             : VRIQ_ERR_VERIFY_FAILED;
}

// The OCSP request encoder over certificates and options taken from arbitrary input: only
// the documented codes come back, and every request it makes is read by libcrypto, whole,
// with one Request per certificate asked about and a signature only when one was asked for
// (for certificates libcrypto reads as well).
//
// Input: one option byte, u16 length + requestor name text, then up to four certificates,
// each u16 length (big-endian) + DER.
#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "crypto/qxr_client.h"
#include "crypto/qxr_stubs.h"
#include "toolkit/certlist/cert_chain_release.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"
#include "zenc/qxrx_test_keys.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr size_t kMaxCertificates = 4;

struct Signer {
  uint32_t context = 0, key = 0;
  bool ready = false;
};

// The crypto client and one RSA key for the whole run.
const Signer& signer() {
  static const Signer s = [] {
    Signer made;
    uint32_t word = 0;
    if (QXR_Init(&word) != 0 || QXR_CreateContext(0, &made.context) != 0) return made;
    EVP_PKEY* key = EVP_RSA_gen(1024);
    PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(key);
    std::vector<uint8_t> der(static_cast<size_t>(i2d_PKCS8_PRIV_KEY_INFO(p8, nullptr)));
    unsigned char* p = der.data();
    i2d_PKCS8_PRIV_KEY_INFO(p8, &p);
    PKCS8_PRIV_KEY_INFO_free(p8);
    EVP_PKEY_free(key);
    made.ready = QXRX_TestImportPrivateKey(made.context, der.data(), uint32_t(der.size()), &made.key) == 0;
    return made;
  }();
  return s;
}

[[noreturn]] void fail(const char* why, int32_t rc = 0) {
  std::fprintf(stderr, "contract broken: %s (%d)\n", why, static_cast<int>(rc));
  __builtin_trap();
}

bool take(const uint8_t*& at, const uint8_t* end, std::vector<uint8_t>& out) {
  if (end - at < 2) return false;
  const size_t n = size_t(at[0]) << 8 | at[1];
  at += 2;
  if (size_t(end - at) < n) return false;
  out.assign(at, at + n);
  at += n;
  return true;
}

bool documented(int32_t rc) {
  switch (rc) {
    case 0:
    case VRIQ_ERR_DECODE:
    case VRIQ_ERR_BAD_PARAMETER:
    case VRIQ_ERR_BUFFER_TOO_SMALL:
    case VRIQ_ERR_NAME_SYNTAX:
    case VRIQ_ERR_NAME_NOT_FOUND:
    case VRIQ_ERR_FAILURE:
    case VRIQ_ERR_ENCODE:
    case VRIQ_ERR_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

// Whether libcrypto reads the certificate too: the encoder copies serial numbers and signer
// certificates as they are, so only certificates both decoders take make a request that
// libcrypto must read.
bool libcryptoReads(const std::vector<uint8_t>& der) {
  const unsigned char* p = der.data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  const bool whole = cert != nullptr && p == der.data() + der.size();
  X509_free(cert);
  return whole;
}

// Nodes with their decoded certificates; a certificate that does not decode ends the input.
struct FuzzChain {
  std::vector<std::vector<uint8_t>> ders;
  VRIQ_CertChain* head = nullptr;
  ~FuzzChain() { free_VRIQ_CertChain(&head); }
  bool build() {
    VRIQ_CertChain** tail = &head;
    for (const auto& der : ders) {
      if (!libcryptoReads(der)) return false;
      auto* cert = new CX509();
      if (cert->Decode(der.data(), static_cast<uint32_t>(der.size())) != 0) {
        delete cert;
        return false;
      }
      auto* node = new VRIQ_CertChain{};
      node->der = der.data();
      node->length = static_cast<uint32_t>(der.size());
      node->working = new certChainWorkingData{cert, nullptr, nullptr};
      *tail = node;
      tail = &node->next;
    }
    return head != nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Signer& s = signer();
  if (!s.ready || size < 1) return 0;
  const uint8_t options = data[0];
  const uint8_t* at = data + 1;
  const uint8_t* end = data + size;
  std::vector<uint8_t> name;
  if (!take(at, end, name)) return 0;
  name.push_back(0);
  FuzzChain chain;
  std::vector<uint8_t> der;
  while (chain.ders.size() < kMaxCertificates && take(at, end, der)) chain.ders.push_back(der);
  if (!chain.build()) return 0;

  const bool firstOnly = options & 0x01;
  const bool sign = options & 0x10;
  VRIQ_CertChain signerNode{};
  signerNode.der = chain.ders[0].data();
  signerNode.length = static_cast<uint32_t>(chain.ders[0].size());
  VRIQT_ENHANCED_VERIFY_OPTIONS verify{};
  verify.flags = options & 0x20 ? 0x10000 : 0;
  verify.requestFlags = (options & 0x04 ? 1u : 0u) | (options & 0x08 ? 0x100u : 0u);
  verify.requestorName = options & 0x40 ? reinterpret_cast<const char*>(name.data()) : nullptr;
  verify.cryptoContext = sign ? s.context : kNone;
  verify.privateKey = sign ? s.key : kNone;
  verify.signerChain = options & 0x80 ? &signerNode : nullptr;
  verify.serviceLocator = options & 0x20 ? 1 : 0;

  QASN1_entryBlock out{};
  const int32_t rc =
      CX509::EncodeOCSPRequest(firstOnly ? 0x2 : 0, options & 0x02 ? &verify : nullptr, chain.head, &out);
  if (!documented(rc)) fail("undocumented code", rc);
  if (rc != 0) {
    if (out.data != nullptr || out.length != 0) fail("output left after a failure", rc);
    return 0;
  }
  const unsigned char* p = out.data;
  OCSP_REQUEST* request = d2i_OCSP_REQUEST(nullptr, &p, static_cast<long>(out.length));
  if (request == nullptr || p != out.data + out.length) fail("libcrypto does not read the request whole");
  const int expected = firstOnly ? 1 : static_cast<int>(chain.ders.size());
  if (OCSP_request_onereq_count(request) != expected) fail("wrong number of requests", expected);
  const bool signedAsked = (options & 0x02) && (options & 0x04) && sign;
  if (OCSP_request_is_signed(request) != (signedAsked ? 1 : 0)) fail("signature present or missing");
  OCSP_REQUEST_free(request);
  std::free(const_cast<uint8_t*>(out.data));
  return 0;
}

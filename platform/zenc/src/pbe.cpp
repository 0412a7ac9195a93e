/*
 * Password-based encryption and MACs of the PKCS #12 kind, run in an OpenSSL library context kept
 * apart from the default one. A caller reads scheme, salt and iterations with pbeParameters,
 * converts the password with passwordUtf8, and hands both to pbeCrypt or pbeMac. Those two drop
 * the last byte of the password, so the zero that passwordUtf8 leaves there has to be present. The
 * strength value is only stored and reported here; it does not steer the choice of cipher.
 */
#include "pbe.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "key_material.h"
#include "zenc_protocol/ossl_ptr.h"

namespace zenc {

namespace {

constexpr uint32_t kMaxSalt = 64;
constexpr uint32_t kMaxIterations = 1000000;
// Counts 16-bit units with the terminator, so the longest password has 1023. It bounds the scan,
// as the password comes without a length.
constexpr size_t kMaxPasswordUnits = 1024;

// Atomic because the policy query reads it without holding the store's mutex.
std::atomic<uint32_t> strength{168};


}  // namespace

OSSL_LIB_CTX *pbeLibrary() {
  // Set up once, on first use, while other threads wait. A failure is remembered as null too, so
  // every later call fails without another attempt.
  static OSSL_LIB_CTX *library = [] {
    // RC4 and RC2 live in the legacy provider. Loading one explicitly turns off the automatic
    // default provider in this context, so that one has to be loaded by name as well.
    OSSL_LIB_CTX *ctx = OSSL_LIB_CTX_new();
    if (ctx == nullptr) return ctx;
    // Kept for the life of the process, as the library context is.
    if (OSSL_PROVIDER_load(ctx, "legacy") == nullptr || OSSL_PROVIDER_load(ctx, "default") == nullptr) {
      OSSL_LIB_CTX_free(ctx);
      return static_cast<OSSL_LIB_CTX *>(nullptr);
    }
    return ctx;
  }();
  return library;
}

int pbeNid(const std::string &oid) {
  static const int kNids[] = {NID_pbe_WithSHA1And128BitRC4,       NID_pbe_WithSHA1And40BitRC4,
                              NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And2_Key_TripleDES_CBC,
                              NID_pbe_WithSHA1And128BitRC2_CBC,   NID_pbe_WithSHA1And40BitRC2_CBC};
  const int nid = OBJ_txt2nid(oid.c_str());
  // Only these six schemes pass; other identifiers known to OpenSSL, such as PBES2, also end as
  // NID_undef.
  for (int known : kNids)
    if (nid == known && !oid.empty()) return nid;
  return NID_undef;
}

// The output is filled while reading, so after false it may be partly written and must not be
// used.
bool pbeParameters(const ZENC_ALGORITHM *algorithm, PbeParameters *out) {
  if (algorithm == nullptr) return false;
  out->nid = pbeNid(algorithmText(algorithm->algorithmId));
  const size_t head = offsetof(ZENC_PARAMETER_BLOCK, entries);
  const ZENC_PARAMETER_BLOCK *block = algorithm->parameters;
  if (out->nid == NID_undef || block == nullptr || algorithm->parametersLength < head) return false;
  // The block's own count is not enough: the loop also stops at the entries that fit the stated
  // length. If an entry took 16 bytes, 40 bytes after the head would give room for 2.
  const size_t room = (algorithm->parametersLength - head) / sizeof(ZENC_PARAMETER_DATA);
  bool haveSalt = false, haveIterations = false;
  for (uint32_t i = 0; i < block->count && i < room; ++i) {
    const ZENC_PARAMETER_DATA &p = block->entries[i];
    // The first entry of each type counts; repeated and unknown ones are skipped without an error.
    if (p.type == ZENC_PARAM_SALT && !haveSalt) {
      if (p.data == nullptr || p.value == 0 || p.value > kMaxSalt) return false;
      const auto *salt = static_cast<const uint8_t *>(p.data);
      out->salt.assign(salt, salt + p.value);
      haveSalt = true;
    } else if (p.type == ZENC_PARAM_ITERATIONS && !haveIterations) {
      // Zero is refused, and the cap bounds the work of one call and keeps the later cast to int
      // in range.
      if (p.value == 0 || p.value > kMaxIterations) return false;
      out->iterations = p.value;
      haveIterations = true;
    }
  }
  return haveSalt && haveIterations;
}

bool passwordUtf8(const uint8_t *password, zenc_protocol::SecretBytes *utf8) {
  if (password == nullptr) return false;
  size_t units = 0;
  while (units < kMaxPasswordUnits && (password[2 * units] != 0 || password[2 * units + 1] != 0)) ++units;
  if (units == kMaxPasswordUnits) return false;
  // OPENSSL_uni2utf8 reads each unit high byte first. The length includes the terminator, so two
  // characters are passed as 6 bytes and the text comes back zero-terminated.
  char *text = OPENSSL_uni2utf8(password, static_cast<int>(2 * units + 2));
  if (text == nullptr) return false;
  const size_t length = std::strlen(text);
  // The zero byte is copied too, so even an empty password has size 1 and the size() - 1 of the
  // callers cannot wrap.
  zenc_protocol::SecretBytes out(reinterpret_cast<const uint8_t *>(text), length + 1);
  OPENSSL_clear_free(text, length + 1);
  *utf8 = std::move(out);
  return true;
}

bool pbeCrypt(const PbeParameters &parameters, const zenc_protocol::SecretBytes &password, const uint8_t *in,
              size_t inLength, bool encrypt, zenc_protocol::SecretBytes *out) {
  OSSL_LIB_CTX *library = pbeLibrary();
  // The limit leaves room for a block of padding before the output length would overflow an int.
  if (library == nullptr || inLength > 0x7FFFFFF0) return false;
  zenc_protocol::X509AlgorPtr algorithm(PKCS5_pbe_set_ex(parameters.nid, static_cast<int>(parameters.iterations), parameters.salt.data(),
                                      static_cast<int>(parameters.salt.size()), library));
  if (!algorithm) return false;
  static const uint8_t kEmpty = 0;
  unsigned char *result = nullptr;
  int resultLength = 0;
  const char *pass = reinterpret_cast<const char *>(password.data());
  // False on decryption usually means a wrong password, noticed through bad padding. The RC4
  // schemes have no padding, so there a wrong password can return true with meaningless bytes.
  if (PKCS12_pbe_crypt_ex(algorithm.get(), pass, static_cast<int>(password.size() - 1), in ? in : &kEmpty,
                          static_cast<int>(inLength), &result, &resultLength, encrypt ? 1 : 0, library,
                          nullptr) == nullptr) {
    return false;
  }
  // The result is copied into SecretBytes, and OpenSSL's buffer is then cleared before it is
  // freed.
  zenc_protocol::SecretBytes bytes(result, static_cast<size_t>(resultLength));
  OPENSSL_clear_free(result, static_cast<size_t>(resultLength));
  *out = std::move(bytes);
  return true;
}

bool pbeMac(const PbeParameters &parameters, const zenc_protocol::SecretBytes &password, const uint8_t *data,
            size_t length, uint8_t mac[20]) {
  OSSL_LIB_CTX *library = pbeLibrary();
  if (library == nullptr) return false;
  zenc_protocol::SecretBytes key(20);
  const char *pass = reinterpret_cast<const char *>(password.data());
  std::vector<uint8_t> salt = parameters.salt;  // the call takes it writable
  // PKCS12_MAC_ID makes this key differ from the cipher key derived from the same password and
  // salt. Its 20 bytes are the size of a SHA-1 digest.
  if (PKCS12_key_gen_utf8_ex(pass, static_cast<int>(password.size() - 1), salt.data(),
                             static_cast<int>(parameters.salt.size()), PKCS12_MAC_ID,
                             static_cast<int>(parameters.iterations), 20, key.data(), EVP_sha1(), library,
                             nullptr) != 1) {
    return false;
  }
  static const uint8_t kEmpty = 0;
  size_t written = 0;
  // Null data stands for an empty message; the length has to be 0 then, as only one byte lies
  // behind the substitute pointer.
  return EVP_Q_mac(library, "HMAC", nullptr, "SHA1", nullptr, key.data(), key.size(), data ? data : &kEmpty, length,
                   mac, 20, &written) != nullptr &&
         written == 20;
}

uint32_t pbeStrength() { return strength.load(); }
void setPbeStrength(uint32_t bits) { strength.store(bits); }

}  // namespace zenc

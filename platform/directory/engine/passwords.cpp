/*
 * Makes password hashes and checks passwords against them. Both ways run the same derivation:
 * setting draws a new salt and stores it with the hash and the count, checking reads the three
 * back and compares the results. A successful check may itself write to the store, because it can
 * call the setter.
 */
#include "engine/passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "engine/provision.h"
#include "engine/sql.h"
#include "engine/statements.h"

namespace kvr {

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

// The casts to int hold because both callers refuse lengths above 4096.
bool derive(const char* password, size_t length, const Bytes& salt, int iterations, uint8_t* out) {
  return PKCS5_PBKDF2_HMAC(password, static_cast<int>(length), salt.data(), static_cast<int>(salt.size()),
                           iterations, EVP_sha256(), static_cast<int>(kHashBytes), out) == 1;
}

}  // namespace

int32_t setPasswordHash(Engine& e, int64_t entry, const char* password, size_t length) {
  if (password == nullptr || length > 4096) return VRIQ_ERR_BAD_PARAMETER;
  // Taken once, so that the count stored is the one the hash was made with.
  const int iterations = e.passwordIterations;
  Bytes salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return VRIQ_ERR_FAILURE;
  Bytes hash(kHashBytes);
  if (!derive(password, length, salt, iterations, hash.data())) return VRIQ_ERR_FAILURE;
  Stmt st(e.db, sql::kSetSecret);
  bool ok = st.bind(1, entry).bind(2, salt).bind(3, hash).bind(4, int64_t{iterations}).run();
  OPENSSL_cleanse(hash.data(), hash.size());
  return ok ? 0 : VRIQ_ERR_FAILURE;
}

int32_t verifyPassword(Engine& e, int64_t entry, const char* password, size_t length) {
  if (password == nullptr || length > 4096) return VRIQ_ERR_BAD_PARAMETER;
  Stmt st(e.db, sql::kSecret);
  st.bind(1, entry);
  // An entry without a password answers just like a wrong password.
  if (st.step() != SQLITE_ROW) return KVR_ERR_FAILED_AUTHENTICATION;
  Bytes salt = st.blob(0);
  Bytes stored = st.blob(1);
  int iterations = static_cast<int>(st.integer(2));
  // The size is checked before the comparison, which reads kHashBytes from the stored hash.
  if (stored.size() != kHashBytes || iterations <= 0) return KVR_ERR_FAILED_AUTHENTICATION;
  uint8_t hash[kHashBytes];
  // CRYPTO_memcmp takes the same time wherever the first difference lies.
  bool ok = derive(password, length, salt, iterations, hash) && CRYPTO_memcmp(hash, stored.data(), kHashBytes) == 0;
  OPENSSL_cleanse(hash, sizeof hash);
  OPENSSL_cleanse(stored.data(), stored.size());
  if (!ok) return KVR_ERR_FAILED_AUTHENTICATION;
  // A hash made with fewer iterations than new ones get is made again now that the password
  // is at hand; should that fail, the old one still holds and the next login tries again.
  if (iterations < e.passwordIterations) (void)setPasswordHash(e, entry, password, length);
  return 0;
}

}  // namespace kvr

namespace kvr::impl {

int32_t KVRTestSetPasswordIterations(uint32_t iterations) {
  // The engine keeps the count as an int, so larger values are refused here.
  if (iterations > 0x7FFFFFFFu) return VRIQ_ERR_BAD_PARAMETER;
  provision::setPasswordIterations(static_cast<int>(iterations));
  return 0;
}

}  // namespace kvr

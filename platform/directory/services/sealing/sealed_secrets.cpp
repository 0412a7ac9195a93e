#include "services/sealing/sealed_secrets.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "engine/text.h"
#include "engine/vqp_link.h"
#include "vriq/vriq_codes.h"
#include "zenc_protocol/ossl_ptr.h"
#include "zenc_protocol/secret_bytes.h"

namespace kvr::services {

namespace {

using zenc_protocol::SecretBytes;

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

struct KeyCache {
  std::mutex lock;
  std::map<std::string, SecretBytes> keys;  // by store file ("" for memory)
};

KeyCache& cache() {
  static KeyCache* c = new KeyCache;  // outlives every static user
  return *c;
}

bool readAll(int fd, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::read(fd, out + done, n - done);
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

bool writeAll(int fd, const uint8_t* in, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, in + done, n - done);
    if (w <= 0) return false;
    done += size_t(w);
  }
  return true;
}

bool readKey(const std::string& path, SecretBytes& key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = readAll(fd, key.data(), 32);
  ::close(fd);
  if (!ok) errno = EIO;  // there, but not a whole key
  return ok;
}

bool syncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Whether the store holds a secret sealed under its key file: a server's session-key pair,
// a CA key, a user key or a key material object's private key. A store that cannot tell
// counts as one that does.
bool holdsSealedSecrets(sqlite3* db) {
  // Statements of their own, finalised here: the connection may be a caller's that it closes.
  auto rows = [db](const char* sql, const char* text, const Bytes* blob) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return true;
    }
    if (text != nullptr) sqlite3_bind_text(st, 1, text, -1, SQLITE_STATIC);
    if (blob != nullptr) sqlite3_bind_blob(st, 1, blob->data(), int(blob->size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(st);
    sqlite3_finalize(st);
    return step != SQLITE_DONE;
  };
  auto table = [&](const char* name) {
    return rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", name, nullptr);
  };
  const Bytes privateKey = toBlob(fold(u"KVRPKI:Private Key"));
  return (table("prxdfm_server_keys") && rows("SELECT 1 FROM prxdfm_server_keys LIMIT 1", nullptr, nullptr)) ||
         (table("pki_ca_keys") && rows("SELECT 1 FROM pki_ca_keys LIMIT 1", nullptr, nullptr)) ||
         (table("pki_user_keys") && rows("SELECT 1 FROM pki_user_keys LIMIT 1", nullptr, nullptr)) ||
         (table("vals") && rows("SELECT 1 FROM vals WHERE attr_key = ?1 LIMIT 1", nullptr, &privateKey));
}

// The key of a store file: read, or made when the file is missing, mayMake is set and the
// store holds nothing sealed (a key made in place of a lost one would seal new secrets under
// another key than the old ones). A new key is written whole to a file of its own (mode
// 0600) and only then linked in under the key's name, so no process ever reads a key file
// that is still being written, and of two makers the first link wins. 0,
// VRIQ_ERR_WRAPPING_KEY_NOT_FOUND for a key file that is missing and may not be made, or
// VRIQ_ERR_FAILURE.
int32_t fileKey(sqlite3* db, const std::string& path, bool mayMake, SecretBytes& key) {
  key = SecretBytes(32);
  if (readKey(path, key)) return 0;
  if (errno != ENOENT) return VRIQ_ERR_FAILURE;
  if (!mayMake || holdsSealedSecrets(db)) return VRIQ_ERR_WRAPPING_KEY_NOT_FOUND;
  SecretBytes fresh(32);
  if (RAND_bytes(fresh.data(), 32) != 1) return VRIQ_ERR_FAILURE;
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) return VRIQ_ERR_FAILURE;
  bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, fresh.data(), 32) && ::fsync(fd) == 0;
  ::close(fd);
  bool ok = false;
  if (written) {
    if (::link(temporary.c_str(), path.c_str()) == 0) {
      key = std::move(fresh);
      ok = syncFolderOf(path);  // the link itself survives a crash only once its folder is synced
    } else if (errno == EEXIST) {
      ok = readKey(path, key);  // another process made it first
    }
  }
  ::unlink(temporary.c_str());
  return ok ? 0 : VRIQ_ERR_FAILURE;
}

// The store's key (see fileKey for mayMake): 0 or fileKey's codes.
int32_t storeKey(sqlite3* db, bool mayMake, SecretBytes& key) {
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  std::string path = file ? file : "";
  KeyCache& c = cache();
  std::lock_guard<std::mutex> hold(c.lock);
  auto it = c.keys.find(path);
  if (it == c.keys.end()) {
    SecretBytes made(32);
    if (path.empty()) {
      if (RAND_bytes(made.data(), 32) != 1) return VRIQ_ERR_FAILURE;
    } else {
      const int32_t rc = fileKey(db, path + ".kek", mayMake, made);
      if (rc != 0) return rc;
    }
    it = c.keys.emplace(path, std::move(made)).first;
  }
  key = SecretBytes(it->second.data(), it->second.size());
  return 0;
}

bool gcm(bool seal, const uint8_t* key, const uint8_t* nonce, const std::string& aad, const uint8_t* in,
         size_t length, uint8_t* out, uint8_t* tag) {
  zenc_protocol::CipherCtxPtr owner(EVP_CIPHER_CTX_new());
  EVP_CIPHER_CTX* ctx = owner.get();
  if (!ctx) return false;
  int n = 0;
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce, seal ? 1 : 0) == 1 &&
            EVP_CipherUpdate(ctx, nullptr, &n, reinterpret_cast<const uint8_t*>(aad.data()), int(aad.size())) == 1 &&
            EVP_CipherUpdate(ctx, out, &n, in, int(length)) == 1;
  if (ok && !seal) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kTag), tag) == 1;
  ok = ok && EVP_CipherFinal_ex(ctx, out + n, &n) == 1;
  if (ok && seal) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kTag), tag) == 1;
  return ok;
}

// Seals length bytes at plain; sealed is nonce | ciphertext | tag.
int32_t sealBytes(sqlite3* db, const std::string& context, const uint8_t* plain, size_t length,
                  std::vector<uint8_t>& sealed) {
  SecretBytes key;
  if (length == 0) return VRIQ_ERR_FAILURE;
  const int32_t rc = storeKey(db, true, key);
  if (rc != 0) return rc;
  sealed.assign(kNonce + length + kTag, 0);
  bool ok = RAND_bytes(sealed.data(), int(kNonce)) == 1 &&
            gcm(true, key.data(), sealed.data(), context, plain, length, sealed.data() + kNonce,
                sealed.data() + kNonce + length);
  if (!ok) sealed.clear();
  return ok ? 0 : VRIQ_ERR_FAILURE;
}

// Opens sealed into out, which has room for exactly the secret; a failure leaves out to be
// wiped. Opening never makes a key file.
int32_t openBytes(sqlite3* db, const std::string& context, const std::vector<uint8_t>& sealed, uint8_t* out) {
  SecretBytes key;
  if (sealed.size() <= kNonce + kTag) return VRIQ_ERR_FAILURE;
  const int32_t rc = storeKey(db, false, key);
  if (rc != 0) return rc;
  std::vector<uint8_t> tag(sealed.end() - kTag, sealed.end());
  return gcm(false, key.data(), sealed.data(), context, sealed.data() + kNonce, sealed.size() - kNonce - kTag, out,
             tag.data())
             ? 0
             : VRIQ_ERR_FAILURE;
}

}  // namespace

}  // namespace kvr::services

namespace kvr {

bool presentsServerCredential(sqlite3* db) {
  const char* presented = std::getenv("KVR_SERVER_KEY_FILE");
  if (!presented || !*presented) return false;
  zenc_protocol::SecretBytes key;
  // A store in memory has a key no file holds: nobody can present it.
  if (!db || !*sqlite3_db_filename(db, "main") || services::storeKey(db, true, key) != 0) return false;
  zenc_protocol::SecretBytes given(33);  // one byte more, to see a longer file
  int fd = ::open(presented, O_RDONLY | O_CLOEXEC);
  bool ok = false;
  if (fd >= 0) {
    ssize_t n = ::read(fd, given.data(), given.size());
    ok = n == 32 && CRYPTO_memcmp(given.data(), key.data(), 32) == 0;
    ::close(fd);
  }
  return ok;
}

}  // namespace kvr

namespace kvr::services {

int32_t sealSecret(sqlite3* db, const std::string& context, const std::vector<uint8_t>& plain,
                   std::vector<uint8_t>& sealed) {
  return sealBytes(db, context, plain.data(), plain.size(), sealed);
}

int32_t sealSecret(sqlite3* db, const std::string& context, const zenc_protocol::SecretBytes& plain,
                   std::vector<uint8_t>& sealed) {
  return sealBytes(db, context, plain.data(), plain.size(), sealed);
}

int32_t openSecret(sqlite3* db, const std::string& context, const std::vector<uint8_t>& sealed,
                   std::vector<uint8_t>& plain) {
  plain.clear();
  if (sealed.size() <= kNonce + kTag) return VRIQ_ERR_FAILURE;
  plain.assign(sealed.size() - kNonce - kTag, 0);
  const int32_t rc = openBytes(db, context, sealed, plain.data());
  if (rc == 0) return 0;
  OPENSSL_cleanse(plain.data(), plain.size());
  plain.clear();
  return rc;
}

int32_t openSecret(sqlite3* db, const std::string& context, const std::vector<uint8_t>& sealed,
                   zenc_protocol::SecretBytes& plain) {
  plain.wipe();
  if (sealed.size() <= kNonce + kTag) return VRIQ_ERR_FAILURE;
  zenc_protocol::SecretBytes out(sealed.size() - kNonce - kTag);
  const int32_t rc = openBytes(db, context, sealed, out.data());
  if (rc != 0) return rc;
  plain = std::move(out);
  return 0;
}

}  // namespace kvr::services

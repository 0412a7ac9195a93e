// The server's long-term key pair as the store keeps it: sealed under the store's key, and
// the key the server serves is the one the store holds.
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "crypto/prxdfm/prxdfm.h"
#include "crypto_fixture.h"

using namespace crypto_e2e;

namespace {

std::vector<uint8_t> sealedKeyOf(const std::string& db, uint32_t server) {
  sqlite3* h = nullptr;
  std::vector<uint8_t> out;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "SELECT sealed_private FROM prxdfm_server_keys WHERE server_id = ?1", -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, server);
    if (s && sqlite3_step(s) == SQLITE_ROW) {
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
      out.assign(p, p + sqlite3_column_bytes(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(h);
  return out;
}

}  // namespace

TEST_F(CryptoE2eTest, ServerKeyPairIsSealedInTheStoreAndIsTheKeyItServes) {
  KVR_CONTEXT a = connect();
  ASSERT_EQ(PRXDFM_InitSessionKey(a), 0);
  PRXDFM_FinishSessionKey(a);
  std::vector<uint8_t> served(8192);
  uint32_t length = uint32_t(served.size());
  ASSERT_EQ(vriq::prxdfm::PRXDFMGetPublicKey(a, a, 0, ZENC_SESSION_POLICY, served.data(), &length), 0);
  served.resize(length);

  const std::string db = std::getenv("KVR_TREE_DB");
  const uint32_t server = vriqtest::Directory::instance().tree().entryId("CN=SRV1.OU=Servers.O=ACME");
  const std::vector<uint8_t> sealed = sealedKeyOf(db, server);
  ASSERT_EQ(sealed.size(), 12u + 32u + 16u);  // nonce, X25519 private key, tag

  // The store's key: a file of its own, for its owner alone.
  struct stat st {};
  ASSERT_EQ(stat((db + ".kek").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<uint8_t> kek(32);
  std::ifstream(db + ".kek", std::ios::binary).read(reinterpret_cast<char*>(kek.data()), 32);

  // Opened with OpenSSL, the sealed key is the private half of what the server serves.
  const std::string aad = "prxdfm server key " + std::to_string(server);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  uint8_t raw[32];
  int n = 0;
  std::vector<uint8_t> tag(sealed.end() - 16, sealed.end());
  ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, kek.data(), sealed.data()), 1);
  ASSERT_EQ(EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const uint8_t*>(aad.data()), int(aad.size())), 1);
  ASSERT_EQ(EVP_DecryptUpdate(ctx, raw, &n, sealed.data() + 12, 32), 1);
  ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()), 1);
  ASSERT_EQ(EVP_DecryptFinal_ex(ctx, raw + n, &n), 1);
  EVP_CIPHER_CTX_free(ctx);
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw, 32);
  ASSERT_NE(key, nullptr);
  std::vector<uint8_t> spki(size_t(i2d_PUBKEY(key, nullptr)));
  unsigned char* w = spki.data();
  i2d_PUBKEY(key, &w);
  EVP_PKEY_free(key);
  EXPECT_EQ(spki, served);
  // Nothing of the private key is in the sealed value as it stands.
  EXPECT_EQ(std::search(sealed.begin(), sealed.end(), raw, raw + 8), sealed.end());
}

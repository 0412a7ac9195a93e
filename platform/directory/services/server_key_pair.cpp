/*
 * Gives each server one lasting X25519 key pair, read from the store or made on the first request
 * and written back sealed. serverPublicKey goes through serverKeyPair, which holds the store lease
 * while loadOrMake reads, opens or creates the key. Giving up the lease between the read and the
 * insert would let two callers each make a key.
 */
#include "services/server_key_pair.h"

#include <string>

#include "engine/vqp_link.h"
#include "services/sealed_secrets.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS prxdfm_server_keys(server_id INTEGER PRIMARY KEY,"
    " sealed_private BLOB NOT NULL)";

// The server's number is part of the sealing context, so a blob sealed for server 7 does not open
// as that of server 8. Changing this text would leave the stored keys unopenable.
std::string sealContext(uint32_t serverEntryId) {
  return "prxdfm server key " + std::to_string(serverEntryId);
}

struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Statement() { sqlite3_finalize(s); }
};

int32_t loadOrMake(sqlite3* db, uint32_t serverEntryId, zenc_protocol::PkeyPtr& key) {
  if (!db || sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return VRIQ_ERR_FAILURE;
  std::vector<uint8_t> sealed;
  {
    // The inner block finalizes this statement before the insert below runs; the blob is copied
    // out because SQLite's pointer ends with the statement.
    Statement read(db, "SELECT sealed_private FROM prxdfm_server_keys WHERE server_id = ?1");
    if (!read.s) return VRIQ_ERR_FAILURE;
    sqlite3_bind_int64(read.s, 1, serverEntryId);
    if (sqlite3_step(read.s) == SQLITE_ROW) {
      const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(read.s, 0));
      sealed.assign(p, p + sqlite3_column_bytes(read.s, 0));
    }
  }
  if (!sealed.empty()) {
    zenc_protocol::SecretBytes raw;
    // An X25519 private key is exactly 32 raw bytes, so another length is refused before OpenSSL
    // sees it.
    if (openSecret(db, sealContext(serverEntryId), sealed, raw) != 0 || raw.size() != 32) return VRIQ_ERR_FAILURE;
    key = zenc_protocol::PkeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
    return key ? 0 : VRIQ_ERR_FAILURE;
  }
  key = zenc_protocol::newX25519();
  size_t n = 32;
  zenc_protocol::SecretBytes raw(32);
  if (!key || EVP_PKEY_get_raw_private_key(key.get(), raw.data(), &n) != 1 || n != 32) return VRIQ_ERR_FAILURE;
  int32_t rc = sealSecret(db, sealContext(serverEntryId), raw, sealed);
  if (rc != 0) return rc;
  Statement write(db, "INSERT INTO prxdfm_server_keys(server_id, sealed_private) VALUES(?1, ?2)");
  if (!write.s) return VRIQ_ERR_FAILURE;
  sqlite3_bind_int64(write.s, 1, serverEntryId);
  sqlite3_bind_blob(write.s, 2, sealed.data(), int(sealed.size()), SQLITE_TRANSIENT);
  return sqlite3_step(write.s) == SQLITE_DONE ? 0 : VRIQ_ERR_FAILURE;
}

}  // namespace

int32_t serverKeyPair(uint32_t serverEntryId, zenc_protocol::PkeyPtr& key) {
  StoreLease lease = leaseStore();  // the store's lock makes the first use one maker
  return loadOrMake(lease.db, serverEntryId, key);
}

int32_t serverPublicKey(uint32_t serverEntryId, std::vector<uint8_t>& spki) {
  zenc_protocol::PkeyPtr key;
  int32_t rc = serverKeyPair(serverEntryId, key);
  if (rc != 0) return rc;
  spki = zenc_protocol::spkiOf(key.get());
  return spki.empty() ? VRIQ_ERR_FAILURE : 0;
}

}  // namespace kvr::services

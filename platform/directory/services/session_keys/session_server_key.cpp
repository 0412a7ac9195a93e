/*
 * Keeps one long-term X25519 key pair per server in the store, with the private half sealed.
 * serverKeyPair takes the store lease and calls loadOrMake, which first reads without a write
 * transaction and, if no key is found, reads again inside one before makeKey inserts. The lease
 * orders callers in this process, the transaction orders processes that share the store file.
 * serverPublicKey takes the same path, so asking for the public key can also create the pair.
 */
#include "services/session_keys/session_server_key.h"

#include <string>

#include "engine/transaction.h"
#include "engine/vqp_link.h"
#include "services/sealing/sealed_secrets.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

// The primary key allows one row per server, so a second insert fails instead of replacing a key
// that clients may already hold.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS prxdfm_server_keys(server_id INTEGER PRIMARY KEY,"
    " sealed_private BLOB NOT NULL)";

// Sealing and opening must build the same text, or the stored key no longer opens.
std::string sealContext(uint32_t serverEntryId) {
  return "prxdfm server key " + std::to_string(serverEntryId);
}

struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Statement() { sqlite3_finalize(s); }
};

// The sealed key of the server, if the store has one: 0 with sealed empty when it has none.
int32_t readSealed(sqlite3* db, uint32_t serverEntryId, std::vector<uint8_t>& sealed) {
  sealed.clear();
  Statement read(db, "SELECT sealed_private FROM prxdfm_server_keys WHERE server_id = ?1");
  if (!read.s) return VRIQ_ERR_FAILURE;
  sqlite3_bind_int64(read.s, 1, serverEntryId);
  int step = sqlite3_step(read.s);
  if (step == SQLITE_ROW) {
    const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(read.s, 0));
    sealed.assign(p, p + sqlite3_column_bytes(read.s, 0));
    return 0;
  }
  // SQLITE_DONE means no row, which is a valid answer; a busy or failing store must not look like
  // a missing key, or a new one would be made.
  return step == SQLITE_DONE ? 0 : VRIQ_ERR_FAILURE;
}

int32_t openKey(sqlite3* db, uint32_t serverEntryId, const std::vector<uint8_t>& sealed,
                zenc_protocol::PkeyPtr& key) {
  zenc_protocol::SecretBytes raw;
  const int32_t rc = openSecret(db, sealContext(serverEntryId), sealed, raw);
  // The code is passed on unchanged, so a missing key-encryption key stays distinct from a damaged
  // blob.
  if (rc != 0) return rc;
  if (raw.size() != 32) return VRIQ_ERR_FAILURE;
  key = zenc_protocol::PkeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
  return key ? 0 : VRIQ_ERR_FAILURE;
}

// A fresh key pair, stored sealed; the caller holds the store's write lock.
int32_t makeKey(sqlite3* db, uint32_t serverEntryId, zenc_protocol::PkeyPtr& key) {
  key = zenc_protocol::newX25519();
  size_t n = 32;
  zenc_protocol::SecretBytes raw(32);
  if (!key || EVP_PKEY_get_raw_private_key(key.get(), raw.data(), &n) != 1 || n != 32) return VRIQ_ERR_FAILURE;
  std::vector<uint8_t> sealed;
  int32_t rc = sealSecret(db, sealContext(serverEntryId), raw, sealed);
  if (rc != 0) return rc;
  Statement write(db, "INSERT INTO prxdfm_server_keys(server_id, sealed_private) VALUES(?1, ?2)");
  if (!write.s) return VRIQ_ERR_FAILURE;
  sqlite3_bind_int64(write.s, 1, serverEntryId);
  sqlite3_bind_blob(write.s, 2, sealed.data(), int(sealed.size()), SQLITE_TRANSIENT);
  return sqlite3_step(write.s) == SQLITE_DONE ? 0 : VRIQ_ERR_FAILURE;
}

int32_t loadOrMake(sqlite3* db, uint32_t serverEntryId, zenc_protocol::PkeyPtr& key) {
  if (!db || sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return VRIQ_ERR_FAILURE;
  std::vector<uint8_t> sealed;
  int32_t rc = readSealed(db, serverEntryId, sealed);
  // The usual path: an existing key is opened, or a read error returned, without taking the write
  // lock.
  if (rc != 0 || !sealed.empty()) return rc ? rc : openKey(db, serverEntryId, sealed, key);
  // None yet: look again under the write lock, so that of several processes making it at
  // once one makes it and the others use it.
  Transaction tx(db);
  if (!tx.ok()) return tx.status();
  rc = readSealed(db, serverEntryId, sealed);
  if (rc != 0) return rc;
  if (!sealed.empty()) return openKey(db, serverEntryId, sealed, key);
  rc = makeKey(db, serverEntryId, key);
  if (rc == 0) rc = tx.commit();
  // makeKey sets key before the insert, so a failed insert or commit must clear it; otherwise the
  // caller could use a pair that the store does not hold.
  if (rc != 0) key.reset();
  return rc;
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

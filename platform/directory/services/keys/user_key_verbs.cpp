// Remove Key and Enumerate Key IDs: the user keys the key-generation servers keep, one per
// user entry and identifier (identifiers compared without regard to case), in
//   pki_user_keys(user_entry, key_folded, server, key_id, sealed_private)
// with the private key's DER sealed under "pki user key <user entry id>". The servers of a
// partition share the table, as replicas of one key store.

#include <sqlite3.h>

#include "engine/calls.h"
#include "engine/sql.h"
#include "engine/text.h"
#include "engine/vqp_link.h"
#include "services/ca/ca_issuing.h"
#include "services/keys/user_key_requests.h"
#include "services/keys/user_keys.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

const char kUserKeySchema[] =
    "CREATE TABLE IF NOT EXISTS pki_user_keys(user_entry INTEGER NOT NULL"
    " REFERENCES entries(id) ON DELETE CASCADE, key_folded BLOB NOT NULL, server INTEGER NOT NULL,"
    " key_id BLOB NOT NULL, sealed_private BLOB NOT NULL, PRIMARY KEY(user_entry, key_folded));";

const U16 kUserCertificate = u"userCertificate";

int32_t ensureUserKeySchema(sqlite3* db) {
  return db && sqlite3_exec(db, kUserKeySchema, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : VRIQ_ERR_FAILURE;
}

// The user entry the request names (from the tree root), and the caller's right on it.
int32_t userOf(const vqp::PkiCall& call, const std::u16string& dn, uint32_t need, uint32_t& user) {
  if (dn.empty()) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = entryOfName(dn[0] == u'.' ? dn : u"." + dn, user);
  if (rc == 0) rc = vqp::requireAttributeRights(call, user, kUserCertificate, need);
  return rc;
}

std::string userKeyContext(int64_t user) { return "pki user key " + std::to_string(user); }

void statusReply(int32_t status, std::vector<uint8_t>& reply) {
  reply.clear();
  putU32(reply, uint32_t(status));
}

int32_t removeKey(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  KeyIdRequest r;
  int32_t rc = parseRemoveKeyRequest(call.payload, call.payloadSize, r);
  if (rc != 0) return rc;
  uint32_t user = 0;
  rc = userOf(call, r.userDN, KVR_ATTR_WRITE, user);
  if (rc == 0) rc = inCaTransaction([&](Engine& e) {
    if (ensureUserKeySchema(e.db) != 0) return VRIQ_ERR_FAILURE;
    Stmt st(e.db, "DELETE FROM pki_user_keys WHERE user_entry = ?1 AND key_folded = ?2");
    if (!st.ok() || !st.bind(1, int64_t(user)).bind(2, fold(r.keyId)).run())
      return VRIQ_ERR_FAILURE;
    return sqlite3_changes(e.db) != 0 ? 0 : KVR_ERR_ENTRY_NOT_FOUND;
  });
  statusReply(rc, reply);
  return 0;
}

int32_t enumerateKeyIds(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  KeyIdRequest r;
  int32_t rc = parseEnumerateRequest(call.payload, call.payloadSize, r);
  if (rc != 0) return rc;
  uint32_t user = 0;
  rc = userOf(call, r.userDN, KVR_ATTR_READ, user);
  std::vector<std::u16string> ids;
  if (rc == 0) rc = inCaTransaction([&](Engine& e) {
    if (ensureUserKeySchema(e.db) != 0) return VRIQ_ERR_FAILURE;
    Stmt st(e.db, "SELECT key_id FROM pki_user_keys WHERE user_entry = ?1 ORDER BY rowid");
    if (!st.ok()) return VRIQ_ERR_FAILURE;
    st.bind(1, int64_t(user));
    while (st.step() == SQLITE_ROW) {
      const Bytes b = st.blob(0);
      U16 id = fromBlob(b.data(), b.size());
      if (r.keyId.empty() || equalsFolded(id, r.keyId)) ids.push_back(std::move(id));
    }
    return 0;
  });
  if (rc != 0) {
    statusReply(rc, reply);
    return 0;
  }
  buildKeyIdListReply(ids, kKeyListRoom, reply);
  return 0;
}

}  // namespace

int32_t answerRemoveKey(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return removeKey(call, reply); });
}

int32_t answerEnumerateKeyIds(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return enumerateKeyIds(call, reply); });
}

int32_t keepUserKey(Engine& e, int64_t user, int64_t server, const U16& keyId, EVP_PKEY* key) {
  if (ensureUserKeySchema(e.db) != 0) return VRIQ_ERR_FAILURE;
  std::vector<uint8_t> sealed;
  int32_t rc = sealPrivateKey(e.db, userKeyContext(user), key, sealed);
  if (rc != 0) return rc;
  // A replaced key keeps its place in the enumeration order.
  Stmt st(e.db,
          "INSERT INTO pki_user_keys VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(user_entry, key_folded) DO UPDATE"
          " SET server = excluded.server, key_id = excluded.key_id, sealed_private = excluded.sealed_private");
  if (!st.ok() || !st.bind(1, user).bind(2, fold(keyId)).bind(3, server).bind(4, keyId).bind(5, Bytes(sealed)).run())
    return VRIQ_ERR_FAILURE;
  return 0;
}

int32_t loadUserKey(Engine& e, int64_t user, const U16& keyId, zenc_protocol::PkeyPtr& key) {
  if (ensureUserKeySchema(e.db) != 0) return VRIQ_ERR_FAILURE;
  Bytes sealed;
  {
    Stmt st(e.db, "SELECT sealed_private FROM pki_user_keys WHERE user_entry = ?1 AND key_folded = ?2");
    if (!st.ok()) return VRIQ_ERR_FAILURE;
    const int step = st.bind(1, user).bind(2, fold(keyId)).step();
    if (step == SQLITE_DONE) return KVR_ERR_ENTRY_NOT_FOUND;
    if (step != SQLITE_ROW) return VRIQ_ERR_FAILURE;
    sealed = st.blob(0);
  }
  return openPrivateKey(e.db, userKeyContext(user), sealed, key);
}

}  // namespace kvr::services

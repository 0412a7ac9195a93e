/*
 * Keeps CA private keys, certificates and serial numbers in SQLite, with a process-wide cache of
 * opened CAs in front. loadCaKey reads the row first and uses the cached key when the sealed bytes
 * still match; otherwise it unseals the key, parses the certificate and caches both. Serials go
 * through reserveSerials into a table, then through poolSerials into the cache, where takeSerial
 * hands them out. One mutex guards the cache, while database work relies on the caller's
 * connection and transaction.
 */
#include "services/ca/ca_store.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "engine/sql.h"
#include "engine/store.h"
#include "engine/vqp_link.h"
#include "services/common/pki_directory.h"
#include "services/sealing/sealed_secrets.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

// Run in order, so the table exists before its index. The (ca_entry, serial) primary key is what
// lets reserveSerials detect a repeat; two CAs may hold the same serial.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS pki_ca_keys(ca_entry INTEGER PRIMARY KEY"
    " REFERENCES entries(id) ON DELETE CASCADE, host_server INTEGER NOT NULL,"
    " sealed_private BLOB NOT NULL, certificate BLOB NOT NULL,"
    " valid_from INTEGER NOT NULL, valid_to INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS pki_ca_keys_host ON pki_ca_keys(host_server)",
    "CREATE TABLE IF NOT EXISTS pki_ca_serials(ca_entry INTEGER NOT NULL"
    " REFERENCES entries(id) ON DELETE CASCADE, serial BLOB NOT NULL, reserved INTEGER NOT NULL,"
    " PRIMARY KEY(ca_entry, serial))",
};

// Spare draws beyond the number asked for: 64 serials may take 72 draws, so 8 duplicates are
// tolerated and a ninth fails the call.
constexpr int kSerialAttempts = 8;

struct OpenedCa {
  Bytes identity;  // the row's sealed key
  p::PkeyPtr key;
  p::X509Ptr cert;
  std::vector<std::vector<uint8_t>> serials;
};

// The lock covers the map and the serial pools in it. Callers get their own references or
// moved-out serials, not pointers into the map, so an entry can be replaced while its key is in
// use.
struct OpenedCas {
  std::mutex lock;
  std::map<int64_t, OpenedCa> byEntry;
};

OpenedCas& opened() {
  static OpenedCas* o = new OpenedCas;  // verbs may run while the process exits
  return *o;
}

// References to the opened CA's key and certificate when it is the one of that identity.
bool openedCa(int64_t caEntry, const Bytes& identity, p::PkeyPtr& key, p::X509Ptr& cert) {
  OpenedCas& o = opened();
  std::lock_guard<std::mutex> hold(o.lock);
  auto it = o.byEntry.find(caEntry);
  // After a key is replaced the old entry stays in the map until keepOpened overwrites it; the
  // mismatch sends loadCaKey back to the row.
  if (it == o.byEntry.end() || it->second.identity != identity) return false;
  // The count goes up before the smart pointer takes the raw pointer, since that pointer will free
  // one reference and the map still needs its own.
  if (EVP_PKEY_up_ref(it->second.key.get()) != 1) return false;
  key.reset(it->second.key.get());
  if (X509_up_ref(it->second.cert.get()) != 1) return false;
  cert.reset(it->second.cert.get());
  return true;
}

void keepOpened(int64_t caEntry, const Bytes& identity, EVP_PKEY* key, X509* cert) {
  // Failing here just leaves the CA uncached, and the next loadCaKey unseals the key again.
  if (EVP_PKEY_up_ref(key) != 1) return;
  p::PkeyPtr k(key);
  if (X509_up_ref(cert) != 1) return;
  p::X509Ptr c(cert);
  OpenedCas& o = opened();
  std::lock_guard<std::mutex> hold(o.lock);
  OpenedCa& slot = o.byEntry[caEntry];
  // This also empties the serial pool. Serials pooled for the earlier entry stay in
  // pki_ca_serials, so they are skipped, not reused.
  slot = OpenedCa{identity, std::move(k), std::move(c), {}};
}

// A serial: 16 random octets, the first in 0x40..0x7F (positive, all 16 in its DER).
bool randomSerial(std::vector<uint8_t>& s) {
  s.assign(kSerialOctets, 0);
  if (RAND_bytes(s.data(), int(s.size())) != 1) return false;
  // 0xC3 becomes 0x43 and 0x05 becomes 0x45. A clear top bit spares DER a leading zero octet, and
  // the set next bit keeps the first octet from being zero.
  s[0] = uint8_t((s[0] & 0x7F) | 0x40);
  return true;
}

std::string sealContext(int64_t caEntry) { return "pki ca key " + std::to_string(caEntry); }

// UTC seconds since 1970, clamped to 32 bits: a time before 1970 or one that cannot be converted
// gives 0, a date in 2200 gives 4294967295.
uint32_t timeWord(const ASN1_TIME* t) {
  struct tm tm {};
  if (ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  int64_t seconds = int64_t(timegm(&tm));
  if (seconds < 0) return 0;
  return seconds > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(seconds);
}

}  // namespace

int32_t ensureCaSchema(sqlite3* db) {
  if (!db) return VRIQ_ERR_FAILURE;
  for (const char* sql : kSchema) {
    Stmt st(db, sql);  // prepared once per connection: this runs before every CA verb
    if (!st.ok() || !st.run()) return VRIQ_ERR_FAILURE;
  }
  return 0;
}

bool caHasKey(sqlite3* db, int64_t caEntry) {
  Stmt st(db, "SELECT 1 FROM pki_ca_keys WHERE ca_entry = ?1");
  return st.ok() && st.bind(1, caEntry).step() == SQLITE_ROW;
}

int32_t sealPrivateKey(sqlite3* db, const std::string& context, EVP_PKEY* key, std::vector<uint8_t>& sealed) {
  int n = i2d_PrivateKey(key, nullptr);
  if (n <= 0) return VRIQ_ERR_FAILURE;
  p::SecretBytes der(static_cast<size_t>(n));  // sized before the key goes in
  // i2d advances the pointer it is given, so it gets a copy and der keeps its start.
  unsigned char* q = der.data();
  if (i2d_PrivateKey(key, &q) != n) return VRIQ_ERR_FAILURE;
  return sealSecret(db, context, der, sealed);
}

int32_t openPrivateKey(sqlite3* db, const std::string& context, const std::vector<uint8_t>& sealed,
                       p::PkeyPtr& key) {
  p::SecretBytes der;
  const int32_t opened = openSecret(db, context, sealed, der);
  if (opened != 0) return opened;
  const unsigned char* q = der.data();
  p::PkeyPtr k(d2i_AutoPrivateKey(nullptr, &q, long(der.size())));
  // Octets left over after the key are refused, and the caller's key changes only on success.
  if (!k || q != der.data() + der.size()) return VRIQ_ERR_FAILURE;
  key = std::move(k);
  return 0;
}

std::string kmoKeyContext(int64_t kmo) { return "kmo private key " + std::to_string(kmo); }

int32_t storeCaKey(sqlite3* db, int64_t caEntry, int64_t hostServer, EVP_PKEY* key, X509* cert) {
  std::vector<uint8_t> sealed;
  int32_t rc = sealPrivateKey(db, sealContext(caEntry), key, sealed);
  if (rc != 0) return rc;
  int m = i2d_X509(cert, nullptr);
  if (m <= 0) return VRIQ_ERR_FAILURE;
  Bytes certDer(static_cast<size_t>(m));
  unsigned char* q = certDer.data();
  if (i2d_X509(cert, &q) != m) return VRIQ_ERR_FAILURE;
  // The new row has new sealed bytes, which is what retires a cached entry; the cache itself is
  // not touched here.
  Stmt put(db, "INSERT OR REPLACE INTO pki_ca_keys VALUES(?1, ?2, ?3, ?4, ?5, ?6)");  // an import replaces
  put.bind(1, caEntry).bind(2, hostServer).bind(3, sealed).bind(4, certDer);
  put.bind(5, int64_t(timeWord(X509_get0_notBefore(cert)))).bind(6, int64_t(timeWord(X509_get0_notAfter(cert))));
  return put.run() ? 0 : VRIQ_ERR_FAILURE;
}

int32_t loadCaKey(sqlite3* db, int64_t caEntry, p::PkeyPtr& key, p::X509Ptr& cert, std::vector<uint8_t>* identity) {
  Bytes sealed, certDer;
  {
    // Read even when the CA is cached, because the row's sealed bytes decide whether the cached
    // copy is current.
    Stmt st(db, "SELECT sealed_private, certificate FROM pki_ca_keys WHERE ca_entry = ?1");
    if (!st.ok()) return VRIQ_ERR_FAILURE;
    int step = st.bind(1, caEntry).step();
    if (step == SQLITE_DONE) return VRIQ_ERR_NO_ORGANIZATIONAL_CA;
    if (step != SQLITE_ROW) return VRIQ_ERR_FAILURE;
    sealed = st.blob(0);
    certDer = st.blob(1);
  }
  if (identity) *identity = sealed;
  if (openedCa(caEntry, sealed, key, cert)) return 0;
  p::PkeyPtr k;
  if (openPrivateKey(db, sealContext(caEntry), sealed, k) != 0) return VRIQ_ERR_FAILURE;
  const unsigned char* c = certDer.data();
  p::X509Ptr x(d2i_X509(nullptr, &c, long(certDer.size())));
  if (!x || c != certDer.data() + certDer.size()) return VRIQ_ERR_FAILURE;
  // Cached only once both have parsed. keepOpened takes its own references, so k and x can still
  // move to the caller.
  keepOpened(caEntry, sealed, k.get(), x.get());
  key = std::move(k);
  cert = std::move(x);
  return 0;
}

int32_t newSerial(sqlite3* db, int64_t caEntry, std::vector<uint8_t>& serial) {
  std::vector<std::vector<uint8_t>> fresh;
  int32_t rc = reserveSerials(db, caEntry, 1, fresh);
  if (rc == 0) serial.swap(fresh[0]);
  return rc;
}

int32_t reserveSerials(sqlite3* db, int64_t caEntry, size_t count, std::vector<std::vector<uint8_t>>& fresh) {
  std::vector<std::vector<uint8_t>> made;
  Stmt put(db, "INSERT OR IGNORE INTO pki_ca_serials VALUES(?1, ?2, ?3)");
  if (!put.ok()) return VRIQ_ERR_FAILURE;
  for (size_t attempts = 0; made.size() < count; ++attempts) {
    std::vector<uint8_t> s;
    if (attempts >= count + kSerialAttempts || !randomSerial(s)) return VRIQ_ERR_FAILURE;
    put.reset();
    put.bind(1, caEntry).bind(2, s).bind(3, int64_t(std::time(nullptr)));
    if (put.step() != SQLITE_DONE) return VRIQ_ERR_FAILURE;
    // OR IGNORE lets a duplicate step succeed with zero changed rows, so the change count, not the
    // step result, shows that a serial is new.
    if (sqlite3_changes(db) == 1) made.push_back(std::move(s));  // else one it had: try again
  }
  fresh.swap(made);
  return 0;
}

void poolSerials(int64_t caEntry, const std::vector<uint8_t>& identity, std::vector<std::vector<uint8_t>>& fresh) {
  OpenedCas& o = opened();
  std::lock_guard<std::mutex> hold(o.lock);
  auto it = o.byEntry.find(caEntry);
  // On this return fresh keeps its serials; after a hand-over it is empty.
  if (it == o.byEntry.end() || it->second.identity != identity) return;
  for (auto& s : fresh) it->second.serials.push_back(std::move(s));
  fresh.clear();
}

// The count is a snapshot: another thread may take the last serial once the lock is released, so
// takeSerial's result still has to be checked.
size_t pooledSerials(int64_t caEntry, const std::vector<uint8_t>& identity) {
  OpenedCas& o = opened();
  std::lock_guard<std::mutex> hold(o.lock);
  auto it = o.byEntry.find(caEntry);
  return it == o.byEntry.end() || it->second.identity != identity ? 0 : it->second.serials.size();
}

bool takeSerial(int64_t caEntry, const std::vector<uint8_t>& identity, std::vector<uint8_t>& serial) {
  OpenedCas& o = opened();
  std::lock_guard<std::mutex> hold(o.lock);
  auto it = o.byEntry.find(caEntry);
  if (it == o.byEntry.end() || it->second.identity != identity || it->second.serials.empty()) return false;
  serial.swap(it->second.serials.back());
  it->second.serials.pop_back();
  return true;
}

int32_t loadCaKeyAndCertificate(uint32_t caEntryId, p::PkeyPtr& key, p::X509Ptr& cert) {
  // The lease is held until return; the references handed out stay valid after it ends.
  StoreLease lease = leaseStore();
  if (ensureCaSchema(lease.db) != 0) return VRIQ_ERR_FAILURE;
  return loadCaKey(lease.db, caEntryId, key, cert);
}

bool hostedCaValidity(uint32_t serverId, uint32_t& validFrom, uint32_t& validTo) {
  Call hold;
  if (hold.rc) return false;
  Engine& e = hold.engine;
  // Only the tree's CA speaks for its host: another object of the CA class may name the
  // same server and hold a key of its own.
  int64_t ca = 0;
  if (ensureCaSchema(e.db) != 0 || treeCaEntry(e, ca) != 0) return false;
  Stmt st(e.db, "SELECT valid_from, valid_to FROM pki_ca_keys WHERE ca_entry = ?1 AND host_server = ?2");
  // The outputs are written only when a row matches both the tree's CA and this server.
  if (!st.ok() || st.bind(1, ca).bind(2, int64_t(serverId)).step() != SQLITE_ROW) return false;
  validFrom = uint32_t(st.integer(0));
  validTo = uint32_t(st.integer(1));
  return true;
}

}  // namespace kvr::services

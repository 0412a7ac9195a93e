/*
 * Keeps each server's PKI settings in two SQLite tables and packs them into the server information
 * reply. loadPkiConfig answers with defaultPkiConfig for a server without a row, and
 * storePkiConfig replaces or removes what is stored. applyHostedCa changes only the structure it
 * is given, so the hosted CA's dates are not saved by it. buildServerInformation writes the fields
 * a mask selects. The one piece of shared state in memory is the atomic pointer to the hosted CA
 * source.
 */
#include "vqp/pki_config.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/vqp_link.h"
#include "engine/transaction.h"
#include "vqp/sqlite_statement.h"
#include "vqp/wire_le.h"
#include "vriq/vriq_codes.h"

namespace kvr::vqp {

namespace {

constexpr uint32_t kDefaultKeySize = 4096;
constexpr uint32_t kDefaultSigning = 0x4 | 0x8 | 0x10 | 0x20;  // sha1, sha256, sha384, sha512

// The first table has one row per server and the second one row per server and algorithm bit. The
// INSERT statements below give values by position, so the column order here must match their
// parameter numbers.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS vqp_pki_config("
    " server_id INTEGER PRIMARY KEY, version INTEGER NOT NULL,"
    " key_generation_algorithms INTEGER NOT NULL, signing_algorithms INTEGER NOT NULL,"
    " ca_state INTEGER NOT NULL,"
    " valid_from_1 INTEGER NOT NULL, valid_to_1 INTEGER NOT NULL,"
    " valid_from_2 INTEGER NOT NULL, valid_to_2 INTEGER NOT NULL,"
    " valid_from_3 INTEGER NOT NULL, valid_to_3 INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS vqp_pki_key_sizes("
    " server_id INTEGER NOT NULL, algorithm_bit INTEGER NOT NULL,"
    " max_key_encrypt INTEGER NOT NULL, max_signing INTEGER NOT NULL,"
    " max_data_encrypt INTEGER NOT NULL, PRIMARY KEY(server_id, algorithm_bit));";

int32_t ensureSchema(sqlite3* db) {
  return sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : VRIQ_ERR_FAILURE;
}

// Reads 64 bits and keeps the low 32, so the full unsigned range, 0xFFFFFFFF included, comes back
// intact.
uint32_t column32(sqlite3_stmt* s, int i) { return uint32_t(sqlite3_column_int64(s, i)); }

// Writes sizes in ascending bit order with no index beside them, so the reader needs the same
// mask: 0x5 yields sizes[0] and then sizes[2].
void putSizes(WireWriter& w, uint32_t algorithms, const uint32_t* sizes) {
  for (int bit = 0; bit < 32; ++bit)
    if (algorithms & (1u << bit)) w.u32(sizes[bit]);
}

// Atomic, so the source can be set while other threads are in applyHostedCa. Null means there is
// no source.
std::atomic<HostedCaSource> hostedCaSource{nullptr};

constexpr uint32_t kCaOperational = 1;

}  // namespace

void setHostedCaSource(HostedCaSource source) { hostedCaSource.store(source); }

// Leaves the config as it is when no source is set or the source reports nothing for this server.
void applyHostedCa(uint32_t serverId, KVR_PkiConfig& config) {
  HostedCaSource source = hostedCaSource.load();
  uint32_t from = 0, to = 0;
  if (!source || !source(serverId, from, to)) return;
  // Only a zero state is raised; a state that was configured explicitly stays.
  if (config.caState == 0) config.caState = kCaOperational;
  // The first period becomes the overlap of the configured and the CA's dates: 100 to 500 with 200
  // to 900 gives 200 to 500. The second is the CA's own period, and the third is left alone.
  config.validFrom[0] = std::max(config.validFrom[0], from);
  config.validTo[0] = std::min(config.validTo[0], to);
  config.validFrom[1] = from;
  config.validTo[1] = to;
}

KVR_PkiConfig defaultPkiConfig() {
  KVR_PkiConfig c;
  std::memset(&c, 0, sizeof c);
  c.version = kDefaultPkiVersion;
  c.keyGenerationAlgorithms = kAlgorithmRsa;
  c.signingAlgorithms = kDefaultSigning;
  c.caState = 0;
  for (int i = 0; i < 3; ++i) {
    // The widest range, so the overlap taken in applyHostedCa comes out as exactly the CA's
    // period.
    c.validFrom[i] = 0;
    c.validTo[i] = 0xFFFFFFFFu;
  }
  // The size arrays are indexed by algorithm bit. Only entry 0 gets a default, and the others stay
  // zero from the memset.
  c.maxKeyEncryptKeySize[0] = kDefaultKeySize;
  c.maxSigningKeySize[0] = kDefaultKeySize;
  c.maxDataEncryptKeySize[0] = kDefaultKeySize;
  return c;
}

// The output is assigned only on success, so a database error leaves the caller's structure
// unchanged.
int32_t loadPkiConfig(uint32_t serverId, KVR_PkiConfig& out) {
  StoreLease lease = leaseStore();
  if (!lease.db || ensureSchema(lease.db) != 0) return VRIQ_ERR_FAILURE;
  Statement row(lease.db,
                "SELECT version, key_generation_algorithms, signing_algorithms, ca_state,"
                " valid_from_1, valid_to_1, valid_from_2, valid_to_2, valid_from_3, valid_to_3"
                " FROM vqp_pki_config WHERE server_id = ?1");
  if (!row.ok()) return VRIQ_ERR_FAILURE;
  row.bind(1, serverId);
  int step = row.step();
  // No row is a normal case and yields the defaults; a step that returns neither a row nor done is
  // an error.
  if (step == SQLITE_DONE) {
    out = defaultPkiConfig();
    return 0;
  }
  if (step != SQLITE_ROW) return VRIQ_ERR_FAILURE;
  KVR_PkiConfig c;
  std::memset(&c, 0, sizeof c);
  sqlite3_stmt* s = row.get();
  c.version = column32(s, 0);
  c.keyGenerationAlgorithms = column32(s, 1);
  c.signingAlgorithms = column32(s, 2);
  c.caState = column32(s, 3);
  for (int i = 0; i < 3; ++i) {
    // The three periods occupy columns 4 to 9 in pairs; i = 1 reads columns 6 and 7.
    c.validFrom[i] = column32(s, 4 + 2 * i);
    c.validTo[i] = column32(s, 5 + 2 * i);
  }
  Statement sizes(lease.db,
                  "SELECT algorithm_bit, max_key_encrypt, max_signing, max_data_encrypt"
                  " FROM vqp_pki_key_sizes WHERE server_id = ?1");
  if (!sizes.ok()) return VRIQ_ERR_FAILURE;
  sizes.bind(1, serverId);
  while ((step = sizes.step()) == SQLITE_ROW) {
    uint32_t bit = column32(sizes.get(), 0);
    // Keeps a stored bit number from indexing past the 32 array entries. A negative one turns into
    // a large unsigned value and is skipped too.
    if (bit >= 32) continue;
    c.maxKeyEncryptKeySize[bit] = column32(sizes.get(), 1);
    c.maxSigningKeySize[bit] = column32(sizes.get(), 2);
    c.maxDataEncryptKeySize[bit] = column32(sizes.get(), 3);
  }
  // The loop also ends on an error, and without this test a partly read set of sizes would pass as
  // complete.
  if (step != SQLITE_DONE) return VRIQ_ERR_FAILURE;
  out = c;
  return 0;
}

// Deletes the server's rows in both tables and then inserts the new ones, so sizes that are no
// longer set do not linger. A null config stops after the deletes, and later loads return the
// defaults. The commit is reached only when each statement has succeeded.
int32_t storePkiConfig(uint32_t serverId, const KVR_PkiConfig* config) {
  StoreLease lease = leaseStore();
  if (!lease.db || ensureSchema(lease.db) != 0) return VRIQ_ERR_FAILURE;
  Transaction tx(lease.db);
  if (!tx.ok()) return tx.status();
  for (const char* sql : {"DELETE FROM vqp_pki_config WHERE server_id = ?1",
                          "DELETE FROM vqp_pki_key_sizes WHERE server_id = ?1"}) {
    Statement del(lease.db, sql);
    if (!del.ok()) return VRIQ_ERR_FAILURE;
    del.bind(1, serverId);
    if (del.step() != SQLITE_DONE) return VRIQ_ERR_FAILURE;
  }
  if (config) {
    Statement put(lease.db,
                  "INSERT INTO vqp_pki_config VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (!put.ok()) return VRIQ_ERR_FAILURE;
    put.bind(1, serverId);
    put.bind(2, config->version);
    put.bind(3, config->keyGenerationAlgorithms);
    put.bind(4, config->signingAlgorithms);
    put.bind(5, config->caState);
    for (int i = 0; i < 3; ++i) {
      // The periods take parameters 6 to 11 in pairs; i = 2 binds 10 and 11.
      put.bind(6 + 2 * i, config->validFrom[i]);
      put.bind(7 + 2 * i, config->validTo[i]);
    }
    if (put.step() != SQLITE_DONE) return VRIQ_ERR_FAILURE;
    for (uint32_t bit = 0; bit < 32; ++bit) {
      // A bit with three zero sizes gets no row, and loadPkiConfig restores it as zeros through
      // its memset.
      if (!config->maxKeyEncryptKeySize[bit] && !config->maxSigningKeySize[bit] &&
          !config->maxDataEncryptKeySize[bit])
        continue;
      Statement size(lease.db, "INSERT INTO vqp_pki_key_sizes VALUES (?1, ?2, ?3, ?4, ?5)");
      if (!size.ok()) return VRIQ_ERR_FAILURE;
      size.bind(1, serverId);
      size.bind(2, bit);
      size.bind(3, config->maxKeyEncryptKeySize[bit]);
      size.bind(4, config->maxSigningKeySize[bit]);
      size.bind(5, config->maxDataEncryptKeySize[bit]);
      if (size.step() != SQLITE_DONE) return VRIQ_ERR_FAILURE;
    }
  }
  return tx.commit();
}

// Fields follow in a fixed order without tags, so a reader can find them only by knowing the mask.
// Bits outside kInfoAll are dropped first, and the returned mask, when asked for, shows what was
// really answered.
void buildServerInformation(const KVR_PkiConfig& c, uint32_t mask, std::vector<uint8_t>& out) {
  out.clear();
  uint32_t answered = mask & kInfoAll;
  WireWriter w(out);
  if (answered & kInfoReturnedMask) w.u32(answered);
  if (answered & kInfoVersion) w.u32(c.version);
  if (answered & kInfoKeyGeneration) {
    w.u32(c.keyGenerationAlgorithms);
    putSizes(w, c.keyGenerationAlgorithms, c.maxKeyEncryptKeySize);
  }
  if (answered & kInfoSigning) {
    w.u32(c.signingAlgorithms);
    // The sizes after the signing algorithms follow the key generation mask, not the signing one,
    // since key sizes belong to key algorithms.
    putSizes(w, c.keyGenerationAlgorithms, c.maxSigningKeySize);
  }
  if (answered & kInfoCaState) w.u32(c.caState);
  const uint32_t pairs[3] = {kInfoValidity1, kInfoValidity2, kInfoValidity3};
  for (int i = 0; i < 3; ++i) {
    if (answered & pairs[i]) {
      w.u32(c.validFrom[i]);
      w.u32(c.validTo[i]);
    }
  }
  // No mask precedes these sizes; which algorithms they belong to follows from the key generation
  // mask.
  if (answered & kInfoDataEncryption)
    putSizes(w, c.keyGenerationAlgorithms, c.maxDataEncryptKeySize);
}

}  // namespace kvr::vqp

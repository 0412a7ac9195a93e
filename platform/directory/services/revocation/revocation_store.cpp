/*
 * Keeps each CA's revoked serials and highest CRL number in two SQLite tables. The schema call
 * must come first, as the other statements name those tables. No function opens a transaction, so
 * the caller's commit or rollback decides what stays.
 */
#include "services/revocation/revocation_store.h"

#include "engine/sql.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

// SQLite acts on these cascades only while foreign_keys is on for the connection.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS pki_revoked(ca_entry INTEGER NOT NULL"
    " REFERENCES entries(id) ON DELETE CASCADE, serial BLOB NOT NULL, revoked INTEGER NOT NULL,"
    " reason INTEGER NOT NULL, comment BLOB NOT NULL, PRIMARY KEY(ca_entry, serial)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS pki_crl_numbers(ca_entry INTEGER PRIMARY KEY"
    " REFERENCES entries(id) ON DELETE CASCADE, last_number INTEGER NOT NULL);";

}  // namespace

int32_t ensureRevocationSchema(sqlite3* db) {
  return db && sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : VRIQ_ERR_FAILURE;
}

int32_t recordRevocation(sqlite3* db, int64_t caEntry, const std::vector<uint8_t>& serial, int64_t revoked,
                         uint32_t reason, const std::u16string& comment, bool& already) {
  Stmt put(db, "INSERT OR IGNORE INTO pki_revoked VALUES(?1, ?2, ?3, ?4, ?5)");
  put.bind(1, caEntry).bind(2, serial).bind(3, revoked).bind(4, int64_t{reason}).bind(5, comment);
  if (!put.run()) return VRIQ_ERR_FAILURE;
  // An insert ignored for a duplicate (ca_entry, serial) changes 0 rows; read this before another
  // write on the connection resets the count.
  already = sqlite3_changes(db) == 0;
  return 0;
}

int32_t lastCrlNumber(sqlite3* db, int64_t caEntry, uint32_t& number, bool& found) {
  Stmt st(db, "SELECT last_number FROM pki_crl_numbers WHERE ca_entry = ?1");
  if (!st.ok()) return VRIQ_ERR_FAILURE;
  st.bind(1, caEntry);
  const int step = st.step();
  found = step == SQLITE_ROW;
  number = found ? static_cast<uint32_t>(st.integer(0)) : 0;
  // No row is a valid answer, so only a step that is neither ROW nor DONE fails.
  return found || step == SQLITE_DONE ? 0 : VRIQ_ERR_FAILURE;
}

int32_t recordCrlNumber(sqlite3* db, int64_t caEntry, uint32_t number) {
  // The count never drops: with 7 stored, recording 5 leaves 7.
  Stmt put(db,
           "INSERT INTO pki_crl_numbers VALUES(?1, ?2) ON CONFLICT(ca_entry) DO UPDATE SET"
           " last_number = max(last_number, excluded.last_number)");
  put.bind(1, caEntry).bind(2, int64_t{number});
  return put.run() ? 0 : VRIQ_ERR_FAILURE;
}

int32_t revokedEntries(sqlite3* db, int64_t caEntry, std::vector<RevokedEntry>& out) {
  // Blobs compare bytewise, so 02 01 05 precedes 02 02 01 00.
  Stmt st(db, "SELECT serial, revoked, reason FROM pki_revoked WHERE ca_entry = ?1 ORDER BY serial");
  if (!st.ok()) return VRIQ_ERR_FAILURE;
  st.bind(1, caEntry);
  std::vector<RevokedEntry> entries;
  int step = SQLITE_ROW;
  while ((step = st.step()) == SQLITE_ROW)
    entries.push_back(RevokedEntry{st.blob(0), st.integer(1), static_cast<uint32_t>(st.integer(2))});
  // A scan that breaks off leaves out untouched, so no partial list gets signed.
  if (step != SQLITE_DONE) return VRIQ_ERR_FAILURE;
  out.swap(entries);
  return 0;
}

}  // namespace kvr::services

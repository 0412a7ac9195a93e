/*
 * Keeps the network addresses of server entries and reads them back. Each address is a row with
 * its DNS names in rows of their own, so its names take a further query by address id. Adding
 * writes an address and its names in one transaction, and filling a record reads the server's
 * name, addresses and DNS names under one snapshot.
 */
#include "engine/servers.h"

#include "engine/sql.h"
#include "engine/statements.h"
#include "engine/transaction.h"

namespace kvr {

std::vector<StoredAddress> serverAddresses(Engine& e, int64_t server) {
  std::vector<StoredAddress> r;
  Stmt st(e.db, server ? sql::kServerAddresses : sql::kAllAddresses);
  if (server) st.bind(1, server);
  while (st.step() == SQLITE_ROW) {
    StoredAddress a;
    a.id = st.integer(0);
    a.server = st.integer(1);
    a.type = static_cast<uint32_t>(st.integer(2));
    a.port = static_cast<uint16_t>(st.integer(3));
    a.ip = st.blob(4);
    a.cost = static_cast<uint32_t>(st.integer(5));
    r.push_back(std::move(a));
  }
  return r;
}

std::vector<U16> dnsNamesOf(Engine& e, int64_t address) {
  std::vector<U16> r;
  Stmt st(e.db, sql::kDnsNames);
  st.bind(1, address);
  while (st.step() == SQLITE_ROW) r.push_back(st.units(0));
  return r;
}

int32_t addServerAddress(Engine& e, int64_t server, uint32_t type, const Bytes& ip, uint16_t port,
                         uint32_t cost, const std::vector<U16>& dnsNames) {
  if (!e.isServer(server)) return KVR_ERR_ENTRY_NOT_FOUND;
  // IP transports take their address sizes; another transport any address of 1 to 32 bytes.
  const bool v4 = type == KVR_ADDRESS_TCP || type == KVR_ADDRESS_UDP;
  const bool v6 = type == KVR_ADDRESS_TCP6 || type == KVR_ADDRESS_UDP6;
  // A TCP address of 16 bytes is refused, as is a TCP6 address of 4; a transport outside these
  // four may use 10.
  if (v4 ? ip.size() != 4 : v6 ? ip.size() != 16 : ip.empty() || ip.size() > 32) return VRIQ_ERR_BAD_PARAMETER;
  // The returns below skip the commit, so an address is not committed without all its names.
  Transaction t(e.db);
  if (!t.ok()) return t.status();
  Stmt st(e.db, sql::kInsertAddress);
  if (!st.bind(1, server).bind(2, int64_t{type}).bind(3, int64_t{port}).bind(4, ip).bind(5, int64_t{cost}).run())
    return VRIQ_ERR_FAILURE;
  // Must be read before the loop, whose inserts change the last row id.
  int64_t id = sqlite3_last_insert_rowid(e.db);
  for (const U16& n : dnsNames) {
    Stmt d(e.db, sql::kInsertDnsName);
    if (!d.bind(1, id).bind(2, n).run()) return VRIQ_ERR_FAILURE;
  }
  return t.commit();
}

int32_t fillServerRecord(Engine& e, int64_t server, ServerRecord& out) {
  ReadSnapshot reads(e.db);
  // Cleared before the server check, so a failed call leaves an empty record and not an earlier
  // server's data.
  out = ServerRecord{};
  if (!e.isServer(server)) return KVR_ERR_ENTRY_NOT_FOUND;
  out.entryId = static_cast<uint32_t>(server);
  out.dn = e.fullName(server);
  for (const StoredAddress& a : serverAddresses(e, server)) {
    NetworkAddress n;
    n.type = a.type;
    n.bytes = a.ip;
    n.dnsNames = dnsNamesOf(e, a.id);
    out.addresses.push_back(std::move(n));
  }
  return 0;
}

}  // namespace kvr

// Connections to servers by name, by address and by referral; the connection table.

#include <algorithm>
#include <cstring>

#include "engine/acl.h"
#include "engine/calls.h"
#include "engine/impl.h"
#include "engine/servers.h"

namespace kvr::impl {

namespace {

// Points contexts at servers and reports what the store knows of server addresses. A name, an
// address or a referral is turned into a server's entry id, which connectContext then sets on the
// context; addresses are looked up in the list from serverAddresses. The same list fills the
// connection table and supplies the costs it is sorted by. The functions at the end answer by
// connection or entry id, and one lends out the store together with the engine's lock.
int32_t connectByName(Call& call, KVR_CONTEXT context, Context& c, const U16& name) {
  int64_t id = 0;
  int32_t rc = call.engine.resolveForContext(c, name, id);
  if (rc) return rc;
  // A name that leads to an entry other than a server gets the same answer as one that leads
  // nowhere.
  if (!call.engine.isServer(id)) return KVR_ERR_ENTRY_NOT_FOUND;
  connectContext(call.engine, context, c, id);
  return 0;
}

// The sum must follow the layout ZQCGetConnTblAddresses writes: all entries first, then each
// address as 2 port bytes plus the IP, rounded up to 8. An IPv4 address takes 6 bytes, so 8; an
// IPv6 address takes 18, so 24.
size_t tableBytes(const std::vector<StoredAddress>& all) {
  size_t n = all.size() * sizeof(KVR_ConnTableEntry);
  for (const auto& a : all) n += (2 + a.ip.size() + 7) & ~size_t{7};
  return n;
}

}  // namespace

int32_t ZQCConnectToServerByName(KVR_CONTEXT context, const KVR_UNIT* serverName) {
  ReadingCall call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  U16 name;
  if (!readUnits(serverName, name) || name.empty()) return VRIQ_ERR_BAD_PARAMETER;
  return connectByName(call, context, *c, name);
}

int32_t ZQCConnectToAddress(KVR_CONTEXT context, uint32_t options, uint32_t addressType,
                            uint32_t length, const void* address) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  if (address == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  const auto* p = static_cast<const uint8_t*>(address);
  // The length alone tells the form: 4 or 16 bytes are a bare IP, 6 or 18 start with the port.
  bool withPort = length == 6 || length == 18;
  if (!withPort && length != 4 && length != 16) return VRIQ_ERR_BAD_PARAMETER;
  // The port comes high byte first: bytes 1 and 187 give 443.
  uint16_t port = withPort ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
  Bytes ip(p + (withPort ? 2 : 0), p + length);
  for (const StoredAddress& a : serverAddresses(call.engine, 0)) {
    // Without a port, the first stored address with this IP decides the server, whatever its port.
    if (a.ip == ip && (!withPort || a.port == port)) {
      connectContext(call.engine, context, *c, a.server);
      return 0;
    }
  }
  // Nobody answers at that address.
  return KVR_ERR_RETRY_625;
}

int32_t ZQCConnectToReferral(KVR_CONTEXT context, const KVR_Replica* referral, uint32_t count) {
  Call call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(context);
  if (!c) return kBadContext;
  // A null referral and a count of 0 each select the local server by themselves.
  if (referral == nullptr || count == 0) {
    int64_t local = call.engine.localServer();
    if (local == 0) return KVR_ERR_ENTRY_NOT_FOUND;
    connectContext(call.engine, context, *c, local);
    return 0;
  }
  U16 name;
  if (!readUnits(referral[0].serverName, name) || name.empty()) return VRIQ_ERR_BAD_PARAMETER;
  return connectByName(call, context, *c, name);
}

int32_t ZQCGetServerName(KVR_CONTEXT context, KVR_UNIT* buffer, uint32_t size,
                         uint32_t* serverEntryId, uint32_t reserved) {
  Call call;
  Context* c = nullptr;
  int32_t rc = contextAtServer(call, context, c);
  if (rc) return rc;
  rc = copyOut(call.engine.fullName(c->server), buffer, size);
  // The id is written only when the name fitted; on an error the caller's variable keeps its old
  // value.
  if (rc == 0 && serverEntryId) *serverEntryId = static_cast<uint32_t>(c->server);
  return rc;
}

int32_t ZQCGetConnTblAddresses(uint32_t size, uint32_t* needed, uint32_t* count, void* buffer) {
  if (needed == nullptr || count == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Call call;
  if (call.rc) return call.rc;
  std::vector<StoredAddress> all = serverAddresses(call.engine, 0);
  size_t bytes = tableBytes(all);
  // The size is reported in 32 bits, so a larger table is refused before the cast could wrap it.
  if (bytes > 0xFFFFFFFFu) return VRIQ_ERR_FAILURE;
  *needed = static_cast<uint32_t>(bytes);
  *count = static_cast<uint32_t>(all.size());
  // A buffer that is too small is no error: the caller gets 0 and must compare its size with
  // needed. This comes before the null check so that a first call can ask for the size without a
  // buffer.
  if (size < bytes) return 0;
  if (buffer == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  auto addr = reinterpret_cast<uintptr_t>(buffer);
  auto* table = reinterpret_cast<KVR_ConnTableEntry*>((addr + 7) & ~uintptr_t{7});
  // A buffer off an 8-byte boundary is refused, not shifted, because the size reported has no room
  // for padding in front.
  if (reinterpret_cast<uintptr_t>(table) != addr) return VRIQ_ERR_BAD_PARAMETER;
  auto* heap = reinterpret_cast<uint8_t*>(table + all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const StoredAddress& a = all[i];
    heap[0] = static_cast<uint8_t>(a.port >> 8);
    heap[1] = static_cast<uint8_t>(a.port & 0xFF);
    std::memcpy(heap + 2, a.ip.data(), a.ip.size());
    table[i] = KVR_ConnTableEntry{a.type, a.cost, static_cast<uint32_t>(a.server),
                                  static_cast<uint32_t>(2 + a.ip.size()), heap};
    // The step uses the same rounding as tableBytes; if the two differed, the last address could
    // end past the size that was checked.
    heap += (2 + a.ip.size() + 7) & ~size_t{7};
  }
  return 0;
}

int32_t ZQCAdjustCostsAndSort(uint32_t count, KVR_ConnTableEntry* table) {
  if (count == 0) return 0;
  if (table == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Call call;
  if (call.rc) return call.rc;
  // Costs come from the store; the local server's addresses go first among equals.
  std::vector<StoredAddress> all = serverAddresses(call.engine, 0);
  int64_t local = call.engine.localServer();
  for (uint32_t i = 0; i < count; ++i) {
    KVR_ConnTableEntry& t = table[i];
    for (const StoredAddress& a : all) {
      // The port bytes at the front of the address are left out of the comparison. An entry that
      // matches nothing in the store keeps the cost the caller gave it.
      if (a.server == t.serverEntryId && t.address && t.length == 2 + a.ip.size() &&
          std::memcmp(t.address + 2, a.ip.data(), a.ip.size()) == 0) {
        t.cost = a.cost;
        break;
      }
    }
  }
  // Entries equal in cost and in being local or not keep their order. Costs 5 (remote), 5 (local)
  // and 2 come out as 2, 5 (local), 5 (remote).
  std::stable_sort(table, table + count, [local](const KVR_ConnTableEntry& x, const KVR_ConnTableEntry& y) {
    if (x.cost != y.cost) return x.cost < y.cost;
    return (x.serverEntryId == local) > (y.serverEntryId == local);
  });
  return 0;
}

}  // namespace kvr::impl

namespace kvr {

int32_t serverOfConnection(uint32_t connection, ServerRecord& out) {
  ReadingCall call;
  Context* c = nullptr;
  int32_t rc = contextAtServer(call, connection, c);
  if (rc) return rc;
  return fillServerRecord(call.engine, c->server, out);
}

int32_t identityOfConnection(uint32_t connection, bool& authenticated, uint32_t& identityEntryId) {
  ReadingCall call;
  if (call.rc) return call.rc;
  Context* c = call.engine.context(connection);
  if (!c) return kBadContext;
  authenticated = c->authenticated;
  identityEntryId = static_cast<uint32_t>(contextIdentity(call.engine, *c));
  return 0;
}

// The result 0 also stands for a missing entry or a call that could not start, so it does not
// prove that the entry exists.
uint32_t rightsOfIdentity(uint32_t identity, uint32_t entry, const std::u16string* attr) {
  ReadingCall call;
  if (call.rc || !call.engine.exists(entry)) return 0;
  return rightsOf(call.engine, identity, entry, attr);
}

int32_t entryOfName(const std::u16string& name, uint32_t& entry) {
  entry = 0;
  ReadingCall call;
  if (call.rc) return call.rc;
  int64_t id = 0;
  // The name is read from the root with default delimiters, so no context's base or delimiters
  // affect it.
  int32_t rc = call.engine.resolve(0, Delimiters{}, name, id);
  if (rc == 0) entry = static_cast<uint32_t>(id);
  return rc;
}

// The lock is taken before the store is opened and its handle copied, and it moves out with the
// lease. Other threads that need this mutex wait until the lease lets go of it, so a lease should
// be short; the mutex is recursive, so the holding thread can lock it again.
StoreLease leaseStore() {
  StoreLease lease;
  lease.lock = std::unique_lock<std::recursive_mutex>(Engine::instance().mutex);
  Engine::instance().ensureOpen();
  lease.db = Engine::instance().db;
  return lease;
}

}  // namespace kvr

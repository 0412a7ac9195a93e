#ifndef KVR_ENGINE_VQP_LINK_H
#define KVR_ENGINE_VQP_LINK_H

// What the engine and the VQP layer (transport, PKI services, extensions) need of each
// other. The engine implements the first group, the VQP layer the second.

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kvr {

struct NetworkAddress {
  uint32_t type = 0;                     // connection-table address type
  std::vector<uint8_t> bytes;            // 4 bytes for IPv4, 16 for IPv6
  std::vector<std::u16string> dnsNames;  // the DNS names the server reports for it
};

struct ServerRecord {
  uint32_t entryId = 0;
  std::u16string dn;  // full typed name, e.g. CN=SRV1.O=ACME.T=TREE
  std::vector<NetworkAddress> addresses;
};

// The store and the lock that serialises every use of it.
struct StoreLease {
  sqlite3* db = nullptr;
  std::unique_lock<std::recursive_mutex> lock;
};

// ---- implemented by the engine ----

// The server a connection is connected to. 0, or a directory completion code.
int32_t serverOfConnection(uint32_t connection, ServerRecord& out);

// Whether the connection is authenticated, and as which entry (0 when anonymous or when the
// identity's entry is gone).
int32_t identityOfConnection(uint32_t connection, bool& authenticated, uint32_t& identityEntryId);

// Rights of an identity (0: anonymous) on an entry as the directory's ACLs give them: entry
// rights (KVR_ENTRY_*) when attr is null, else the rights on that attribute (KVR_ATTR_*). An
// identity whose entry is gone has the rights of an anonymous one.
uint32_t rightsOfIdentity(uint32_t identity, uint32_t entry, const std::u16string* attr);

// The entry of a name (typed or not; relative names start at the tree root). 0, or a
// directory completion code.
int32_t entryOfName(const std::u16string& name, uint32_t& entry);

StoreLease leaseStore();

// ---- implemented by the VQP layer ----

// The engine calls this when a connection closes: transport and session state go with it.
void vqpConnectionClosed(uint32_t connection);

// Whether the process presents the server's credential: the file named by KVR_SERVER_KEY_FILE
// holds the store's key-encryption key, which only the store's owner can read.
bool presentsServerCredential(sqlite3* db);

}  // namespace kvr

#endif

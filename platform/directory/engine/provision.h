#ifndef KVR_ENGINE_PROVISION_H
#define KVR_ENGINE_PROVISION_H

// What provisioning and tests need beyond the client functions: opening a given store,
// a context with every right, the tree root, passwords, server addresses, partitions and
// the local server.

#include <string>
#include <vector>

#include "engine/text.h"
#include "kvr/zqc.h"

namespace kvr::provision {

// Opens (creating when needed) the store at path, or ":memory:"; drops every context.
int32_t openStore(const std::string& path);
void closeStore();

// How long a change waits for another process's write to end before it gives up with
// KVR_ERR_STORE_BUSY (5000 ms unless set); applies to the open store and the next ones.
void setBusyTimeout(int milliseconds);

// Whether ZQSLoginAsServer acts as the local server without the server's credential: yes
// for the host loader, whose modules run inside the server (and tests of stores in memory).
void trustCallersAsServer(bool trusted);

// The iteration count of new password hashes; 0 goes back to the default (600,000). For
// tests, whose logins would otherwise spend most of their time hashing.
void setPasswordIterations(int iterations);

int32_t initTree(const U16& treeName);
U16 treeName();

// A context that needs no login and holds every right; free it with ZQCFreeContext.
int32_t systemContext(KVR_CONTEXT& context);

// Entry id of a name relative to the tree root (typed or typeless); 0 when absent.
uint32_t entryId(const U16& name);
U16 fullName(uint32_t entryId);

int32_t setPassword(uint32_t entryId, const char* password, size_t length);
int32_t setPartitionRoot(uint32_t entryId);
int32_t addServerAddress(uint32_t serverId, uint32_t type, const std::vector<uint8_t>& ip, uint16_t port,
                         uint32_t cost, const std::vector<U16>& dnsNames);
int32_t setLocalServer(uint32_t serverId);
uint32_t localServer();

// Every entry with its values and addresses, one line each, for people.
std::string dump();

}  // namespace kvr::provision

#endif

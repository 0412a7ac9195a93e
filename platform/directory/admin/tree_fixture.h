#ifndef KVR_ADMIN_TREE_FIXTURE_H
#define KVR_ADMIN_TREE_FIXTURE_H

// Provisioning of a tree: the code behind kvr-admin, and the fixture that tests use.
// Names are UTF-8, relative to the tree root, typed ("OU=PKI.O=ACME") or typeless.
// Every call returns 0 or a directory completion code.

#include <cstdint>
#include <string>
#include <vector>

#include "kvr/zqc.h"

namespace kvr {

class TreeFixture {
 public:
  // Opens the store at path (":memory:" for a private one).
  explicit TreeFixture(const std::string& path = ":memory:");
  ~TreeFixture();
  TreeFixture(const TreeFixture&) = delete;
  TreeFixture& operator=(const TreeFixture&) = delete;

  int32_t status() const { return status_; }

  // Password hashes made from now on use this iteration count (the engine's is 600,000):
  // tests lower it, so that their logins do not spend their time hashing.
  static constexpr int kTestPasswordIterations = 1000;
  void setPasswordIterations(int iterations);

  int32_t initTree(const std::string& tree);
  int32_t addEntry(const std::string& parent, const std::string& rdn, const std::string& objectClass);
  int32_t addOrganization(const std::string& name);                             // O=name
  int32_t addContainer(const std::string& parent, const std::string& name);     // OU=name
  int32_t addServer(const std::string& parent, const std::string& name);        // CN=name, "VQP Server"
  // ip as dotted IPv4 or IPv6 text.
  int32_t addServerAddress(const std::string& server, const std::string& ip, uint16_t port, uint32_t cost,
                           const std::vector<std::string>& dnsNames);
  int32_t setLocalServer(const std::string& server);
  int32_t addUser(const std::string& parent, const std::string& name, const std::string& password);
  int32_t setPassword(const std::string& entry, const std::string& password);
  // Makes the entry a partition root and adds a "Replica" value for the server.
  int32_t addReplica(const std::string& partitionRoot, const std::string& server, uint32_t replicaType);
  // attribute "[Entry Rights]", "[All Attributes Rights]" or a name; subject a name or "[Public]".
  int32_t grant(const std::string& entry, const std::string& attribute, const std::string& subject,
                uint32_t privileges);
  // What a tree needs before its organizational CA is made: the Security container
  // ("CN=Security" below the tree root, where the CA object goes) with entry and attribute
  // supervisor for the administrator, and read of its attributes for the server that is to
  // host the CA (an existing server entry).
  int32_t addSecurityContainer(const std::string& admin, const std::string& caHost);
  int32_t addString(const std::string& entry, const std::string& attribute, const std::string& value);
  int32_t addOctets(const std::string& entry, const std::string& attribute, const std::vector<uint8_t>& value);

  uint32_t entryId(const std::string& name) const;
  std::string fullName(const std::string& name) const;
  std::string dump() const;

 private:
  int32_t modify(const std::string& entry, const KVR_Value& record);
  KVR_CONTEXT context_ = KVR_NO_CONTEXT;
  int32_t status_ = 0;
};

}  // namespace kvr

#endif

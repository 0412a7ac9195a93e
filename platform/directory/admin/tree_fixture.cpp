/*
 * Turns UTF-8 names and values into the directory's 16-bit texts and applies them to the store,
 * partly through the client calls in impl, partly through provision functions that take an entry
 * id. The constructor opens the store and obtains one system context, which the client calls
 * share. Creating or changing an entry takes two steps on that context: a name is resolved, then
 * the next call acts on the entry it found, so nothing may resolve another name in between.
 * Parents must exist before their children, and an entry before its password, address or grants.
 */
#include "admin/tree_fixture.h"

#include <arpa/inet.h>

#include "engine/impl.h"
#include "engine/provision.h"
#include "engine/text.h"
#include "services/register_services.h"

namespace kvr {

namespace {

// Fills a record that only borrows its pointers: the attribute name and the value must outlive the
// call that receives it, which is why callers keep converted texts in local variables.
KVR_Value record(uint32_t op, uint32_t syntax, const char16_t* attr, const void* value, uint32_t size) {
  KVR_Value r{};
  r.operation = op;
  r.syntax = syntax;
  r.valueSize = size;
  r.attributeName = attr;
  r.value = value;
  return r;
}

}  // namespace

// A failed open skips the context, which then stays KVR_NO_CONTEXT and is not freed by the
// destructor. A constructor returns no code, so callers must test status() before anything else.
TreeFixture::TreeFixture(const std::string& path) {
  services::registerServices();  // the in-process servers answer as a loaded engine's do
  status_ = provision::openStore(path);
  if (status_ == 0) status_ = provision::systemContext(context_);
}

TreeFixture::~TreeFixture() {
  if (context_ != KVR_NO_CONTEXT) impl::ZQCFreeContext(context_);
}

void TreeFixture::setPasswordIterations(int iterations) { provision::setPasswordIterations(iterations); }

int32_t TreeFixture::initTree(const std::string& tree) { return provision::initTree(fromUtf8(tree)); }

int32_t TreeFixture::addEntry(const std::string& parent, const std::string& rdn, const std::string& objectClass) {
  // The leading dot makes the name start from the tree root: "OU=PKI.O=ACME" becomes
  // ".OU=PKI.O=ACME", and an empty parent becomes ".", the root itself.
  U16 p = u"." + fromUtf8(parent);
  if (parent.empty()) p = u".";
  int32_t rc = impl::ZQCResolveName(context_, 0x44, p.c_str());
  if (rc) return rc;
  U16 name = fromUtf8(rdn), cls = fromUtf8(objectClass);
  KVR_Value r = record(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, u"Object Class", cls.c_str(), 4);
  return impl::ZQCCreateEntry(context_, name.c_str(), 1, &r);
}

int32_t TreeFixture::addOrganization(const std::string& name) { return addEntry("", "O=" + name, "Organization"); }

int32_t TreeFixture::addContainer(const std::string& parent, const std::string& name) {
  return addEntry(parent, "OU=" + name, "Organizational Unit");
}

int32_t TreeFixture::addServer(const std::string& parent, const std::string& name) {
  return addEntry(parent, "CN=" + name, "VQP Server");
}

int32_t TreeFixture::addServerAddress(const std::string& server, const std::string& ip, uint16_t port,
                                      uint32_t cost, const std::vector<std::string>& dnsNames) {
  // The server is looked up before the address is parsed, so an unknown server gives -601 even
  // when the address is malformed too.
  uint32_t id = entryId(server);
  if (id == 0) return KVR_ERR_ENTRY_NOT_FOUND;
  std::vector<uint8_t> bytes;
  uint32_t type;
  in_addr a4{};
  in6_addr a6{};
  if (inet_pton(AF_INET, ip.c_str(), &a4) == 1) {
    auto* p = reinterpret_cast<const uint8_t*>(&a4);
    bytes.assign(p, p + 4);
    type = KVR_ADDRESS_TCP;
  } else if (inet_pton(AF_INET6, ip.c_str(), &a6) == 1) {
    auto* p = reinterpret_cast<const uint8_t*>(&a6);
    bytes.assign(p, p + 16);
    type = KVR_ADDRESS_TCP6;
  } else {
    return VRIQ_ERR_BAD_PARAMETER;
  }
  std::vector<U16> names;
  for (const auto& n : dnsNames) names.push_back(fromUtf8(n));
  return provision::addServerAddress(id, type, bytes, port, cost, names);
}

int32_t TreeFixture::setLocalServer(const std::string& server) {
  uint32_t id = entryId(server);
  return id ? provision::setLocalServer(id) : KVR_ERR_ENTRY_NOT_FOUND;
}

int32_t TreeFixture::addUser(const std::string& parent, const std::string& name, const std::string& password) {
  int32_t rc = addEntry(parent, "CN=" + name, "USER");
  if (rc) return rc;
  // The name is built from the leaf upwards: "anna" under "O=ACME" gives "CN=anna.O=ACME". With an
  // empty parent the joining dot is left out.
  return setPassword("CN=" + name + (parent.empty() ? "" : "." + parent), password);
}

int32_t TreeFixture::setPassword(const std::string& entry, const std::string& password) {
  uint32_t id = entryId(entry);
  return id ? provision::setPassword(id, password.data(), password.size()) : KVR_ERR_ENTRY_NOT_FOUND;
}

int32_t TreeFixture::addReplica(const std::string& partitionRoot, const std::string& server, uint32_t type) {
  uint32_t id = entryId(partitionRoot);
  if (id == 0) return KVR_ERR_ENTRY_NOT_FOUND;
  // The entry is marked as a partition root before the value is added. Unlike grant, a replica
  // value that is already present comes back as an error.
  int32_t rc = provision::setPartitionRoot(id);
  if (rc) return rc;
  U16 s = u"." + fromUtf8(server);
  KVR_Replica replica{s.c_str(), type};
  return modify(partitionRoot, record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_REPLICA, u"Replica", &replica, sizeof replica));
}

int32_t TreeFixture::grant(const std::string& entry, const std::string& attribute, const std::string& subject,
                           uint32_t privileges) {
  U16 a = fromUtf8(attribute);
  // Bracketed subjects such as [Public] are not entry names and go in without the leading dot.
  U16 s = subject.empty() || subject[0] == '[' ? fromUtf8(subject) : u"." + fromUtf8(subject);
  KVR_ACL acl{privileges, a.c_str(), s.c_str()};
  int32_t rc = modify(entry, record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_ACL, u"ACL", &acl, sizeof acl));
  // An identical grant already in place counts as success, so addSecurityContainer can be run
  // again on the same tree.
  return rc == KVR_ERR_VALUE_PRESENT ? 0 : rc;
}

int32_t TreeFixture::addSecurityContainer(const std::string& admin, const std::string& caHost) {
  // Both names are checked before anything is created, so a misspelt one leaves the tree
  // unchanged. An existing container is reused, and the first failing grant stops the rest.
  if (entryId(admin) == 0 || entryId(caHost) == 0) return KVR_ERR_ENTRY_NOT_FOUND;
  int32_t rc = entryId("CN=Security") ? 0 : addEntry("", "CN=Security", "Security");
  if (rc == 0) rc = grant("CN=Security", "[Entry Rights]", admin, KVR_ENTRY_SUPERVISOR);
  if (rc == 0) rc = grant("CN=Security", "[All Attributes Rights]", admin, KVR_ATTR_SUPERVISOR);
  if (rc == 0) rc = grant("CN=Security", "[All Attributes Rights]", caHost, KVR_ATTR_READ);
  return rc;
}

int32_t TreeFixture::addString(const std::string& entry, const std::string& attribute, const std::string& value) {
  U16 a = fromUtf8(attribute), v = fromUtf8(value);
  // The size is in bytes and includes the zero unit: "abc" gives (3 + 1) * 2 = 8.
  return modify(entry, record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, a.c_str(), v.c_str(),
                              static_cast<uint32_t>((v.size() + 1) * 2)));
}

int32_t TreeFixture::addOctets(const std::string& entry, const std::string& attribute,
                               const std::vector<uint8_t>& value) {
  U16 a = fromUtf8(attribute);
  return modify(entry, record(KVR_MOD_ADD_VALUE, KVR_SYNTAX_OCTETS, a.c_str(), value.data(),
                              static_cast<uint32_t>(value.size())));
}

int32_t TreeFixture::modify(const std::string& entry, const KVR_Value& r) {
  U16 name = u"." + fromUtf8(entry);
  int32_t rc = impl::ZQCResolveName(context_, 0x44, name.c_str());
  return rc ? rc : impl::ZQCModifyEntry(context_, 1, &r);
}

// 0 means that no such entry exists; callers test for it before using the id.
uint32_t TreeFixture::entryId(const std::string& name) const { return provision::entryId(u"." + fromUtf8(name)); }

std::string TreeFixture::fullName(const std::string& name) const {
  uint32_t id = entryId(name);
  return id ? toUtf8(provision::fullName(id)) : std::string();
}

std::string TreeFixture::dump() const { return provision::dump(); }

}  // namespace kvr

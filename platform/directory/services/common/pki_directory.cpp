#include "services/common/pki_directory.h"

#include "engine/acl.h"
#include "engine/changes.h"
#include "engine/text.h"
#include "engine/values.h"
#include "kvr/zqc.h"

namespace kvr::services {

Context serverContext(int64_t server) {
  Context c;
  c.identity = server;
  c.loggedIn = true;
  c.authenticated = true;
  c.server = server;
  return c;
}

std::vector<Value> valuesOf(Engine& e, int64_t entry, const U16& attr) { return loadValues(e, entry, &attr); }

bool hasClass(Engine& e, int64_t entry, const U16& objectClass) {
  static const U16 kObjectClassName = u"Object Class";
  for (const Value& v : valuesOf(e, entry, kObjectClassName))
    if (equalsFolded(v.s1, objectClass)) return true;
  return false;
}

int32_t readValues(Engine& e, const Context& as, int64_t entry, const U16& attr, std::vector<Value>& out) {
  int32_t rc = checkRead(e, as, entry, attr);
  if (rc == 0) out = valuesOf(e, entry, attr);
  return rc;
}

int64_t entryNamedBy(Engine& e, const Value& v) {
  if (v.ref != 0) return e.exists(v.ref) ? v.ref : 0;
  int64_t id = 0;
  return e.resolve(0, Delimiters{}, v.s1, id) == 0 ? id : 0;
}

int32_t dnAttribute(Engine& e, int64_t entry, const U16& attr, int64_t& named) {
  for (const Value& v : valuesOf(e, entry, attr)) {
    if (v.syntax != KVR_SYNTAX_DN) continue;
    named = entryNamedBy(e, v);
    return named ? 0 : KVR_ERR_ENTRY_NOT_FOUND;
  }
  return KVR_ERR_ATTRIBUTE_NOT_FOUND;
}

int32_t dnAttribute(Engine& e, const Context& as, int64_t entry, const U16& attr, int64_t& named) {
  int32_t rc = checkRead(e, as, entry, attr);
  return rc == 0 ? dnAttribute(e, entry, attr, named) : rc;
}

int32_t treeCaEntry(Engine& e, int64_t& ca) {
  int64_t security = 0;
  if (e.resolve(0, Delimiters{}, kSecurityName, security) != 0) return VRIQ_ERR_NO_ORGANIZATIONAL_CA;
  int32_t rc = dnAttribute(e, security, kTreeCaDn, ca);
  if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND || rc == KVR_ERR_ENTRY_NOT_FOUND) return VRIQ_ERR_NO_ORGANIZATIONAL_CA;
  return rc;
}

namespace {

KVR_Value record(uint32_t operation, uint32_t syntax, const U16& attr, const void* value, uint32_t size) {
  KVR_Value r{};
  r.operation = operation;
  r.syntax = syntax;
  r.attributeName = attr.c_str();
  r.value = value;
  r.valueSize = size;
  return r;
}

}  // namespace

int32_t changeOctets(Engine& e, const Context& as, int64_t entry, uint32_t operation, const U16& attr,
                     const std::vector<uint8_t>& bytes) {
  KVR_Value r = record(operation, KVR_SYNTAX_OCTETS, attr, bytes.data(), uint32_t(bytes.size()));
  return applyRecords(e, as, entry, 1, &r, true);
}

int32_t replaceOctetValues(Engine& e, const Context& as, int64_t entry, const U16& attr,
                           const std::vector<std::vector<uint8_t>>& values) {
  std::vector<KVR_Value> records;
  for (const std::vector<uint8_t>& v : values)
    records.push_back(record(KVR_MOD_REPLACE_VALUE, KVR_SYNTAX_OCTETS, attr, v.data(), uint32_t(v.size())));
  if (records.empty()) return 0;
  return applyRecords(e, as, entry, uint32_t(records.size()), records.data(), true);
}

int32_t changeName(Engine& e, const Context& as, int64_t entry, uint32_t operation, const U16& attr,
                   const U16& name) {
  KVR_Value r = record(operation, KVR_SYNTAX_DN, attr, name.c_str(), uint32_t((name.size() + 1) * 2));
  return applyRecords(e, as, entry, 1, &r, true);
}

int32_t clearAttribute(Engine& e, const Context& as, int64_t entry, const U16& attr) {
  if (attributeSyntax(e, entry, attr) == 0) return 0;
  uint8_t none = 0;
  KVR_Value r = record(KVR_MOD_CLEAR_ATTRIBUTE, attributeSyntax(e, entry, attr), attr, &none, 0);
  return applyRecords(e, as, entry, 1, &r, true);
}

void crlDistributionPoints(Engine& e, int64_t ca, std::vector<std::string>& uris) {
  for (const Value& path : valuesOf(e, ca, kCrlConfigurationList)) {
    if (path.syntax != KVR_SYNTAX_PATH) continue;
    int64_t configuration = entryNamedBy(e, path);
    if (configuration == 0) continue;
    for (const Value& point : valuesOf(e, configuration, kDistributionPoints)) {
      std::string uri;
      bool ascii = !point.s1.empty();
      for (char16_t u : point.s1) {
        ascii = ascii && u > 0x20 && u < 0x7F;
        uri.push_back(char(u));
      }
      if (ascii) uris.push_back(uri);
    }
  }
}

}  // namespace kvr::services

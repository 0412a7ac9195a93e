#include "services/common/kmo_objects.h"

#include <algorithm>

#include "engine/acl.h"
#include "engine/changes.h"
#include "services/common/pki_directory.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

const U16 kObjectClass = u"Object Class";
const U16 kIdentifier = u" - ";

// The value of the server's own first name component ("SRV1" of CN=SRV1....).
U16 ownRdnValue(Engine& e, int64_t server) {
  ParsedName n;
  if (parseName(e.rdnOf(server), Delimiters{}, n) != 0 || n.rdns.empty() || n.rdns[0].empty()) return U16();
  return n.rdns[0][0].value;
}

// The container and the object's name component; VRIQ_ERR_FAILURE for a server without them.
int32_t placeOf(Engine& e, int64_t server, const U16& certificateName, int64_t& container, Rdn& rdn) {
  container = e.parentOf(server);
  U16 own = ownRdnValue(e, server);
  if (container == 0 || own.empty()) return VRIQ_ERR_FAILURE;
  rdn = Rdn{NamePart{u"CN", certificateName + kIdentifier + own}};
  return 0;
}

}  // namespace

U16 unescapedCertificateName(const U16& name) {
  U16 out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == u'\\' && i + 1 < name.size()) ++i;
    out.push_back(name[i]);
  }
  return out;
}

int32_t findKeyMaterialObject(Engine& e, int64_t server, const U16& certificateName, int64_t& kmo) {
  int64_t container = 0;
  Rdn rdn;
  int32_t rc = placeOf(e, server, certificateName, container, rdn);
  if (rc != 0) return rc;
  kmo = e.findChild(container, rdn);
  return kmo != 0 ? 0 : KVR_ERR_ENTRY_NOT_FOUND;
}

int32_t keyMaterialObject(Engine& e, const Context& as, int64_t server, const U16& certificateName, int64_t& kmo) {
  int64_t container = 0;
  Rdn rdn;
  int32_t rc = placeOf(e, server, certificateName, container, rdn);
  if (rc != 0) return rc;
  kmo = e.findChild(container, rdn);
  if (kmo != 0) return 0;
  rc = checkEntry(e, as, container, KVR_ENTRY_ADD);
  if (rc == 0) rc = insertEntry(e, container, rdn, kKeyMaterialClass, kmo);
  KVR_Value cls{KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, 0, 0, kObjectClass.c_str(), 0, 0, kKeyMaterialClass.c_str()};
  if (rc == 0) rc = applyRecords(e, as, kmo, 1, &cls, false);
  return rc;
}

int32_t prxServiceOf(Engine& e, const vqp::PkiCall& call, int64_t& prx) {
  int32_t rc = dnAttribute(e, call.server.entryId, kPrxServiceDn, prx);
  if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND) rc = KVR_ERR_ENTRY_NOT_FOUND;  // no PRX service object yet
  if (rc == 0) rc = vqp::requireAttributeRights(call, uint32_t(prx), kKeyMaterialDn, KVR_ATTR_WRITE);
  return rc;
}

int32_t listKeyMaterial(Engine& e, int64_t server, int64_t prx, int64_t kmo) {
  int32_t rc = changeName(e, serverContext(server), prx, KVR_MOD_ADD_VALUE, kKeyMaterialDn, e.fullName(kmo));
  return rc == KVR_ERR_VALUE_PRESENT ? 0 : rc;
}

std::vector<uint8_t> chainValue(bool root, uint16_t position, const std::vector<uint8_t>& der) {
  // Sized first: inserting after a four-byte list makes GCC 12 warn (-Warray-bounds) wrongly.
  std::vector<uint8_t> v(4 + der.size());
  v[0] = root ? 1 : 0;
  v[2] = uint8_t(position);
  v[3] = uint8_t(position >> 8);
  std::copy(der.begin(), der.end(), v.begin() + 4);
  return v;
}

}  // namespace kvr::services

// Finding the tree's organizational CA through the Security container, and the CA's list
// of CRL configurations.

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "core/session/names.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::pki::ValueReader;

constexpr uint32_t kEntryInfoSize = 65536;
constexpr uint32_t kTreeCAReadSize = 548;
constexpr uint32_t kCRLListReadSize = 65536;
constexpr uint32_t kRetryFlags = 8;

using vriq::dirContext;

// One [Public] read grant on the current entry; its result is not looked at.
void grantPublicRead(KVR_CONTEXT c, const char16_t* attribute) {
  // The grant lands on whatever entry the context last resolved to, so a caller must resolve the
  // intended entry first.
  const KVR_ACL acl{KVR_ATTR_READ, attribute, U_DS_DOT_PUBLIC_NAME};
  const KVR_Value record = vriq::pki::aclRecord(acl);
  (void)ZQCModifyEntry(c, 1, &record);
}

// "CN=Security", then "." and the name of the tree's root entry when it has one.
int32_t securityContainerName(KVR_CONTEXT c, char16_t (&name)[256]) {
  void* info = std::malloc(kEntryInfoSize);
  if (info == nullptr) return KVR_ERR_NO_MEMORY;
  int32_t rc = ZQCGetEntryInfo(c, KVR_INFO_FULL_NAME, kEntryInfoSize, info);
  if (rc == 0) {
    const char16_t* root = nullptr;
    // The entry info begins with a pointer to the root entry's name, so its bytes are copied out
    // as a pointer. The name may lie inside info, which is why joinName has to run before the
    // free.
    std::memcpy(&root, info, sizeof root);
    const bool hasRoot = root != nullptr && root[0] != 0;
    // With no root name the last two parts are null and name is the bare container. With a root
    // "T=TREE" it becomes "CN=Security.T=TREE".
    rc = vriq::pki::joinName(name, {U_SECURITY_NAME, hasRoot ? U_DOT : nullptr, hasRoot ? root : nullptr});
  }
  std::free(info);
  return rc;
}

}  // namespace

int32_t VRIQ::FindOrganizationalCA(const char16_t** caDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  // Set before any directory access: every failure leaves "CN=Security".
  SEC_unicpy(mOrganizationalCADN, U_SECURITY_NAME);
  if (caDN != nullptr) *caDN = mOrganizationalCADN;
  const KVR_CONTEXT c = dirContext(mContext);
  int32_t rc = ZQCResolveName(c, vriq::kResolveDefault, mTreeName);
  if (rc != 0) rc = ZQCResolveName(c, kRetryFlags, mTreeName);
  char16_t security[256] = {};
  if (rc == 0) rc = securityContainerName(c, security);
  if (rc == 0) rc = vriq::pki::resolveRetryAuthenticated(c, security, kRetryFlags);
  if (rc != 0) return rc;

  const char16_t* attributes[] = {UA_KVRPKI_TREE_CA_DN, nullptr};
  {
    ValueReader reader(c, attributes, KVR_INFO_VALUES, kTreeCAReadSize);
    if (!reader.allocated()) return VRIQ_ERR_NO_MEMORY;
    rc = reader.next();
    if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND || (rc == 0 && reader.count() == 0)) return VRIQ_ERR_NO_ORGANIZATIONAL_CA;
    if (rc != 0) return rc;
    const auto* value = static_cast<const char16_t*>(reader.values()[0].value);
    if (value == nullptr) return VRIQ_ERR_NO_ORGANIZATIONAL_CA;
    // A DN longer than the context's buffer is refused, never cut.
    rc = copyName(mOrganizationalCADN, value);
    if (rc != 0) return rc;
  }

  grantPublicRead(c, UA_KVRPKI_TREE_CA_DN);
  if (vriq::pki::resolveRetryAuthenticated(c, mOrganizationalCADN, kRetryFlags) != 0) return 0;
  grantPublicRead(c, UA_HOST_SERVER);
  grantPublicRead(c, UA_CROSS_CERTIFICATE_PAIR);
  return 0;
}

int32_t VRIQ::GetCAInfo(const char16_t* caDN, uint32_t* count) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  std::u16string held;  // the DN may be a text of the list emptied here
  const int32_t copied = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    if (caDN != nullptr) held = caDN;
    return 0;
  });
  if (copied != 0) return copied;
  FreeCRLConfigurations();
  if (caDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  caDN = held.c_str();
  const KVR_CONTEXT c = dirContext(mContext);
  const char16_t* attributes[] = {UA_KVRPKI_CRL_CONFIGURATION_DN_LIST, nullptr};
  ValueReader reader(c, attributes, KVR_INFO_VALUES, kCRLListReadSize);
  if (!reader.allocated()) return VRIQ_ERR_NO_MEMORY;
  int32_t rc = vriq::pki::resolveRetryAuthenticated(c, caDN, kRetryFlags);
  if (rc == 0) rc = reader.next();
  if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND) {
    if (count != nullptr) *count = 0;
    return 0;
  }
  if (rc != 0) return rc;
  for (uint32_t i = 0; i < reader.count(); ++i) {
    const KVR_Value& r = reader.values()[i];
    if (r.attributeName == nullptr || SEC_unicmp(r.attributeName, UA_KVRPKI_CRL_CONFIGURATION_DN_LIST) != 0 ||
        r.value == nullptr)
      continue;
    const auto* p = static_cast<const KVR_Path*>(r.value);
    auto* node = new (std::nothrow) crlConfigurationDNStruct{};
    if (node == nullptr) {
      rc = VRIQ_ERR_NO_MEMORY;
      break;
    }
    node->number = p->nameSpace;
    // A value that does not fit the node's fields is refused, never cut.
    if ((p->volume != nullptr && copyName(node->dn, p->volume) != 0) ||
        (p->path != nullptr && copyName(node->path, p->path) != 0)) {
      delete node;
      rc = VRIQ_ERR_BAD_PARAMETER;
      break;
    }
    node->next = mCRLConfigurations;
    mCRLConfigurations = node;
    ++mNumberOfCRLConfigurations;
  }
  // A node that could not be made ends the walk; the count says how many stay listed.
  if ((rc == 0 || rc == VRIQ_ERR_NO_MEMORY) && count != nullptr) *count = mNumberOfCRLConfigurations;
  return rc;
}

int32_t VRIQ::CRLConfigurationDN(uint32_t index, uint32_t* number, const char16_t** dn, const char16_t** path) {
  const crlConfigurationDNStruct* node = mCRLConfigurations;
  // The walk stops at the list's end, so with two nodes index 2 leaves node null and gives
  // VRIQ_ERR_NO_DATA. The strings returned below live in the node and last as long as the list
  // does.
  for (uint32_t i = 0; i < index && node != nullptr; ++i) node = node->next;
  if (node == nullptr) return VRIQ_ERR_NO_DATA;
  if (number != nullptr) *number = node->number;
  if (dn != nullptr) *dn = node->dn;
  if (path != nullptr) *path = node->path;
  return 0;
}

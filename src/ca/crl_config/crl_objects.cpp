// Creation of PKI containers, CRL configuration objects and CRL distribution points. A
// creator leaves what it made when a later step (the link) fails.

#include <new>
#include <string>

#include "ca/crl_config/crl_entries.h"
#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "osa/no_memory.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::dirContext;

KVR_Value classRecord(const char16_t* objectClass) {
  return vriq::pki::changeRecord(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, 4, UA_OBJECT_CLASS, objectClass);
}

// name "." container: the new entry's DN as the link value names it.
int32_t newEntryDN(const char16_t* name, const char16_t* containerDN, std::u16string& out) {
  return vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
    out.assign(name);
    out.push_back(u'.');
    out.append(containerDN);
    return 0;
  });
}

// Points attribute of the link object at the new entry.
int32_t writeLink(KVR_CONTEXT context, const char16_t* linkObjectDN, const char16_t* attribute,
                  const char16_t* name, const char16_t* containerDN) {
  // Holds the text that the change record is given, so it has to live until modifyOne returns.
  std::u16string dn;
  int32_t rc = newEntryDN(name, containerDN, dn);
  // Opening the link object makes it the current entry in place of the container, so the link can
  // be written only after the new entry has been created.
  if (rc == 0) rc = crlconfig::openContainer(context, linkObjectDN);
  if (rc == 0) rc = crlconfig::modifyOne(context, KVR_MOD_REPLACE_VALUE, KVR_SYNTAX_DN, 4, attribute, dn.c_str());
  return rc;
}

}  // namespace

int32_t VRIQ::CreatePKIContainer(uint32_t flags, const char16_t* name, const char16_t* containerDN,
                                 uint32_t linkType, const char16_t* linkObjectDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (flags != 0) return VRIQ_ERR_UNSUPPORTED;
  if (name == nullptr || containerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = crlconfig::openContainer(dirContext(mContext), containerDN);
  if (rc != 0) return rc;
  const KVR_Value record = classRecord(UC_KVRPKI_CONTAINER);
  rc = ZQCCreateEntry(dirContext(mContext), name, 1, &record);
  if (rc != 0 || linkObjectDN == nullptr) return rc;
  const char16_t* attribute = linkType == 1   ? UA_KVRPKI_CRL_CONTAINER_DN
                              : linkType == 2 ? UA_KVRPKI_ISSUED_CERT_CONTAINER_DN
                                              : nullptr;
  if (attribute == nullptr) return VRIQ_ERR_BAD_PARAMETER;  // the container stays
  return writeLink(dirContext(mContext), linkObjectDN, attribute, name, containerDN);
}

int32_t VRIQ::CreateCRLConfiguration(uint32_t flags, const char16_t* name, const char16_t* containerDN,
                                     const char16_t* hostServerDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (flags != 0) return VRIQ_ERR_UNSUPPORTED;
  if (name == nullptr || containerDN == nullptr || hostServerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = crlconfig::openContainer(dirContext(mContext), containerDN);
  if (rc != 0) return rc;
  uint32_t units = 0;
  while (hostServerDN[units] != 0) ++units;
  const KVR_Value records[2] = {
      classRecord(UC_KVRPKI_CRL_CONFIGURATION),
      vriq::pki::changeRecord(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_DN, (units + 1) * 2, UA_HOST_SERVER, hostServerDN)};
  return ZQCCreateEntry(dirContext(mContext), name, 2, records);
}

int32_t VRIQ::CreateCRLDistributionPoint(uint32_t flags, const char16_t* name, const char16_t* containerDN,
                                         const char16_t* linkObjectDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (flags != 0) return VRIQ_ERR_UNSUPPORTED;
  if (name == nullptr || containerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = crlconfig::openContainer(dirContext(mContext), containerDN);
  if (rc != 0) return rc;
  const KVR_Value record = classRecord(UC_CRLDISTRIBUTIONPOINT);
  rc = ZQCCreateEntry(dirContext(mContext), name, 1, &record);
  if (rc != 0 || linkObjectDN == nullptr) return rc;
  return writeLink(dirContext(mContext), linkObjectDN, UA_KVRPKI_DISTRIBUTION_POINT_DN, name, containerDN);
}

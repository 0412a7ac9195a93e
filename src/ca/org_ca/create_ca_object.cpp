// The CA's directory object with its rights, and the small user-object creator.

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "kvr/zqc.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::dirContext;

KVR_Value addAttribute(uint32_t syntax, const char16_t* attribute, const char16_t* value) {
  return vriq::pki::changeRecord(KVR_MOD_ADD_ATTRIBUTE, syntax, 4, attribute, value);
}

void undoCAObject(VRIQ& v, const char16_t* caDN, const char16_t* holderDN) {
  (void)v.DeleteObject(caDN);
  const KVR_CONTEXT c = dirContext(v.mContext);
  if (vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, holderDN) != 0) return;
  const KVR_Value remove = vriq::pki::changeRecord(KVR_MOD_REMOVE_VALUE, KVR_SYNTAX_DN,
                                                   static_cast<uint32_t>(SEC_unisize(caDN)), UA_KVRPKI_TREE_CA_DN, caDN);
  (void)ZQCModifyEntry(c, 1, &remove);
}

}  // namespace

int32_t VRIQ::CreateCAObject(const char16_t* caName, const char16_t* containerDN, const char16_t* hostServerDN,
                             const char16_t* holderDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (caName == nullptr || containerDN == nullptr || hostServerDN == nullptr || holderDN == nullptr)
    return VRIQ_ERR_BAD_PARAMETER;
  const KVR_CONTEXT c = dirContext(mContext);
  // The host server takes the creation when it can; the steps go on with whatever server
  // the context then talks to.
  if (ZQCConnectToServerByName(c, hostServerDN) == 0) (void)ZQCAuthenticateConnection(c);

  // Any resolve failure other than a missing container is returned: otherwise the entry
  // would be created below whatever entry happens to be current.
  int32_t rc = ZQCResolveName(c, vriq::kResolveDefault, containerDN);
  if (rc == KVR_ERR_ENTRY_NOT_FOUND) rc = ZQCResolveName(c, vriq::kResolveAlternate, containerDN);
  if (rc == 0) rc = ZQCAuthenticateConnection(c);
  char16_t caDN[256] = {};
  if (rc == 0) rc = vriq::pki::joinName(caDN, {caName, U_DOT, containerDN});
  if (rc != 0) return rc;

  const KVR_Value create[] = {addAttribute(KVR_SYNTAX_CLASS, UA_OBJECT_CLASS, UC_KVRPKI_CERTIFICATE_AUTHORITY),
                              addAttribute(KVR_SYNTAX_DN, UA_HOST_SERVER, hostServerDN)};
  rc = ZQCCreateEntry(c, caName, 2, create);
  if (rc != 0) return rc;
  uint32_t serverId = 0;
  rc = ZQCGetServerName(c, mDirectoryServerName, sizeof mDirectoryServerName, &serverId, 0);
  if (rc == 0) rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, caDN);
  if (rc == 0) rc = vriq::pki::grantCaToHost(c, hostServerDN);
  if (rc == 0) rc = vriq::pki::pointTreeCaDN(c, holderDN, caDN);
  // A half-made CA object would answer every retry with "entry exists": it goes again, and
  // so does a holder's value naming it.
  if (rc != 0) undoCAObject(*this, caDN, holderDN);
  return rc;
}

int32_t VRIQ::CreateUser(const char16_t* userName, const char16_t* containerDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (userName == nullptr || containerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  const KVR_CONTEXT c = dirContext(mContext);
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, containerDN);
  if (rc == 0) {
    const KVR_Value records[] = {addAttribute(KVR_SYNTAX_CLASS, UA_OBJECT_CLASS, UC_USER),
                                 addAttribute(KVR_SYNTAX_STRING, UA_SURNAME, u" ")};
    rc = ZQCCreateEntry(c, userName, 2, records);
  }
  return rc;
}

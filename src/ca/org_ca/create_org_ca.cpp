// Creating the tree's organizational CA: its directory object in the Security container,
// then the Create Organizational CA request to the server that hosts it.

#include <new>
#include <vector>

#include "ca/org_ca/org_ca_request.h"
#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/certificate_request_arguments.h"
#include "core/pki_requests/directory_steps.h"
#include "core/trace/trace.h"
#include "core/transport/pki_request.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kReplySize = 4;
constexpr uint32_t kCreateModeExisting = 1;
constexpr uint8_t kDefaultKeyUsage[2] = {0x06, 0x00};  // keyCertSign, cRLSign

struct OrgCAArguments : vriq::pki::CertificateRequestArguments {
  const char16_t* hostServerDN;
  const char16_t* caName;
  uint32_t createMode;
};

void traceNumbers(const OrgCAArguments& a, uint32_t version) {
  TraceConvert(VRIQ_TRACE_CATEGORY, "requestVerion:%d  keyType:%d  keySize:%d \n", static_cast<int>(version),
               static_cast<int>(a.keyType), static_cast<int>(a.keySize));
  TraceConvert(VRIQ_TRACE_CATEGORY, "privateKeyFlags:%d  publicKeyFlags:%d\n", static_cast<int>(a.privateKeyFlags),
               static_cast<int>(a.publicKeyFlags));
  TraceConvert(VRIQ_TRACE_CATEGORY, "signatureAlgorithm:%d  flags:%d\n", static_cast<int>(a.signatureAlgorithm),
               static_cast<int>(a.flags));
  vriq::pki::traceTime("validFrom", a.validFrom);
  vriq::pki::traceTime("validTo", a.validTo);
}

// Sends the request, once more one version lower without the directory server name when
// the service does not know the version and no extension list was given.
int32_t sendCreateCA(VRIQ& v, const OrgCAArguments& a, const vriq::pki::ExtensionRecords& records,
                     uint32_t version) {
  vriq::pki::PkiRequest payload;
  size_t lastField = 0;
  const vriq::ca::OrgCAFields fields{version,     a.keyType,  a.keySize,      a.privateKeyFlags,
                                     a.publicKeyFlags, a.signatureAlgorithm, a.flags, a.validFrom,
                                     a.validTo,   a.subjectDN, &records,      a.extensions,
                                     a.caName,    v.mDirectoryServerName};
  int32_t rc = vriq::ca::buildOrgCARequest(fields, payload, &lastField);
  std::vector<uint8_t> reply(kReplySize);
  uint32_t received = 0;
  if (rc == 0)
    rc = vriq::pki::sendPkiRequest(static_cast<uint32_t>(v.mCaConn), vriq::ca::kVerbCreateOrganizationalCA,
                                   payload, reply, &received);
  if (rc == VRIQ_ERR_UNSUPPORTED && a.extensions == nullptr) {
    --version;
    payload.setVersion(version);
    payload.truncate(lastField);
    rc = vriq::pki::sendPkiRequest(static_cast<uint32_t>(v.mCaConn), vriq::ca::kVerbCreateOrganizationalCA,
                                   payload, reply, &received);
  }
  if (rc == 0) rc = vriq::ca::readVersionReply(reply.data(), received, version);
  return rc;
}

// Undoes what CreateCAObject made: the CA object, and the container's "KVRPKI:Tree CA DN",
// which did not exist before (no CA was found) and would otherwise name a deleted object and
// make every later creation answer VRIQ_ERR_CA_EXISTS.
void rollBack(VRIQ& v, const char16_t* container) {
  (void)v.DeleteObject(v.mOrganizationalCADN);
  const auto c = vriq::dirContext(v.mContext);
  if (vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, container) != 0) return;
  KVR_Value clear{};
  clear.operation = KVR_MOD_CLEAR_ATTRIBUTE;
  clear.syntax = KVR_SYNTAX_DN;
  clear.valueSize = 4;
  clear.attributeName = UA_KVRPKI_TREE_CA_DN;
  clear.value = v.mOrganizationalCADN;
  (void)ZQCModifyEntry(c, 1, &clear);
}

// Steps after the defaults; *created tells whether this call made the CA object, container
// where.
int32_t createCA(VRIQ& v, const OrgCAArguments& a, const vriq::pki::ExtensionRecords& records, uint32_t version,
                 bool* created, char16_t (&container)[256]) {
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Server DN: %s \n", a.hostServerDN);
  int32_t rc = v.OpenCaConn(a.hostServerDN);
  if (rc != 0) return rc;
  const char16_t* found = nullptr;
  rc = v.FindOrganizationalCA(&found);
  if (rc != 0 && rc != VRIQ_ERR_NO_ORGANIZATIONAL_CA) return rc;
  const bool exists = rc == 0;
  // Without a CA this is "CN=Security", the container the CA object goes into.
  SEC_unicpy(container, v.mOrganizationalCADN);
  if (a.createMode != kCreateModeExisting) {
    if (exists) return VRIQ_ERR_CA_EXISTS;
    rc = vriq::pki::joinName(v.mOrganizationalCADN, {U_COMMON_NAME_EQUALS, a.caName, U_DOT, container});
    if (rc != 0) {
      SEC_unicpy(v.mOrganizationalCADN, container);
      return rc;
    }
    rc = v.CreateCAObject(a.caName, container, a.hostServerDN, container);
    if (rc != 0) return rc;
    *created = true;
  }
  traceNumbers(a, version);
  return sendCreateCA(v, a, records, version);
}

}  // namespace

int32_t VRIQ::CreateOrganizationalCA(const char16_t* hostServerDN, const char16_t* caName, uint32_t keyType,
                                     uint32_t keySize, const char16_t* subjectDN, uint32_t signatureAlgorithm,
                                     uint32_t flags, uint32_t validFrom, uint32_t validTo, uint32_t publicKeyFlags,
                                     uint32_t privateKeyFlags, const VRIQ_Extension* keyUsage,
                                     const VRIQ_Extension* basicConstraints, const VRIQ_ExtAltNames* altNames,
                                     const VRIQ_Extension* securityAttribute,
                                     const VRIQ_ASN1_Extensions* extensions, const char16_t** caDN,
                                     uint32_t createMode) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Entering CreateOrganizationalCA\n");
  if (hostServerDN == nullptr || caName == nullptr || subjectDN == nullptr) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "Bad paramaters #1 \n");
    return VRIQ_ERR_BAD_PARAMETER;
  }
  const OrgCAArguments a{{keyType, keySize, subjectDN, signatureAlgorithm, flags, validFrom, validTo, publicKeyFlags,
                          privateKeyFlags, keyUsage, basicConstraints, altNames, securityAttribute, extensions},
                         hostServerDN,
                         caName,
                         createMode};
  const uint32_t version = extensions != nullptr ? 3 : 2;
  bool created = false;
  char16_t container[256] = {};
  const int32_t rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
    vriq::pki::ExtensionRecords records;
    const vriq::pki::ExtensionDefaults defaults{0, kDefaultKeyUsage, 0x100,
                                                0x400u | (privateKeyFlags != 0 ? 0x10000u : 0u)};
    int32_t r = vriq::pki::prepareRequestExtensions(a, defaults, records);
    if (r == 0) r = createCA(*this, a, records, version, &created, container);
    return r;
  });
  // A CA object this call made goes again when the CA could not be made; one it did not
  // make is never touched.
  if (rc != 0 && created && rc != KVR_ERR_ENTRY_NOT_FOUND) rollBack(*this, container);
  if (rc == 0 && caDN != nullptr) *caDN = mOrganizationalCADN;
  CloseCaConn();
  return rc;
}

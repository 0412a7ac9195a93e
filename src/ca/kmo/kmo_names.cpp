// Listing a server's key material objects and naming them.

#include "ca/kmo/kmo_names.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "kvr/zqc.h"
#include "osa/osa_memory.h"
#include "toolkit/schema/escape_dots.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace vriq::ca {

namespace {

constexpr uint32_t kReadSize = 65536;

// A node for one "KVRPKI:Key Material DN" value; null with *rc 0 for a value that names no
// certificate (no " - " in its first component).
kmoNameStruct* nodeFor(const char16_t* dn, int32_t* rc) {
  *rc = 0;
  const size_t units = SEC_unilen(dn);
  auto* name = static_cast<char16_t*>(std::malloc((units + 1) * sizeof(char16_t)));
  if (name == nullptr) {
    *rc = KVR_ERR_NO_MEMORY;
    return nullptr;
  }
  if (certificateNameOf(dn, name, units + 1) != 0) {
    std::free(name);
    return nullptr;
  }
  auto* node = new (std::nothrow) kmoNameStruct{};
  if (node != nullptr) node->kmoDN = OSA_CopyUnits(dn, units);
  if (node == nullptr || node->kmoDN == nullptr) {
    std::free(name);
    delete node;
    *rc = KVR_ERR_NO_MEMORY;
    return nullptr;
  }
  node->certificateName = name;
  return node;
}

// "CN=" (any case) followed by the escaped name.
bool isTypedForm(const char16_t* listed, const char16_t* escaped) {
  // The offset of 3 is in range because the second comparison runs only when the first three units
  // matched.
  return SEC_uninicmp(listed, u"CN=", 3) == 0 && SEC_uniicmp(listed + 3, escaped) == 0;
}

}  // namespace

// For ".CN=Web - SRV1.Org" the dot and "CN=" are skipped, the component is "Web - SRV1" and the
// result is "Web". The type and the server name are not checked.
int32_t certificateNameOf(const char16_t* kmoDN, char16_t* out, size_t capacity) {
  const char16_t* p = kmoDN;
  if (*p == u'.') ++p;
  if (p[0] != 0 && p[1] == u'=')
    p += 2;
  else if (p[0] != 0 && p[1] != 0 && p[2] == u'=')
    p += 3;
  // The first component ends at the first dot that no backslash escapes.
  size_t n = 0;
  while (p[n] != 0 && p[n] != u'.') n += (p[n] == u'\\' && p[n + 1] != 0) ? 2 : 1;
  size_t cut = n;
  // A separate flag is needed because a cut of 0 is a valid find: a component starting with " - "
  // gives an empty name.
  bool found = false;
  // Runs on after a match so that the last separator wins: "Web - Mail - SRV1" is cut at 10 and
  // gives "Web - Mail". Adding 3 to i, not subtracting it from n, keeps components shorter than
  // three units from wrapping around.
  for (size_t i = 0; i + 3 <= n; ++i)
    if (p[i] == u' ' && p[i + 1] == u'-' && p[i + 2] == u' ') {
      cut = i;
      found = true;
    }
  if (!found) return VRIQ_ERR_NAME_PART_MISSING;
  // The extra unit is for the terminator, so a capacity of 256 takes names of up to 255 units.
  if (cut + 1 > capacity) return VRIQ_ERR_BUFFER_TOO_SMALL;
  std::memcpy(out, p, cut * sizeof(char16_t));
  out[cut] = 0;
  return 0;
}

int32_t escapedCertificateName(const char16_t* certificateName, char16_t* out) {
  int32_t rc = pki::joinName(out, kEscapedNameUnits, {certificateName});
  // Escapes in place, so out needs the full kEscapedNameUnits even for a short name.
  if (rc == 0) rc = escapeDots(out, kEscapedNameUnits);
  return rc;
}

// *list must be null or a valid list on entry, because ReadKMONames frees what it finds there. The
// caller frees it after a failure too; *kmoDN is set only on success.
int32_t findKMO(VRIQ& v, const char16_t* serverDN, const char16_t* certificateName, kmoNameStruct** list,
                const char16_t** kmoDN, bool typedToo) {
  char16_t escaped[kEscapedNameUnits] = {};
  int32_t rc = escapedCertificateName(certificateName, escaped);
  if (rc == 0) rc = v.ReadKMONames(serverDN, nullptr, list);
  if (rc != 0) return rc;
  // The list runs from the value read last to the first, so among equal names the one read last is
  // taken.
  for (const kmoNameStruct* n = *list; n != nullptr; n = n->next)
    if (SEC_uniicmp(n->certificateName, escaped) == 0 || (typedToo && isTypedForm(n->certificateName, escaped))) {
      *kmoDN = n->kmoDN;
      return 0;
    }
  return VRIQ_ERR_NAME_NOT_FOUND;
}

}  // namespace vriq::ca

int32_t VRIQ::GetKMOCertificateName(const char16_t* kmoDN, const char16_t** name) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (kmoDN == nullptr || name == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  char16_t found[256] = {};
  const int32_t rc = vriq::ca::certificateNameOf(kmoDN, found, 256);
  if (rc != 0) return rc;
  // Copied only after success, so a failed call keeps the earlier name. The caller gets a pointer
  // to the context's buffer, which the next successful call overwrites.
  SEC_unicpy(mKMOCertificateName, found);
  *name = mKMOCertificateName;
  return 0;
}

int32_t VRIQ::ReadKMONames(const char16_t* serverDN, uint32_t* count, kmoNameStruct** list) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  kmoNameStruct** head = list != nullptr ? list : &mKMONames;
  freeKMONameList(head);
  if (count != nullptr) *count = 0;
  const char16_t* prx = nullptr;
  int32_t rc = GetPRXServiceName(serverDN, &prx);
  const auto c = vriq::dirContext(mContext);
  if (rc == 0) rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, prx);
  if (rc != 0) return rc;
  const char16_t* attributes[] = {UA_KVRPKI_KM_DN, nullptr};
  vriq::pki::ValueReader reader(c, attributes, KVR_INFO_VALUES, vriq::ca::kReadSize);
  if (!reader.allocated()) return VRIQ_ERR_NO_MEMORY;
  for (rc = reader.next(); rc == 0 && reader.count() != 0; rc = reader.next()) {
    for (uint32_t i = 0; i < reader.count() && rc == 0; ++i) {
      const auto* dn = static_cast<const char16_t*>(reader.values()[i].value);
      if (dn == nullptr) continue;
      kmoNameStruct* node = vriq::ca::nodeFor(dn, &rc);
      if (node == nullptr) continue;
      node->next = *head;
      *head = node;
      if (count != nullptr) ++*count;
    }
    if (rc != 0) break;  // the reader finishes the read
  }
  return rc;
}

// The index follows the list order left by ReadKMONames, so 0 is the value read last. An index
// past the end, or an empty list, gives VRIQ_ERR_NO_DATA. The name still belongs to the list and
// goes when the list is freed.
int32_t VRIQ::ServerCertificateName(uint32_t index, const char16_t** name) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (name == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  const kmoNameStruct* n = mKMONames;
  for (uint32_t i = 0; i < index && n != nullptr; ++i) n = n->next;
  if (n == nullptr) return VRIQ_ERR_NO_DATA;
  *name = n->certificateName;
  return 0;
}

int32_t VRIQ::ObjectExists(const char16_t* dn) {
  if (dn == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  const auto c = vriq::dirContext(mContext);
  if (mDefaultDSReplicaServerDN[0] != 0) (void)ZQCConnectToServerByName(c, mDefaultDSReplicaServerDN);
  return ZQCResolveName(c, vriq::kResolveDefault, dn);
}

// Trusted-root containers and their roots in the directory, the roots read into the
// context, and chains built from a certificate up to a self-signed trusted root.

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "ca/roots/dn_split.h"
#include "ca/roots/issuer_key.h"
#include "ca/roots/root_search.h"
#include "core/context/directory_context.h"
#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "core/session/read_values.h"
#include "core/startup/start_state.h"
#include "core/trace/trace.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "toolkit/certlist/cert_node.h"
#include "toolkit/schema/escape_dots.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/text/base64.h"
#include "toolkit/unicode/sec_uni.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kBufferSize = 65536;
// Reasons of a refused verification.
constexpr uint32_t kReasonNoRoots = 1;
constexpr uint32_t kReasonUndecodable = 2;
constexpr uint32_t kReasonIncomplete = 17;

using vriq::dirContext;

using vriq::ca::RootSearchState;

// A string value into a fixed field: up to its terminator or its size, cut to the field.
void copyField(char16_t* field, size_t units, const void* value, uint32_t valueSize) {
  const auto* text = static_cast<const char16_t*>(value);
  size_t n = 0;
  // valueSize counts bytes, so an odd last byte is ignored. The loop stops one unit before the
  // field's end to keep room for the terminator: a 15-unit date field holds at most 14 characters.
  const size_t most = valueSize / sizeof(char16_t);
  while (n + 1 < units && n < most && text[n] != 0) ++n;
  std::memcpy(field, text, n * sizeof(char16_t));
  field[n] = 0;
}

// Header and DER bytes share one allocation, so a single free releases both. The old block is
// freed only once the new one is complete: without memory the node keeps its certificate, and a
// second certificate value replaces the first.
int32_t setCertificate(trustedRootStruct* node, const void* value, uint32_t size) {
  using Block = trustedRootStruct::certificateBlock;
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
  if (block == nullptr) return VRIQ_ERR_NO_MEMORY;
  auto* bytes = reinterpret_cast<uint8_t*>(block + 1);
  std::memcpy(bytes, value, size);
  block->length = size;
  block->der = bytes;
  std::free(node->certificate);
  node->certificate = block;
  return 0;
}

// The stored validity text: strftime "%Y%m%d%H%S" widened unit by unit.
void validityText(char16_t (&out)[256], const struct tm* time) {
  char text[256] = {};
  // When strftime returns 0 the array's contents are unspecified, so the text is emptied
  // explicitly before it is widened.
  if (std::strftime(text, sizeof text, "%Y%m%d%H%S", time) == 0) text[0] = 0;
  size_t i = 0;
  for (; text[i] != 0; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
}

// Compares the two names only. No signature is checked here, so a true result ends a chain walk
// but proves nothing about the certificate.
bool selfSigned(const CX509& cert) { return SEC_uniicmp(cert.GetSubjectName(), cert.GetIssuerName()) == 0; }

// Whether the bytes lie in a certificate block of the roots.
bool insideRoots(const trustedRootStruct* roots, const uint8_t* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  for (const trustedRootStruct* n = roots; n != nullptr; n = n->next) {
    if (n->certificate == nullptr) continue;
    const auto der = reinterpret_cast<uintptr_t>(n->certificate->der);
    if (at >= der && at < der + n->certificate->length) return true;
  }
  return false;
}

// The caller's certificate of a chain built after the roots are read again. A root of the
// last read passed back goes with that read: its bytes are kept, and the chain starts at
// the same root of the new read (alive as long as the chain), else at the copy, whose
// chain must not outlive the call.
class ChainStart {
 public:
  ChainStart(const trustedRootStruct* roots, const uint8_t* certificate, uint32_t length)
      : given_(certificate), length_(length) {
    if (certificate != nullptr && insideRoots(roots, certificate)) copy_.assign(certificate, certificate + length);
  }
  const uint8_t* after(const trustedRootStruct* roots) const {
    if (copy_.empty()) return given_;
    for (const trustedRootStruct* n = roots; n != nullptr; n = n->next)
      if (n->certificate != nullptr && n->certificate->length == length_ &&
          std::memcmp(n->certificate->der, copy_.data(), length_) == 0)
        return n->certificate->der;
    return copy_.data();
  }
  bool isCopy(const uint8_t* used) const { return !copy_.empty() && used == copy_.data(); }

 private:
  const uint8_t* given_;
  uint32_t length_;
  std::vector<uint8_t> copy_;
};

// The node stores the pointer and copies no bytes: the caller's certificate and the root blocks
// must stay alive as long as the chain is read.
VRIQ_CertChain* newChainNode(const uint8_t* der, uint32_t length) {
  auto* node = new (std::nothrow) VRIQ_CertChain{};
  if (node != nullptr) {
    node->der = der;
    node->length = length;
  }
  return node;
}

}  // namespace

int32_t VRIQ::CreateTrustedRootContainer(const char16_t* containerDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (containerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  char16_t name[256] = {};
  char16_t parent[256] = {};
  if (VRIQGetObjectNameFromDN(containerDN, name, 256, parent, 256) < 0) return VRIQ_ERR_BAD_PARAMETER;
  const KVR_CONTEXT c = dirContext(mContext);
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveAlternate, parent);
  if (rc != 0) return rc;
  const KVR_Value record = vriq::pki::changeRecord(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS,
                                                  uint32_t(SEC_unisize(UC_KVRPKI_TROOTS)), UA_OBJECT_CLASS,
                                                  UC_KVRPKI_TROOTS);
  rc = ZQCCreateEntry(c, name, 1, &record);
  return rc == KVR_ERR_ENTRY_PRESENT ? 0 : rc;
}

int32_t VRIQ::CreateTrustedRoot(const char16_t* rootDN, const uint8_t* data, uint32_t length) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (rootDN == nullptr || data == nullptr || length == 0) return VRIQ_ERR_BAD_PARAMETER;
  CX509 cert;
  const uint8_t* der = data;
  uint32_t derLength = length;
  uint8_t* decoded = nullptr;
  int32_t rc = cert.Decode(data, length);
  if (rc != 0) {
    // PEM text: a certificate, or a bag whose self-signed certificate is the root.
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
    stripExtras(data, &body, &bodyLength, length);
    const size_t capacity = size_t(length) * 2;
    decoded = static_cast<uint8_t*>(std::malloc(capacity));
    if (decoded == nullptr) return KVR_ERR_NO_MEMORY;
    std::string text;  // dec64 reads up to a terminator
    const int32_t copied = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
      text.assign(reinterpret_cast<const char*>(body), bodyLength);
      return 0;
    });
    if (copied != 0) {
      std::free(decoded);
      return copied;
    }
    uint32_t written = 0;
    dec64(decoded, uint32_t(capacity > UINT32_MAX ? UINT32_MAX : capacity), &written, text.c_str());
    der = decoded;
    derLength = written;
    rc = cert.Decode(der, derLength);
    if (rc != 0) {
      rc = HandlePKCS7SignedData(decoded, written, 1);
      if (rc == 0 && mPKCS7Root == nullptr) rc = VRIQ_ERR_CERT_MISSING;
      if (rc == 0) {
        der = mPKCS7Root->der;
        derLength = mPKCS7Root->length;
        rc = cert.Decode(der, derLength);
      }
    }
  }

  char16_t notBefore[256] = {};
  char16_t notAfter[256] = {};
  char16_t name[256] = {};
  char16_t parent[256] = {};
  const KVR_CONTEXT c = dirContext(mContext);
  if (rc == 0) {
    validityText(notBefore, cert.GetStartDate());
    validityText(notAfter, cert.GetEndDate());
    if (VRIQGetObjectNameFromDN(rootDN, name, 256, parent, 256) < 0) rc = VRIQ_ERR_BAD_PARAMETER;
  }
  if (rc == 0) rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveAlternate, parent);
  if (rc == 0) {
    const char16_t* subject = cert.GetSubjectName() != nullptr ? cert.GetSubjectName() : u"";
    const KVR_Value records[] = {
        vriq::pki::changeRecord(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, uint32_t(SEC_unisize(UC_KVRPKI_TROOTOBJECT)),
                               UA_OBJECT_CLASS, UC_KVRPKI_TROOTOBJECT),
        vriq::pki::changeRecord(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_OCTETS, derLength,
                               UA_KVRPKI_TRUSTED_ROOT_CERTIFICATE, der),
        vriq::pki::changeRecord(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_STRING, uint32_t(SEC_unisize(subject)),
                               UA_KVRPKI_SUBJECT_NAME, subject),
        vriq::pki::changeRecord(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_STRING, uint32_t(SEC_unisize(notBefore)),
                               UA_KVRPKI_NOT_BEFORE, notBefore),
        vriq::pki::changeRecord(KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_STRING, uint32_t(SEC_unisize(notAfter)),
                               UA_KVRPKI_NOT_AFTER, notAfter)};
    rc = ZQCCreateEntry(c, name, 5, records);
    if (rc == KVR_ERR_ENTRY_PRESENT) rc = 0;
  }
  if (rc == 0) {
    // The create moved nothing: the parent is still the current entry.
    const KVR_Value add = vriq::pki::changeRecord(KVR_MOD_ADD_VALUE, KVR_SYNTAX_DN, uint32_t(SEC_unisize(rootDN)),
                                                 UA_KVRPKI_TRUSTED_ROOT_LIST, rootDN);
    const int32_t listed = ZQCModifyEntry(c, 1, &add);
    if (listed != 0 && listed != KVR_ERR_VALUE_PRESENT)
      TraceConvert(VRIQ_TRACE_CATEGORY, "Could not add the Trusted Root to the TrustedRootList Attribute %d\n", listed);
    else
      TraceConvert(VRIQ_TRACE_CATEGORY, "Successfully added Trusted Root to the TrustedRootList Attribute \n");
    uint32_t count = 0;
    (void)FindTrustedRootsInContext(parent, &count);
  }
  std::free(decoded);
  return rc;
}

// Starts a node for each new entry, and TrustedRootReadCB then fills the last node. The entry
// callback therefore has to come before the values of its entry.
int32_t VRIQ::TrustedRootEntryCB(uint32_t, const KVR_EntryInfo* entry, void* state) {
  auto* s = static_cast<RootSearchState*>(state);
  if (entry == nullptr || entry->entryId == 0) return VRIQ_ERR_NO_DATA;
  // The same id twice in a row keeps the current node: ids 7, 7, 9 give two nodes. Only the
  // previous id is remembered, so 7, 9, 7 would give three.
  if (s->tail != nullptr && entry->entryId == s->lastEntryId) return 0;
  auto* node = new (std::nothrow) trustedRootStruct{};
  if (node == nullptr) return VRIQ_ERR_NO_MEMORY;
  if (s->tail == nullptr) s->head = node;
  else s->tail->next = node;
  s->tail = node;
  ++s->count;
  s->lastEntryId = entry->entryId;
  return 0;
}

// Sends one value to the field its attribute name selects. It uses only state->tail, so the
// external reference reader can reuse it with a state whose head and tail are the single node
// being filled.
int32_t VRIQ::TrustedRootReadCB(uint32_t, const KVR_Value* record, void* state) {
  auto* s = static_cast<RootSearchState*>(state);
  if (record == nullptr || record->value == nullptr) return VRIQ_ERR_NO_DATA;
  trustedRootStruct* n = s->tail;
  // A value before any entry, or one without an attribute name, is passed over with 0; a missing
  // value is an error.
  if (n == nullptr || record->attributeName == nullptr) return 0;
  const char16_t* a = record->attributeName;
  // The unit counts are the sizes of the node's fields and must change together with them, since
  // copyField has no other bound.
  if (SEC_uniicmp(a, UA_COMMON_NAME) == 0) copyField(n->name, 256, record->value, record->valueSize);
  else if (SEC_uniicmp(a, UA_KVRPKI_NOT_BEFORE) == 0) copyField(n->notBefore, 15, record->value, record->valueSize);
  else if (SEC_uniicmp(a, UA_KVRPKI_NOT_AFTER) == 0) copyField(n->notAfter, 15, record->value, record->valueSize);
  else if (SEC_uniicmp(a, UA_KVRPKI_SUBJECT_NAME) == 0) copyField(n->subject, 256, record->value, record->valueSize);
  else if (SEC_uniicmp(a, UA_KVRPKI_TRUSTED_ROOT_CERTIFICATE) == 0)
    return setCertificate(n, record->value, record->valueSize);
  return 0;
}

int32_t VRIQ::FindTrustedRootsInContext(const char16_t* containerDN, uint32_t* count) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (containerDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  std::u16string held;  // the DN may be a text of the roots emptied here
  const int32_t copied = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    held = containerDN;
    return 0;
  });
  if (copied != 0) return copied;
  containerDN = held.c_str();
  FreeTrustedRoots();
  const KVR_CONTEXT c = dirContext(mContext);
  int32_t rc = vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, containerDN);
  if (rc != 0) return rc;

  RootSearchState state{};
  const char16_t* attributes[] = {UA_COMMON_NAME, UA_KVRPKI_NOT_BEFORE, UA_KVRPKI_NOT_AFTER, UA_KVRPKI_SUBJECT_NAME,
                                  UA_KVRPKI_TRUSTED_ROOT_CERTIFICATE, nullptr};
  const KVR_SearchRequest request = subordinatesOfClass(attributes, UC_KVRPKI_TROOTOBJECT, KVR_INFO_ENTRY_ID);
  rc = ZQCSearchToCB(c, &request, kBufferSize, &VRIQ::TrustedRootEntryCB, &VRIQ::TrustedRootReadCB, 0, &state);
  if (rc != 0) {
    freeTrustedRootList(&state.head);
    return rc;
  }
  mTrustedRoots = state.head;
  if (count != nullptr) *count = state.count;

  // Every root found is named in the container's list; the search leaves the container
  // current only by chance, so it is made current again.
  if (state.count != 0 && vriq::pki::resolveAuthenticated(c, vriq::kResolveDefault, containerDN) == 0) {
    for (trustedRootStruct* n = mTrustedRoots; n != nullptr; n = n->next) {
      char16_t component[514] = {};
      SEC_unicpy(component, n->name);
      char16_t dn[768] = {};
      if (escapeDots(component, 514) != 0 || vriq::pki::joinName(dn, {component, U_DOT, containerDN}) != 0) continue;
      UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "Adding %s to the TrustedRootList -- ", dn);
      const KVR_Value add =
          vriq::pki::changeRecord(KVR_MOD_ADD_VALUE, KVR_SYNTAX_DN, uint32_t(SEC_unisize(dn)), UA_KVRPKI_TRUSTED_ROOT_LIST, dn);
      const int32_t listed = ZQCModifyEntry(c, 1, &add);
      if (listed == 0) TraceConvert(VRIQ_TRACE_CATEGORY, "Success \n");
      else if (listed == KVR_ERR_VALUE_PRESENT) TraceConvert(VRIQ_TRACE_CATEGORY, "Already in the List \n");
      else TraceConvert(VRIQ_TRACE_CATEGORY, "Failed %d\n", listed);
    }
  }
  return 0;
}

// Counts index from 0 in arrival order. The pointers lead into the node and hold only until the
// root list is replaced or freed. Each output may be null, but der and length are written only
// when both are given.
int32_t VRIQ::GetTrustedRootInfo(uint32_t index, const char16_t** name, const char16_t** notBefore,
                                 const char16_t** notAfter, const char16_t** subject, const uint8_t** der,
                                 uint32_t* length) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  trustedRootStruct* n = mTrustedRoots;
  for (uint32_t i = 0; n != nullptr && i < index; ++i) n = n->next;
  if (n == nullptr) return VRIQ_ERR_NO_DATA;
  if (name != nullptr) *name = n->name;
  if (notBefore != nullptr) *notBefore = n->notBefore;
  if (notAfter != nullptr) *notAfter = n->notAfter;
  if (subject != nullptr) *subject = n->subject;
  if (der != nullptr && length != nullptr) {
    *der = n->certificate != nullptr ? n->certificate->der : nullptr;
    *length = n->certificate != nullptr ? n->certificate->length : 0;
  }
  return 0;
}

namespace {

// A root that may have issued the current certificate: the subject is its issuer (and,
// with matchDer, so are the DER names), and it is not the certificate itself.
bool namesIssuer(const trustedRootStruct* n, const CX509& cert, const VRIQ_CertChain* current, bool matchDer) {
  const trustedRootStruct::certificateBlock* root = n->certificate;
  if (root == nullptr || SEC_uniicmp(n->subject, cert.GetIssuerName()) != 0) return false;
  if (root->length == current->length && std::memcmp(root->der, current->der, current->length) == 0) return false;
  return !matchDer ||
         VRIQT_VerifyIssuerSubjectNameMatch(root->der, root->length, current->der, current->length) == 0;
}

// The issuer of the current certificate among the roots: the only root of its name, else
// the first whose key signed it, else the first the provider could not check, else the
// first of the name (the verification then names the signature). A self-issued
// certificate ends the walk (*complete) when no other root has its name, or unless its own
// key is known not to have signed it.
trustedRootStruct* issuerAmong(trustedRootStruct* roots, uint32_t* moduleId, const CX509& cert,
                               const VRIQ_CertChain* current, bool matchDer, bool* complete) {
  using vriq::ca::IssuerKey;
  *complete = false;
  trustedRootStruct* first = nullptr;
  uint32_t named = 0;
  for (trustedRootStruct* n = roots; n != nullptr; n = n->next) {
    if (!namesIssuer(n, cert, current, matchDer)) continue;
    if (first == nullptr) first = n;
    ++named;
  }
  if (selfSigned(cert) &&
      (named == 0 || vriq::ca::issuerKeyOf(moduleId, current->der, current->length, current->der,
                                           current->length) != IssuerKey::kNotSigned)) {
    *complete = true;
    return nullptr;
  }
  if (named <= 1) return first;
  trustedRootStruct* unchecked = nullptr;
  for (trustedRootStruct* n = first; n != nullptr; n = n->next) {
    if (!namesIssuer(n, cert, current, matchDer)) continue;
    const IssuerKey key =
        vriq::ca::issuerKeyOf(moduleId, n->certificate->der, n->certificate->length, current->der, current->length);
    if (key == IssuerKey::kSigned) return n;
    if (key == IssuerKey::kUnknown && unchecked == nullptr) unchecked = n;
  }
  return unchecked != nullptr ? unchecked : first;
}

}  // namespace

// Appends to mCertChain, from the certificate up, the issuer issuerAmong picks,
// until a self-signed certificate. A walk longer than the roots plus one goes round a loop.
// VRIQ_ERR_CHAIN_INCOMPLETE when no root continues the chain or it loops; the decoder's
// code with *undecodable set; KVR_ERR_NO_MEMORY.
int32_t VRIQ::BuildChainFromTrustedRoots(const uint8_t* certificate, uint32_t length, bool matchDer,
                                         uint32_t* chainLength, bool* undecodable) {
  *undecodable = false;
  FreeCertChain();
  mCertChain = newChainNode(certificate, length);
  if (mCertChain == nullptr) return KVR_ERR_NO_MEMORY;
  if (chainLength != nullptr) *chainLength = 1;
  uint32_t roots = 0;
  for (trustedRootStruct* n = mTrustedRoots; n != nullptr; n = n->next) ++roots;
  VRIQ_CertChain* current = mCertChain;
  for (uint32_t step = 0; step <= roots + 1; ++step) {
    CX509 cert;
    const int32_t rc = cert.Decode(current->der, current->length);
    if (rc != 0) {
      *undecodable = true;
      return rc;
    }
    bool complete = false;
    trustedRootStruct* issuer = issuerAmong(mTrustedRoots, &mModuleID, cert, current, matchDer, &complete);
    if (complete) return 0;
    if (issuer == nullptr) return VRIQ_ERR_CHAIN_INCOMPLETE;
    current->next = newChainNode(issuer->certificate->der, issuer->certificate->length);
    if (current->next == nullptr) return KVR_ERR_NO_MEMORY;
    current = current->next;
    if (chainLength != nullptr) ++*chainLength;
  }
  return VRIQ_ERR_CHAIN_INCOMPLETE;
}

// Compares the last certificate byte for byte with the roots in the context. A name match would
// not do, since anyone can issue a self-signed certificate under a root's name.
bool VRIQ::endsAtTrustedRoot() const {
  const VRIQ_CertChain* last = mCertChain;
  while (last != nullptr && last->next != nullptr) last = last->next;
  if (last == nullptr) return false;
  for (const trustedRootStruct* n = mTrustedRoots; n != nullptr; n = n->next) {
    const trustedRootStruct::certificateBlock* root = n->certificate;
    // Lengths are compared first, which also keeps memcmp inside both blocks.
    if (root != nullptr && root->length == last->length && std::memcmp(root->der, last->der, last->length) == 0)
      return true;
  }
  return false;
}

int32_t VRIQ::VerifyCertificateWithTrustedRoots(const uint8_t* certificate, uint32_t length,
                                                const char16_t* containerDN,
                                                const VRIQT_ENHANCED_VERIFY_OPTIONS* options, uint32_t flags,
                                                uint32_t* out1, uint32_t* out2, uint32_t* out3, uint32_t* out4,
                                                uint32_t* reasonOut, void*) {
  uint32_t reason = 0;
  uint32_t count = 0;
  std::optional<ChainStart> start;
  std::optional<vriq::HeldText> container;
  const int32_t copied = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    start.emplace(mTrustedRoots, certificate, length);
    container.emplace(containerDN);
    return 0;
  });
  if (copied != 0) {
    if (reasonOut != nullptr) *reasonOut = kReasonNoRoots;
    return VRIQ_ERR_VERIFY_FAILED;
  }
  containerDN = container->get();
  // Inside the host the server's external reference of the container is read first.
  int32_t rc = inMobin.load() != 0 ? FindTrustedRootsInContextUsingExternalReference(containerDN, &count)
                                   : VRIQ_ERR_NO_DATA;
  if (rc != 0) rc = FindTrustedRootsInContext(containerDN, &count);
  certificate = start->after(mTrustedRoots);
  if (rc != 0) {
    reason = rc == KVR_ERR_ENTRY_NOT_FOUND ? kReasonIncomplete : kReasonNoRoots;
  } else if (count == 0) {
    rc = VRIQ_ERR_VERIFY_FAILED;
    reason = kReasonIncomplete;
  } else {
    bool undecodable = false;
    rc = BuildChainFromTrustedRoots(certificate, length, false, nullptr, &undecodable);
    if (rc == KVR_ERR_NO_MEMORY) reason = kReasonNoRoots;
    else if (undecodable) reason = kReasonUndecodable;
    else if (rc != 0) reason = kReasonIncomplete;
    // The toolkit trusts the chain's last certificate: a self-signed certificate that is not
    // one of the container's roots would otherwise vouch for itself.
    if (rc == 0 && !endsAtTrustedRoot()) {
      rc = VRIQ_ERR_VERIFY_FAILED;
      reason = kReasonIncomplete;
    }
  }
  if (rc == 0) {
    uint32_t w[5] = {};
    rc = VRIQT_VerifyCertChain(mCertChain, flags, &w[0], &w[1], &w[2], &w[3], &w[4], &reason, 0, options, 0, 0, 0);
    if (out1 != nullptr) *out1 = w[0];
    if (out2 != nullptr) *out2 = w[1];
    if (out3 != nullptr) *out3 = w[2];
    if (out4 != nullptr) *out4 = w[3];
  }
  if (start->isCopy(certificate)) FreeCertChain();
  if (reasonOut != nullptr) *reasonOut = reason;
  return rc == 0 ? 0 : VRIQ_ERR_VERIFY_FAILED;
}

int32_t VRIQ::ConstructChainFromTrustedRoots(const uint8_t* certificate, uint32_t length,
                                             const char16_t* containerDN, uint32_t* chainLength) {
  uint32_t count = 0;
  std::optional<ChainStart> start;
  const int32_t copied = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
    start.emplace(mTrustedRoots, certificate, length);
    return 0;
  });
  if (copied != 0) return copied;
  int32_t rc = FindTrustedRootsInContext(containerDN, &count);
  if (rc != 0) return rc;
  if (count == 0) return VRIQ_ERR_VERIFY_FAILED;
  certificate = start->after(mTrustedRoots);
  // A root of the last read that the new one lacks cannot head a chain that outlives the call.
  if (start->isCopy(certificate)) return VRIQ_ERR_CHAIN_INCOMPLETE;
  bool undecodable = false;
  return BuildChainFromTrustedRoots(certificate, length, true, chainLength, &undecodable);
}

// Index 0 is the certificate the chain was built from, 1 its issuer, and so on upward. A missing
// chain and an index past its end return different codes. The DER pointers are borrowed, so they
// last no longer than the certificate passed in and the loaded roots.
int32_t VRIQ::GetTrustedRootChainInfo(uint32_t index, const uint8_t** der, uint32_t* length) {
  if (mCertChain == nullptr) return VRIQ_ERR_NO_DATA;
  VRIQ_CertChain* n = mCertChain;
  for (uint32_t i = 0; n != nullptr && i < index; ++i) n = n->next;
  if (n == nullptr) return VRIQ_ERR_NO_CERT_LIST;
  if (der != nullptr) *der = n->der;
  if (length != nullptr) *length = n->length;
  return 0;
}

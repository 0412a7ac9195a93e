// What the PKCS#12 exports and imports share, and the key handle of a server's key.

#include "user/key_export/key_export.h"

#include <cstring>
#include <new>

#include "core/context/crypto_start.h"
#include "core/context/vriq.h"
#include "crypto/qxr_stubs.h"
#include "osa/no_memory.h"
#include "toolkit/asn1/qasn1.h"
#include "toolkit/schema/escape_dots.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"
#include "vriqt/vriqt.h"

namespace vriq::user {

// Destroys the context only after a successful open(), so a session whose start failed makes no
// call with an id it never got. The result is dropped because a destructor has nobody to report it
// to.
CryptoSession::~CryptoSession() {
  if (open_) (void)QXR_DestroyContext(id_);
}

// Meant for one call per object: a second one would overwrite id_, and the destructor destroys
// only the id held last. open_ becomes true only when both the start and the context creation
// returned 0.
int32_t CryptoSession::open(uint32_t* moduleId) {
  int32_t rc = startCryptoClientIfNeeded(moduleId);
  if (rc == 0) rc = QXR_CreateContext(0, &id_);
  open_ = rc == 0;
  return rc;
}

void releasePkcs12(VRIQ& v) {
  if (v.mPKCS12Context != -1) (void)VRIQT_PKCS12FreeContext(v.mPKCS12Context);
  // -1 marks "no context", so a repeated call does nothing and a freed handle is not used again.
  v.mPKCS12Context = -1;
}

int32_t caDNOf(const char16_t* caName, std::u16string& out) {
  if (caName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  std::u16string dn = U_COMMON_NAME_EQUALS;
  dn += caName;
  dn += U_DOT;
  dn += U_SECURITY_NAME;
  // The limit counts the terminator, so the DN may have 255 units; "CN=" and ".CN=Security" take
  // 15 of them, which leaves 240 for the name. out is swapped in only after this check and keeps
  // its old value on refusal.
  if (dn.size() + 1 > kCaDNUnits) return VRIQ_ERR_BAD_PARAMETER;
  out.swap(dn);
  return 0;
}

int32_t escapedNameOf(const char16_t* certificateName, std::u16string& out) {
  if (certificateName == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  const size_t units = SEC_unilen(certificateName);
  if (units + 1 > kEscapedNameUnits) return VRIQ_ERR_BAD_PARAMETER;
  // Zero-filled because the copy below leaves the terminator out. The array is larger than most
  // names need since escapeDots lengthens the text in place; a name that outgrows it is refused,
  // not cut.
  char16_t escaped[kEscapedNameUnits] = {};
  std::memcpy(escaped, certificateName, units * sizeof(char16_t));
  if (escapeDots(escaped, kEscapedNameUnits) != 0) return VRIQ_ERR_BAD_PARAMETER;
  out.assign(escaped);
  return 0;
}

namespace {

// The name without a leading "." and without a trailing ".T=" + tree (any case); base is
// the context's tree base, "." + tree + ".".
std::u16string shortForm(const char16_t* name, const char16_t* base) {
  std::u16string s = name;
  if (!s.empty() && s.front() == u'.') s.erase(0, 1);
  std::u16string tree = base;
  if (!tree.empty() && tree.front() == u'.') tree.erase(0, 1);
  if (!tree.empty() && tree.back() == u'.') tree.pop_back();
  if (tree.empty()) return s;
  std::u16string suffix = U_T2;
  suffix += tree;
  // With base ".ACME." the suffix is ".T=ACME", so ".CN=web.O=org.T=acme" becomes "CN=web.O=org".
  // The strict > keeps a name that consists of the suffix alone from shrinking to an empty string.
  if (s.size() > suffix.size() &&
      SEC_uniicmp(s.c_str() + (s.size() - suffix.size()), suffix.c_str()) == 0)
    s.resize(s.size() - suffix.size());
  return s;
}

}  // namespace

bool sameName(const VRIQ& v, const char16_t* a, const char16_t* b) {
  // A missing name matches nothing, not even another missing one.
  if (a == nullptr || b == nullptr) return false;
  return SEC_uniicmp(shortForm(a, v.mTreeName).c_str(), shortForm(b, v.mTreeName).c_str()) == 0;
}

int32_t KmoList::find(VRIQ& v, const char16_t* serverDN, const std::u16string& escapedName, std::u16string& kmoDN) {
  // Drops the list of an earlier find, so one object can serve several lookups without leaking.
  // The list of this call stays in head_ until the next find or the destructor.
  freeKMONameList(&head_);
  uint32_t count = 0;
  const int32_t rc = v.ReadKMONames(serverDN, &count, &head_);
  if (rc != 0) return rc;
  for (const kmoNameStruct* n = head_; n != nullptr; n = n->next) {
    if (n->certificateName != nullptr && SEC_uniicmp(n->certificateName, escapedName.c_str()) == 0) {
      kmoDN.assign(n->kmoDN);
      return 0;
    }
  }
  return VRIQ_ERR_NAME_NOT_FOUND;
}

int32_t appendDer(std::vector<uint8_t>& out, const uint8_t* der, uint32_t length) {
  // Equality is needed, not just a fit: the certificates are joined without separators, so each
  // must end exactly where its header says for the next to be found. On refusal out is left as it
  // was.
  if (der == nullptr || length == 0 || QASN1_lengthBER(der, length) != length) return VRIQ_ERR_DECODE;
  out.insert(out.end(), der, der + length);
  return 0;
}

int32_t retrievedChain(VRIQ& v, std::vector<uint8_t>& out, uint32_t* count) {
  const uint32_t n = v.NumberOfChainCerts();
  int32_t rc = 0;
  for (uint32_t i = 0; i < n && rc == 0; ++i) {
    // ChainCertSize takes no index, so ChainCert(i) is called first in a statement of its own; as
    // two arguments of one call their order would not be fixed.
    const uint8_t* der = v.ChainCert(i);
    rc = appendDer(out, der, v.ChainCertSize());
  }
  if (rc == 0) *count = n;
  return rc;
}

int32_t chainBlockOf(int32_t pkcs12, uint32_t count, std::vector<uint8_t>& block, uint32_t* used) {
  // First the lengths, to size the block, then the elements themselves.
  uint64_t size = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    const int32_t rc = VRIQT_PKCS12ChainElement(pkcs12, i, 0, nullptr, &length, 0, 0);
    if (rc != 0) return rc;
    // 8 bytes cover the 4-byte length and up to 3 bytes of padding, so the sum may exceed what is
    // used. Elements of 5 and 6 bytes reserve 13 + 14 = 27.
    size += 8u + length;
  }
  if (size > UINT32_MAX) return VRIQ_ERR_BAD_PARAMETER;
  std::vector<uint8_t> made(static_cast<size_t>(size), 0);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* der = nullptr;
    uint32_t length = 0;
    const int32_t rc = VRIQT_PKCS12ChainElement(pkcs12, i, 0, &der, &length, 0, 0);
    if (rc != 0) return rc;
    // Pads before an element, never after the last. With elements of 5 and 6 bytes the first ends
    // at 9, the second starts at 12 and ends at 22, so used is 22 in a block of 27.
    at = (at + 3) & ~size_t{3};
    // The lengths are fetched anew in this pass, so each element is checked against the room
    // measured in the first one.
    if (der == nullptr || at + 4 + length > made.size()) return VRIQ_ERR_BAD_PARAMETER;
    std::memcpy(made.data() + at, &length, 4);  // host order: the Write Key methods turn it
    std::memcpy(made.data() + at + 4, der, length);
    at += 4 + length;
  }
  block.swap(made);
  *used = static_cast<uint32_t>(at);
  return 0;
}

int32_t encodePkcs12(VRIQ& v, const EncodeInput& in, const uint8_t** data, uint32_t* length) {
  // Serves only to run appendDer's length check on both certificates; the encoder gets the
  // caller's own pointers and the copy is dropped.
  std::vector<uint8_t> checked;
  int32_t rc = 0;
  if (in.extra != nullptr) rc = appendDer(checked, in.extra, in.extraLength);
  if (rc == 0 && in.certificate != nullptr) rc = appendDer(checked, in.certificate, in.certificateLength);
  if (rc != 0) return rc;
  // A missing chain and a count of 0 are treated alike: the encoder gets a null chain together
  // with a count of 0.
  const uint8_t* chain = in.chain != nullptr && in.chainCount != 0 ? in.chain->data() : nullptr;
  const uint8_t* made = nullptr;
  uint32_t madeLength = 0;
  rc = VRIQT_PKCS12Encode(v.mPKCS12Context, in.friendlyName, in.key, in.extra, in.certificate, chain,
                          chain != nullptr ? in.chainCount : 0, &made, &madeLength, 0, 0);
  if (rc == 0) {
    *data = made;
    *length = madeLength;
  }
  return rc;
}

}  // namespace vriq::user

int32_t VRIQ::GetHandleToServerKey(const char16_t* serverDN, const char16_t* certificateName, uint32_t cryptoContext,
                                   uint32_t* keyHandle) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (serverDN == nullptr || keyHandle == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&]() -> int32_t {
    std::u16string escaped, kmoDN;
    int32_t rc = vriq::user::escapedNameOf(certificateName, escaped);
    vriq::user::KmoList kmos;
    if (rc == 0) rc = kmos.find(*this, serverDN, escaped, kmoDN);
    if (rc == 0) rc = ReadServerKey(serverDN, escaped.c_str(), cryptoContext, keyHandle);
    return rc;
  });
}

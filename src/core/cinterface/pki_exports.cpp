// The PKI operations: certification authorities, CRL configuration, revocation, server key
// material and user certificates.

#include <new>
#include <string>
#include <vector>

#include "core/cinterface/pki_interface.h"
#include "core/cinterface/with_context.h"
#include "osa/no_memory.h"

using vriq::cinterface::withContext;

namespace {

// The certificates a retrieval left in the context.
void readRetrieved(const VRIQ& v, uint32_t* objectCertSize, const uint8_t** objectCert, uint32_t* chainCount,
                   uint32_t* rootIndex) {
  // Call it only after a retrieval that returned 0, as both callers do. The certificate is handed
  // out as the context's pointer, not as a copy made here.
  if (objectCertSize != nullptr) *objectCertSize = v.ObjectCertSize();
  if (objectCert != nullptr) *objectCert = v.ObjectCert();
  if (chainCount != nullptr) *chainCount = v.NumberOfChainCerts();
  if (rootIndex != nullptr) *rootIndex = v.RootCertIndex();
}

// The run for all addresses frees the context's own records before the caller's list is
// read and written: a list that reaches one of them would be used after it is freed.
bool reachesContextRecords(const VRIQ& v, const VRIQ_CertificateName* list) {
  // Compares record addresses, not texts, and follows the caller's list to its end: a record of
  // the caller's own whose next leads into the context's list is found one step later. An empty
  // list on either side gives false.
  for (const VRIQ_CertificateName* r = list; r != nullptr; r = r->next)
    for (const VRIQ_CertificateName* n = v.mAdditionalCertificates; n != nullptr; n = n->next)
      if (r == n) return true;
  return false;
}

// What a caller's record asks for, copied before that run: its texts may be those of the
// context's records (empty: none).
struct CallerRecord {
  // The caller's own record is kept by pointer because its retCode is written after the run; the
  // flags and texts beside it are copies.
  VRIQ_CertificateName* record;
  uint32_t flags;
  std::u16string ip, dns;
};

// NULL and an empty text both become an empty string, so later code needs only one test for "not
// given".
std::u16string textOf(const VRIQ_UNIT* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

int32_t readCallerRecords(VRIQ_CertificateName* list, std::vector<CallerRecord>& out) {
  return vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
    for (VRIQ_CertificateName* r = list; r != nullptr; r = r->next)
      out.push_back({r, r->flags, textOf(r->IPAddress), textOf(r->DNSName)});
    return 0;
  });
}

// One caller's record by its address, else its DNS name; its retCode gets the form's result,
// or the SSL status when that is 0. Returns the form's result.
int32_t oneCallerRecord(VRIQ& v, const VRIQ_UNIT* serverDN, const CallerRecord& r, uint32_t* count) {
  // A record with neither text creates nothing and leaves *count as it was; the records after it
  // are still handled.
  if (r.ip.empty() && r.dns.empty()) {
    r.record->retCode = VRIQ_ERR_NAME_NOT_FOUND;
    return VRIQ_ERR_NAME_NOT_FOUND;
  }
  int32_t status = 0;
  uint32_t n = 0;
  // The two overloads differ only in the order of their last two pointers: count then status
  // selects the address form, status then count the DNS form. Swapping them still compiles but
  // passes the text as the other kind of name.
  const int32_t rc = !r.ip.empty() ? v.CreateDefaultCertificates(r.flags, serverDN, r.ip.c_str(), &n, &status)
                                   : v.CreateDefaultCertificates(r.flags, serverDN, r.dns.c_str(), &status, &n);
  // With a result of 0 and a status of 5, retCode becomes 5 while the function still returns 0, so
  // an SSL status shows only in the record.
  r.record->retCode = rc != 0 ? rc : status;
  // Each record that runs overwrites the count, so the caller ends up with that of the last one;
  // it is written after a failure too.
  if (count != nullptr) *count = n;
  return rc;
}

}  // namespace

extern "C" {

// Turns each entry of the .def into a function body; the header expands the same entries into
// declarations, so the two cannot drift apart. An entry must name its first parameter handle and
// put its method arguments in parentheses.
#define VRIQ_PKI_FORWARD(visibility, function, method, params, args) \
  visibility int32_t function params {                              \
    return withContext(handle, [&](VRIQ& v) { return v.method args; }); \
  }
#include "core/cinterface/pki_forwarders.def"
#undef VRIQ_PKI_FORWARD

int32_t VRIQGetCAInfo(VRIQ_HANDLE handle, const VRIQ_UNIT* caDN, uint32_t* count, void*, void*, void*) {
  // The three unnamed words are accepted only to keep the signature.
  return withContext(handle, [&](VRIQ& v) { return v.GetCAInfo(caDN, count); });
}

int32_t VRIQCRLDistributionPoint(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** dn) {
  return withContext(handle, [&](VRIQ& v) {
    const char16_t* text = v.CRLDistributionPoint(index);
    // A missing text is an error here, unlike in VRIQNickName, so a caller can count the index up
    // from 0 until the result is no longer 0. The test comes before the write, which leaves *dn
    // alone.
    if (text == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    if (dn != nullptr) *dn = text;
    return 0;
  });
}

int32_t VRIQRevokeCertificate(VRIQ_HANDLE handle, const VRIQ_UNIT* caDN, uint32_t flags, const uint8_t* certificate,
                              uint32_t certificateLength, uint32_t number1, uint32_t number2, uint32_t number3,
                              const VRIQ_UNIT* comment, void*, void*, void*, void*, uint32_t* result, void*) {
  return withContext(handle, [&](VRIQ& v) {
    // The unnamed words stop here; result is passed on untested, so the method decides what a NULL
    // means.
    return v.RevokeCertificate(caDN, flags, certificate, certificateLength, number1, number2, number3, comment,
                               result);
  });
}

int32_t VRIQGetCACertificates(VRIQ_HANDLE handle, const VRIQ_UNIT* caDN, uint32_t flags, uint32_t* objectCertSize,
                              const uint8_t** objectCert, uint32_t* selfSignedCertSize,
                              const uint8_t** selfSignedCert, uint32_t* chainCount, uint32_t* rootIndex) {
  return withContext(handle, [&](VRIQ& v) {
    const int32_t rc = v.GetCACertificates(caDN, flags);
    // Leaves before any output is written, so after a failure the caller's variables keep their
    // old values.
    if (rc != 0) return rc;
    readRetrieved(v, objectCertSize, objectCert, chainCount, rootIndex);
    // The self-signed certificate is read only here; the server form has no outputs for it.
    if (selfSignedCertSize != nullptr) *selfSignedCertSize = v.SelfSignedCertSize();
    if (selfSignedCert != nullptr) *selfSignedCert = v.SelfSignedCert();
    return rc;
  });
}

int32_t VRIQGetServerCertificates(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, const VRIQ_UNIT* certificateName,
                                  uint32_t flags, uint32_t* objectCertSize, const uint8_t** objectCert,
                                  uint32_t* chainCount, uint32_t* rootIndex) {
  return withContext(handle, [&](VRIQ& v) {
    const int32_t rc = v.GetServerCertificates(serverDN, certificateName, flags);
    // The same rule as for a CA: the outputs are read back only after success.
    if (rc == 0) readRetrieved(v, objectCertSize, objectCert, chainCount, rootIndex);
    return rc;
  });
}

int32_t VRIQFindServerCertificateNames(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, uint32_t* count) {
  return withContext(handle, [&](VRIQ& v) { return v.ReadKMONames(serverDN, count, nullptr); });
}

int32_t VRIQCreateDefaultCertificates(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, VRIQ_CertificateName* list,
                                      uint32_t* count, const uint32_t* flags, void*) {
  return withContext(handle, [&](VRIQ& v) {
    if (reachesContextRecords(v, list)) return VRIQ_ERR_BAD_PARAMETER;
    std::vector<CallerRecord> records;
    if (readCallerRecords(list, records) != 0) return VRIQ_ERR_NO_MEMORY;
    // The server DN may be the context's host text, which the run for all addresses writes
    // over when it looks up the CA's host.
    std::u16string server;
    const int32_t copied = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
      if (serverDN != nullptr) server = serverDN;
      return 0;
    });
    if (copied != 0) return copied;
    if (serverDN != nullptr) serverDN = server.c_str();
    uint32_t all = flags != nullptr ? *flags : 0;
    for (const CallerRecord& r : records) {
      if ((r.flags & 0x100) != 0) all |= 0x20;
      if ((r.flags & 0x200) != 0) all |= 0x40;
    }
    int32_t result = v.CreateDefaultCertificates(all, serverDN, count);
    for (const CallerRecord& r : records) {
      const int32_t rc = oneCallerRecord(v, serverDN, r, count);
      if (result == 0) result = rc;
    }
    return result;
  });
}

int32_t VRIQAdditionalCertificate(VRIQ_HANDLE handle, uint32_t index, VRIQ_CertificateName** record) {
  return withContext(handle, [&](VRIQ& v) {
    VRIQ_CertificateName* found = v.AdditionalCertificate(index);
    // The result cannot tell the end of the list; a caller that counts the index up stops at a
    // NULL record.
    if (record != nullptr) *record = found;
    return 0;
  });
}

int32_t VRIQDeleteUserCertificate(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const VRIQ_UNIT* nickname,
                                  uint32_t flags, const uint8_t* certificate, uint32_t certificateLength) {
  return withContext(handle, [&](VRIQ& v) {
    // A nickname wins even when a certificate is given as well; an empty one counts as not given.
    if (nickname != nullptr && nickname[0] != 0) return v.DeleteUserCertificate(userDN, nickname, flags);
    // Only the pointer is tested; a length of 0 goes on to the method.
    if (certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    return v.DeleteUserCertificate(userDN, flags, certificate, certificateLength);
  });
}

int32_t VRIQReadAllNickNames(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, uint32_t* count) {
  return withContext(handle, [&](VRIQ& v) {
    const int32_t rc = v.ReadAllNickNames(userDN);
    // The names stay in the context and are fetched one by one through VRIQNickName, with indexes
    // below this count.
    if (rc == 0 && count != nullptr) *count = v.NumberOfNickNames();
    return rc;
  });
}

int32_t VRIQNickName(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** name) {
  return withContext(handle, [&](VRIQ& v) {
    const char16_t* nickname = v.NickName(index);
    // Past the end this stores NULL and still returns 0, so the caller has to test the name, not
    // the result.
    if (name != nullptr) *name = nickname;
    return 0;
  });
}

int32_t VRIQStoreUserCertificate(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const VRIQ_UNIT* nickname,
                                 const VRIQ_UNIT* serverDN, uint32_t flags, const uint8_t* certificate,
                                 uint32_t certificateLength, uint32_t vendorID, const uint8_t* reserved,
                                 uint32_t reservedLength) {
  return withContext(handle, [&](VRIQ& v) {
    // The number of arguments selects the overload: seven replace the record, nine add a
    // certificate. The flags are passed on whole, bit 0x1 included.
    if ((flags & 0x1) != 0)
      return v.StoreUserCertificate(userDN, nickname, serverDN, flags, certificate, certificateLength, 3);
    return v.StoreUserCertificate(userDN, nickname, serverDN, flags, certificate, certificateLength, vendorID,
                                  reserved, reservedLength);
  });
}

int32_t VRIQFindUserCertificates(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const VRIQ_UNIT* nickname,
                                 const uint8_t* serial, uint32_t serialLength, uint32_t keyAlgorithm,
                                 uint32_t minKeySize, uint32_t maxKeySize, uint32_t keyUsageTest, uint32_t keyUsage,
                                 const VRIQ_UNIT* issuerDN, const VRIQ_UNIT* subjectDN, int32_t time,
                                 uint32_t vendorID, uint32_t status, void*, void*, void*, void*, uint32_t* count) {
  return withContext(handle, [&](VRIQ& v) {
    // Only keyUsage is cut to 16 bits, so 0x10080 searches as 0x0080; keyUsageTest and the other
    // filters go through unchanged.
    const int32_t rc = v.FindUserCertificates(userDN, nickname, serial, serialLength, keyAlgorithm, minKeySize,
                                              maxKeySize, keyUsageTest, keyUsage & 0xFFFF, issuerDN, subjectDN,
                                              time, vendorID, status);
    // This count is the upper bound for the index given to VRIQUserCertInfo.
    if (rc == 0 && count != nullptr) *count = v.NumberOfUserCerts();
    return rc;
  });
}

int32_t VRIQUserCertInfo(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** nickname, uint32_t* size,
                         const uint8_t** certificate, uint32_t* status, void*, void*, uint32_t* vendorID) {
  return withContext(handle, [&](VRIQ& v) {
    // Each value is looked up by itself, so a caller may ask for just one. As the result is 0 for
    // any index, the end shows only as a NULL certificate or a size of 0.
    if (nickname != nullptr) *nickname = v.UserCertNickName(index);
    if (size != nullptr) *size = v.UserCertSize(index);
    if (certificate != nullptr) *certificate = v.UserCert(index);
    if (status != nullptr) *status = v.UserCertStatus(index);
    if (vendorID != nullptr) *vendorID = v.UserCertVendorID(index);
    return 0;
  });
}

}  // extern "C"

// The read side of user certificates: the certificate of one nickname, the certificates
// that meet search criteria with what their info records say, and the list both leave.

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/context/directory_context.h"
#include "core/context/held_arguments.h"
#include "core/context/vriq.h"
#include "core/trace/trace.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"
#include "toolkit/x509/cx509.h"
#include "toolkit/x509/x509_time.h"
#include "user/certs/user_criteria.h"
#include "user/certs/user_entry.h"
#include "user/certs/user_list.h"

namespace {

using vriq::user::InfoValue;

// Step 2 of both reads: preferred server, resolve, authenticate.
int32_t openUserEntry(VRIQ& v, const char16_t* userDN, bool authenticatePreferred) {
  UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "mDefaultDSReplicaServerDN: %s \n", v.mDefaultDSReplicaServerDN);
  vriq::user::connectPreferred(v, authenticatePreferred);
  const KVR_CONTEXT c = vriq::dirContext(v.mContext);
  int32_t rc = ZQCResolveName(c, vriq::kResolveDefault, userDN);
  TraceConvert(VRIQ_TRACE_CATEGORY, "ZQCResolveName returned %d \n", rc);
  if (rc == 0) {
    rc = ZQCAuthenticateConnection(c);
    TraceConvert(VRIQ_TRACE_CATEGORY, "ZQCAuthenticateConnection returned %d \n", rc);
  }
  return rc;
}

// The certificate value whose signature is the record's data, decoded with one object; a
// value met before it that does not decode ends the read with the decoder's code (the
// search by criteria passes over such a value instead).
int32_t certificateOfRecord(VRIQ& v, const InfoValue& info, std::vector<uint8_t>& der, bool& found) {
  CX509 x509;
  found = false;
  int32_t decoded = 0;
  const int32_t rc =
      vriq::user::walkAttribute(vriq::dirContext(v.mContext), UA_USER_CERTIFICATE, [&](const KVR_Value& value) {
        const auto* bytes = static_cast<const uint8_t*>(value.value);
        decoded = x509.Decode(bytes, value.valueSize);
        if (decoded != 0) return true;
        if (!vriq::user::signatureMatches(x509.GetSignature(), x509.GetSignatureLen(), info.record)) return false;
        der.assign(bytes, bytes + value.valueSize);
        found = true;
        return true;
      });
  return rc != 0 ? rc : decoded;
}

int32_t readUserCertificate(VRIQ& v, const char16_t* nickname, const char16_t* userDN) {
  int32_t rc = openUserEntry(v, userDN, false);
  if (rc != 0) return rc;
  InfoValue info;
  bool found = false;
  rc = vriq::user::findInfoValue(vriq::dirContext(v.mContext), nickname, 0, info, found);
  TraceConvert(VRIQ_TRACE_CATEGORY, "ZQCReadToBuffer returned %d \n", rc);
  if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "  setting ccode to 0\n");
    return 0;
  }
  if (rc != 0 || !found) return rc;
  const vriq::user::InfoRecord& r = info.record;
  std::vector<uint8_t> der;
  if ((info.status & vriq::user::kStatusEmbedded) != 0) {
    der.assign(r.data, r.data + r.dataLength);
  } else {
    rc = certificateOfRecord(v, info, der, found);
    if (rc != 0 || !found) return rc;
  }
  return vriq::user::appendUserCert(v, nickname, der.data(), static_cast<uint32_t>(der.size()), nullptr, 0,
                                    info.status, r.vendorID);
}

// First pass: every certificate that decodes and meets the criteria, with its signature.
int32_t matchCertificates(VRIQ& v, const vriq::user::CertCriteria& criteria) {
  CX509 x509;
  int32_t rc2 = 0;
  const int32_t rc =
      vriq::user::walkAttribute(vriq::dirContext(v.mContext), UA_USER_CERTIFICATE, [&](const KVR_Value& value) {
        const auto* bytes = static_cast<const uint8_t*>(value.value);
        const int32_t decoded = x509.Decode(bytes, value.valueSize);
        // Memory that cannot be had says nothing about the value: it ends the search.
        if (decoded == VRIQ_ERR_NO_MEMORY) rc2 = decoded;
        if (decoded != 0 || !vriq::user::meetsCriteria(x509, criteria)) return rc2 != 0;
        rc2 = vriq::user::appendUserCert(v, u"", bytes, value.valueSize, x509.GetSignature(),
                                         x509.GetSignatureLen(), 0, 0);
        return rc2 != 0;
      });
  return rc != 0 ? rc : rc2;
}

bool filteredOut(const vriq::user::CertCriteria& c, uint32_t vendorID, uint32_t status) {
  // Zero switches a filter off. Status is compared whole, not bit by bit: asking for 1 rejects a
  // record whose status is 3.
  return (c.vendorID != 0 && c.vendorID != vendorID) || (c.status != 0 && c.status != status);
}

// Second pass: records name the certificates of the first pass, or carry their own.
int32_t matchRecords(VRIQ& v, const vriq::user::CertCriteria& criteria) {
  int32_t rc2 = 0;
  const int32_t rc = vriq::user::walkAttribute(
      vriq::dirContext(v.mContext), UA_KVRPKI_USER_CERTIFICATE_INFO, [&](const KVR_Value& value) {
        InfoValue info;
        if (!vriq::user::readInfoValue(value, 0, info)) return false;
        const vriq::user::InfoRecord& r = info.record;
        if ((info.status & vriq::user::kStatusEmbedded) != 0) {
          if (filteredOut(criteria, r.vendorID, info.status)) return false;
          rc2 = vriq::user::appendUserCert(v, r.nickname.c_str(), r.data, r.dataLength, nullptr, 0, info.status,
                                           r.vendorID);
          return rc2 != 0;
        }
        userCertStruct** link = vriq::user::findBySignature(v, r);
        if (link == nullptr) return false;
        userCertStruct* entry = *link;
        vriq::user::setNickname(*entry, r.nickname.c_str());
        entry->vendorID = r.vendorID;
        entry->status = info.status | vriq::user::kStatusStored;
        if (filteredOut(criteria, r.vendorID, info.status)) vriq::user::unlinkUserCert(v, link);
        return false;
      });
  return rc != 0 ? rc : rc2;
}

int32_t findUserCertificates(VRIQ& v, const char16_t* userDN, const vriq::user::CertCriteria& criteria) {
  int32_t rc = openUserEntry(v, userDN, true);
  if (rc != 0) return rc;
  (void)ZQCGetServerName(vriq::dirContext(v.mContext), v.mDefaultDSReplicaServerDN,
                         sizeof v.mDefaultDSReplicaServerDN, nullptr, 0);
  rc = matchCertificates(v, criteria);
  if (rc == 0) rc = matchRecords(v, criteria);
  return rc;
}

}  // namespace

int32_t VRIQ::ReadUserCertificate(const char16_t* nickname, const char16_t* userDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Entering ReadUserCertificate \n");
  if (nickname == nullptr || userDN == nullptr) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "Bad paramaters #1 \n");
    return VRIQ_ERR_BAD_PARAMETER;
  }
  if (SEC_unilen(nickname) > vriq::user::kMaxNicknameUnits) return VRIQ_ERR_BAD_PARAMETER;
  TraceConvert(VRIQ_TRACE_CATEGORY, "Initial Paramaters OK \n");
  return vriq::user::entryOperation([&] {
    const vriq::HeldText heldNickname(nickname), heldUser(userDN);  // may be texts of the list
    FreeUserCerts();
    return readUserCertificate(*this, heldNickname.get(), heldUser.get());
  });
}

int32_t VRIQ::FindUserCertificates(const char16_t* userDN, const char16_t* nickname, const uint8_t* serial,
                                   uint32_t serialLength, uint32_t keyAlgorithm, uint32_t minKeySize,
                                   uint32_t maxKeySize, uint32_t keyUsageTest, uint32_t keyUsage,
                                   const char16_t* issuerDN, const char16_t* subjectDN, int32_t time,
                                   uint32_t vendorID, uint32_t status) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (userDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  if (nickname != nullptr) return ReadUserCertificate(nickname, userDN);
  return vriq::user::entryOperation([&] {
    // The arguments may point into the list this search empties.
    const vriq::HeldText user(userDN), issuer(issuerDN), subject(subjectDN);
    const vriq::HeldBytes heldSerial(serial, serialLength);
    FreeUserCerts();
    const vriq::user::CertCriteria criteria{heldSerial.get(), serialLength, keyAlgorithm, minKeySize, maxKeySize,
                                            keyUsageTest,     keyUsage,     issuer.get(), subject.get(), time,
                                            vendorID,         status};
    return findUserCertificates(*this, user.get(), criteria);
  });
}

// The pointer belongs to the list entry, so it must not be used after the next read or search,
// which frees the list.
const uint8_t* VRIQ::UserCert(uint32_t index) {
  const userCertStruct* e = vriq::user::userCertAt(*this, index);
  return e != nullptr ? e->certificate : nullptr;
}

uint32_t VRIQ::UserCertSize(uint32_t index) {
  const userCertStruct* e = vriq::user::userCertAt(*this, index);
  return e != nullptr ? e->certificateLength : 0;
}

const char16_t* VRIQ::UserCertNickName(uint32_t index) {
  const userCertStruct* e = vriq::user::userCertAt(*this, index);
  return e != nullptr ? e->nickname : nullptr;
}

// 0 is also a real status, since entries from key pair creation carry it, so it does not prove a
// bad index.
uint32_t VRIQ::UserCertStatus(uint32_t index) {
  const userCertStruct* e = vriq::user::userCertAt(*this, index);
  return e != nullptr ? e->status : 0;
}

uint32_t VRIQ::UserCertVendorID(uint32_t index) {
  const userCertStruct* e = vriq::user::userCertAt(*this, index);
  return e != nullptr ? e->vendorID : 0;
}

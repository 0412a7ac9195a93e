// User certificates on user entries: the stores, the reads and searches, the deletes, with
// certificates made by libcrypto; names and bits expected as a hand reading of the DER.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "core/binding/zqc_slots.h"
#include "toolkit/schema/schema_names.h"
#include "user_fixture.h"
#include "vriq/vriq_codes.h"

namespace user_e2e {
namespace {

constexpr char16_t kServer[] = u"CN=SRV1.OU=Servers.O=ACME";

// Copies the certificate, so that it can be compared after later calls have changed the list. An
// index past the end gives an empty vector.
std::vector<uint8_t> listed(VRIQ& v, uint32_t i) {
  const uint8_t* p = v.UserCert(i);
  return p != nullptr ? std::vector<uint8_t>(p, p + v.UserCertSize(i)) : std::vector<uint8_t>();
}

// A search with every criterion left out: null and 0 mean that a criterion is not applied.
int32_t find(VRIQ& v, const std::u16string& user) {
  return v.FindUserCertificates(user.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0);
}

TEST_F(UserTest, StoreReadReplaceAndDeleteLifecycle) {
  const std::u16string user = newUser();
  // The fields are subject name, issuer name, key usage, start and end of validity in Unix
  // seconds, and serial number. A time of 0 leaves the choice to the helper.
  const auto a = makeCertificate({"a", "Issuer", "digitalSignature", 0, 0, 11});
  const auto b = makeCertificate({"b", "Issuer", "digitalSignature", 0, 0, 12});

  // Nothing stored yet: the read is empty, the search has no attribute.
  EXPECT_EQ(v_->ReadUserCertificate(u"Alpha", user.c_str()), 0);
  EXPECT_EQ(v_->NumberOfUserCerts(), 0u);
  EXPECT_EQ(find(*v_, user), KVR_ERR_ATTRIBUTE_NOT_FOUND);
  // The replacing store needs a record attribute.
  EXPECT_EQ(v_->StoreUserCertificate(user.c_str(), u"Alpha", kServer, 0, a.data(), uint32_t(a.size()), 3),
            VRIQ_ERR_NO_CERT_INFO);
  // The refused store must not leave the certificate on the entry without a record.
  EXPECT_TRUE(octets(user, UA_USER_CERTIFICATE).empty());

  // The form with two more arguments is the adding store: it creates the record attribute if
  // needed and refuses a nickname in use. The shorter form is the replacing store. A count of 1
  // with a null pointer is refused.
  EXPECT_EQ(v_->StoreUserCertificate(user.c_str(), u"Alpha", kServer, 0, a.data(), uint32_t(a.size()), 7, nullptr, 1),
            VRIQ_ERR_BAD_PARAMETER);
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"Alpha", kServer, 0, a.data(), uint32_t(a.size()), 7, nullptr, 0),
            0);
  // Nicknames are compared without regard to case, so "ALPHA" meets the stored "Alpha".
  EXPECT_EQ(v_->StoreUserCertificate(user.c_str(), u"ALPHA", kServer, 0, b.data(), uint32_t(b.size()), 7, nullptr, 0),
            VRIQ_ERR_NICKNAME_IN_USE);

  ASSERT_EQ(v_->ReadUserCertificate(u"alpha", user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  EXPECT_EQ(listed(*v_, 0), a);
  EXPECT_EQ(std::u16string(v_->UserCertNickName(0)), u"alpha");  // as the caller spelled it
  // The adding store leaves status 6 and the replacing store status 4, as the read after the
  // replacement shows. The vendor is the number given to the store.
  EXPECT_EQ(v_->UserCertStatus(0), 6u);
  EXPECT_EQ(v_->UserCertVendorID(0), 7u);
  // One past the last entry: the accessors answer null or 0 instead of failing.
  EXPECT_EQ(v_->UserCert(1), nullptr);
  EXPECT_EQ(v_->UserCertSize(1), 0u);
  EXPECT_EQ(v_->UserCertNickName(1), nullptr);

  // The search reports the nickname as stored.
  ASSERT_EQ(find(*v_, user), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  EXPECT_EQ(std::u16string(v_->UserCertNickName(0)), u"Alpha");

  // Replacing: the new record in place of the old, the old certificate stays.
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"alpha", kServer, 0, b.data(), uint32_t(b.size()), 3), 0);
  EXPECT_EQ(infoValues(user), 1u);
  // Both a and b are on the entry, but the one record now belongs to b.
  EXPECT_EQ(octets(user, UA_USER_CERTIFICATE).size(), 2u);
  // This read also fills entry 0 with b, which the store with a null certificate below depends on.
  ASSERT_EQ(v_->ReadUserCertificate(u"Alpha", user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  EXPECT_EQ(listed(*v_, 0), b);
  EXPECT_EQ(v_->UserCertStatus(0), 4u);
  EXPECT_EQ(v_->UserCertVendorID(0), 3u);

  // A null certificate stores entry 0 of the list: b once more, the same record (-614).
  EXPECT_EQ(v_->StoreUserCertificate(user.c_str(), u"Alpha", kServer, 0, nullptr, 0, 3), KVR_ERR_VALUE_PRESENT);
  EXPECT_EQ(infoValues(user), 1u);

  // Deletes: a certificate not stored changes nothing; a nickname without record is -1242.
  const auto other = makeCertificate({"o", "Issuer", nullptr, 0, 0, 13});
  // The form with four arguments deletes by the certificate's bytes, the one with three by
  // nickname.
  EXPECT_EQ(v_->DeleteUserCertificate(user.c_str(), 0, other.data(), uint32_t(other.size())), 0);
  EXPECT_EQ(octets(user, UA_USER_CERTIFICATE).size(), 2u);
  EXPECT_EQ(v_->DeleteUserCertificate(user.c_str(), u"Beta", 0), VRIQ_ERR_NAME_PART_MISSING);
  // Deleting by nickname removes the record and its certificate b. The replaced a has no record
  // and stays until it is deleted by its bytes.
  ASSERT_EQ(v_->DeleteUserCertificate(user.c_str(), u"ALPHA", 0), 0);
  EXPECT_EQ(infoValues(user), 0u);
  const auto left = octets(user, UA_USER_CERTIFICATE);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], a);
  EXPECT_EQ(v_->DeleteUserCertificate(user.c_str(), 0, a.data(), uint32_t(a.size())), 0);
  EXPECT_TRUE(octets(user, UA_USER_CERTIFICATE).empty());
}

TEST_F(UserTest, DeleteByNicknameRemovesARecordWhoseCertificateWentBefore) {
  const std::u16string user = newUser();
  const auto a = makeCertificate({"a", "Issuer", nullptr, 0, 0, 21});
  const auto b = makeCertificate({"b", "Issuer", nullptr, 0, 0, 22});
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"one", kServer, 0, a.data(), uint32_t(a.size()), 3, nullptr, 0), 0);
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"two", kServer, 0, b.data(), uint32_t(b.size()), 3, nullptr, 0), 0);
  // Deleting by bytes takes the certificate off the entry but leaves the record for "one", which
  // makes the orphan.
  ASSERT_EQ(v_->DeleteUserCertificate(user.c_str(), 0, a.data(), uint32_t(a.size())), 0);
  // The orphan record is skipped by the read and the search.
  ASSERT_EQ(v_->ReadUserCertificate(u"one", user.c_str()), 0);
  EXPECT_EQ(v_->NumberOfUserCerts(), 0u);
  ASSERT_EQ(find(*v_, user), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  EXPECT_EQ(std::u16string(v_->UserCertNickName(0)), u"two");
  // The missing certificate does not make this delete fail, and the record of "two" is untouched.
  EXPECT_EQ(v_->DeleteUserCertificate(user.c_str(), u"one", 0), 0);
  EXPECT_EQ(infoValues(user), 1u);
}

TEST_F(UserTest, NicknameCheckCanBeSkipped) {
  const std::u16string user = newUser();
  const auto a = makeCertificate({"a", "Issuer", nullptr, 0, 0, 31});
  const auto b = makeCertificate({"b", "Issuer", nullptr, 0, 0, 32});
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"n", kServer, 0, a.data(), uint32_t(a.size()), 3, nullptr, 0), 0);
  // Flag 0x4000 turns the nickname check off. Without it "N" would be refused as a second spelling
  // of "n".
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"N", kServer, 0x4000, b.data(), uint32_t(b.size()), 3, nullptr, 0),
            0);
  EXPECT_EQ(infoValues(user), 2u);
  const std::u16string longName(516, u'x');
  EXPECT_EQ(v_->ReadUserCertificate(longName.c_str(), user.c_str()), VRIQ_ERR_BAD_PARAMETER);
}

// Key usage: digitalSignature is 03 02 07 80, digitalSignature+keyEncipherment 03 02 05 A0,
// nonRepudiation 03 02 06 40. Issuer text is the DER order, O first.
TEST_F(UserTest, FindUserCertificatesCriteria) {
  const std::u16string user = newUser();
  const auto ds = makeCertificate({"ds", "Issuer", "digitalSignature", 1000000000, 1100000000, 41});
  const auto dske = makeCertificate({"dske", "Issuer", "digitalSignature,keyEncipherment", 0, 0, 42});
  // The end of validity is above 2147483647, the largest signed 32-bit value, so a comparison cut
  // to 32 bits would take this certificate for expired.
  const auto nr = makeCertificate({"nr", "Other", "nonRepudiation", 0, 4102444800LL, 43});
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"ds", kServer, 0, ds.data(), uint32_t(ds.size()), 5, nullptr, 0),
            0);
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"dske", kServer, 0, dske.data(), uint32_t(dske.size()), 5,
                                     nullptr, 0),
            0);
  // This one goes through the replacing store, to get status 4 beside the two with status 6. It
  // must come after the others, because they create the record attribute that this store needs.
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"nr", kServer, 0, nr.data(), uint32_t(nr.size()), 3), 0);

  // The time criterion is a signed 32-bit number of seconds. The present lies well after the end
  // of "ds" at 1100000000, so "ds" drops out of that row.
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  const uint8_t serial42[] = {42};
  struct Case {
    const char* name;
    const uint8_t* serial;
    uint32_t serialLength;
    // The rows fit a comparison in which the wanted bits are first cut to those the certificate's
    // BIT STRING carries. For 0xA000, "ds" carries one bit, leaving 0x8000, which is its value;
    // "dske" carries three, leaving 0xA000, also a match. For 0x8000, "dske" still has 0xA000 and
    // does not match. Without the test flag the bits are ignored.
    uint32_t test, bits;
    // Compared exactly, case included, unlike nicknames.
    const char16_t* issuer;
    // Both ends of the validity count as valid: 1000000000 and 1100000000 find "ds", 999999999
    // does not.
    int32_t time;
    // Status is compared as a whole value and not bit by bit: asking for 4 leaves out the
    // certificates with 6, although 6 contains that bit.
    uint32_t vendor, status;
    // Expected in the order in which the certificates were stored.
    std::vector<std::u16string> nicknames;
  };
  const Case cases[] = {
      {"none", nullptr, 0, 0, 0, nullptr, 0, 0, 0, {u"ds", u"dske", u"nr"}},
      {"digitalSignature exactly", nullptr, 0, 1, 0x8000, nullptr, 0, 0, 0, {u"ds"}},
      {"0xA000 under the masks", nullptr, 0, 1, 0xA000, nullptr, 0, 0, 0, {u"ds", u"dske"}},
      {"nonRepudiation", nullptr, 0, 1, 0x4000, nullptr, 0, 0, 0, {u"nr"}},
      {"bits without test flag", nullptr, 0, 0, 0x4000, nullptr, 0, 0, 0, {u"ds", u"dske", u"nr"}},
      {"serial", serial42, 1, 0, 0, nullptr, 0, 0, 0, {u"dske"}},
      {"issuer", nullptr, 0, 0, 0, u"O=ACME.CN=Other", 0, 0, 0, {u"nr"}},
      {"issuer in other case", nullptr, 0, 0, 0, u"O=ACME.CN=other", 0, 0, 0, {}},
      {"validity start", nullptr, 0, 0, 0, nullptr, 1000000000, 0, 0, {u"ds"}},
      {"validity end", nullptr, 0, 0, 0, nullptr, 1100000000, 0, 0, {u"ds"}},
      {"before start", nullptr, 0, 0, 0, nullptr, 999999999, 0, 0, {}},
      {"now, one valid past 2038", nullptr, 0, 0, 0, nullptr, now, 0, 0, {u"dske", u"nr"}},
      {"status 4 not 6", nullptr, 0, 0, 0, nullptr, 0, 0, 4, {u"nr"}},
      {"status 6", nullptr, 0, 0, 0, nullptr, 0, 0, 6, {u"ds", u"dske"}},
      {"vendor 5", nullptr, 0, 0, 0, nullptr, 0, 5, 0, {u"ds", u"dske"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A search that matches nothing still returns 0 with an empty list, as long as the entry has
    // records to look through.
    ASSERT_EQ(v_->FindUserCertificates(user.c_str(), nullptr, c.serial, c.serialLength, 0, 0, 0, c.test, c.bits,
                                       c.issuer, nullptr, c.time, c.vendor, c.status),
              0);
    std::vector<std::u16string> got;
    for (uint32_t i = 0; i < v_->NumberOfUserCerts(); ++i) {
      got.push_back(v_->UserCertNickName(i));
      // Bit 4 is set whichever store wrote the record.
      EXPECT_NE(v_->UserCertStatus(i) & 4u, 0u);
    }
    EXPECT_EQ(got, c.nicknames);
  }
  // Key size and algorithm (RSA 2048).
  ASSERT_EQ(v_->FindUserCertificates(user.c_str(), nullptr, nullptr, 0, 1, 2048, 2048, 0, 0, nullptr,
                                     u"O=ACME.CN=ds", 0, 0, 0),
            0);
  // All three certificates have 2048-bit keys, so the subject narrows the result to "ds". The size
  // limits are inclusive, as lowest and highest are both 2048 here.
  EXPECT_EQ(v_->NumberOfUserCerts(), 1u);
  // A lowest size of 2049 with the highest left at 0, which sets no upper limit, shuts out the
  // 2048-bit keys.
  ASSERT_EQ(v_->FindUserCertificates(user.c_str(), nullptr, nullptr, 0, 0, 2049, 0, 0, 0, nullptr, nullptr, 0, 0, 0),
            0);
  EXPECT_EQ(v_->NumberOfUserCerts(), 0u);
}

// The replacing store puts the new record in before the old one goes: when the new record
// cannot be added, the nickname keeps its old record and certificate.
namespace refusedRecord {
using Modify = int32_t (*)(KVR_CONTEXT, uint32_t, const KVR_Value*);
// Kept at namespace scope because the slot takes a plain function, which cannot carry state of its
// own.
Modify original = nullptr;
// Stands in for the client's modify call. A request that adds a record value is refused whole,
// before the directory sees it; other requests go through unchanged. The null test on the name
// comes first because a string cannot be built from a null pointer.
int32_t modify(KVR_CONTEXT c, uint32_t count, const KVR_Value* records) {
  for (uint32_t i = 0; i < count; ++i)
    if (records[i].operation == KVR_MOD_ADD_VALUE && records[i].attributeName != nullptr &&
        std::u16string(records[i].attributeName) == UA_KVRPKI_USER_CERTIFICATE_INFO)
      return KVR_ERR_NO_ACCESS;
  return original(c, count, records);
}
}  // namespace refusedRecord

TEST_F(UserTest, ReplacingStoreThatCannotAddItsRecordKeepsTheOldOne) {
  const std::u16string user = newUser();
  const auto a = makeCertificate({"a", "Issuer", nullptr, 0, 0, 61});
  const auto b = makeCertificate({"b", "Issuer", nullptr, 0, 0, 62});
  // The adding store creates the record attribute. Without it the replacing store would stop at
  // VRIQ_ERR_NO_CERT_INFO and not reach the refused modify.
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"Alpha", kServer, 0, a.data(), uint32_t(a.size()), 3, nullptr, 0),
            0);
  {
    // The inner block limits the replacement to the one store, so the checks after it run on the
    // client's own function. The original must be saved before the store, since modify calls it
    // for requests it lets through.
    vriqtest::SlotOverride spy(vriq::binding::kList_ZQCModifyEntry, reinterpret_cast<void*>(&refusedRecord::modify));
    refusedRecord::original = reinterpret_cast<refusedRecord::Modify>(spy.original());
    EXPECT_EQ(v_->StoreUserCertificate(user.c_str(), u"Alpha", kServer, 0, b.data(), uint32_t(b.size()), 3),
              KVR_ERR_NO_ACCESS);
  }
  // Had the old record been removed first, the refused add would have left the nickname with none.
  EXPECT_EQ(infoValues(user), 1u);
  ASSERT_EQ(v_->ReadUserCertificate(u"Alpha", user.c_str()), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  EXPECT_EQ(listed(*v_, 0), a);
}

// A "userCertificate" value that does not decode, met before the nickname's certificate:
// the read by nickname (and the search given a nickname) ends with the decoder's code;
// the search by criteria passes over it and lists the certificate.
TEST_F(UserTest, UndecodableCertificateValueEndsTheReadByNickname) {
  const std::u16string user = newUser();
  // Well-formed DER, a SEQUENCE of 3 bytes holding the INTEGER 0, so it is the certificate
  // decoding that fails and not the outer structure.
  const std::vector<uint8_t> junk = {0x30, 0x03, 0x02, 0x01, 0x00};  // a SEQUENCE, not a certificate
  const KVR_CONTEXT c = static_cast<KVR_CONTEXT>(v_->mContext);
  // The modify call below names no entry: it works on the one this context was last resolved to,
  // so the resolve must come first.
  ASSERT_EQ(ZQCResolveName(c, 0x44, user.c_str()), 0);
  KVR_Value add{};
  add.operation = KVR_MOD_ADD_VALUE;
  add.syntax = KVR_SYNTAX_OCTETS;
  add.valueSize = uint32_t(junk.size());
  add.attributeName = UA_USER_CERTIFICATE;
  add.value = junk.data();
  ASSERT_EQ(ZQCModifyEntry(c, 1, &add), 0);
  const auto a = makeCertificate({"a", "Issuer", nullptr, 0, 0, 51});
  ASSERT_EQ(v_->StoreUserCertificate(user.c_str(), u"n", kServer, 0, a.data(), uint32_t(a.size()), 3, nullptr, 0), 0);
  ASSERT_EQ(octets(user, UA_USER_CERTIFICATE).size(), 2u);
  // The order matters: if the good certificate came first, the read by nickname could find it
  // before meeting the value that does not decode.
  ASSERT_EQ(octets(user, UA_USER_CERTIFICATE)[0], junk);

  EXPECT_EQ(v_->ReadUserCertificate(u"n", user.c_str()), VRIQ_ERR_DECODE);
  // The failed read leaves an empty list, not a partial one.
  EXPECT_EQ(v_->NumberOfUserCerts(), 0u);
  EXPECT_EQ(v_->FindUserCertificates(user.c_str(), u"n", nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0),
            VRIQ_ERR_DECODE);
  EXPECT_EQ(v_->NumberOfUserCerts(), 0u);
  // The same entry searched without a nickname: the value that does not decode is passed over and
  // the call succeeds.
  ASSERT_EQ(find(*v_, user), 0);
  ASSERT_EQ(v_->NumberOfUserCerts(), 1u);
  EXPECT_EQ(listed(*v_, 0), a);
  EXPECT_EQ(std::u16string(v_->UserCertNickName(0)), u"n");
}

}  // namespace
}  // namespace user_e2e

/*
 * Checks that PKI containers, CRL configurations and distribution points are created, changed and
 * read back properly through VRIQ. The tests act through an admin context and then look at the
 * stored values with readRaw, which goes to the directory by kvr::impl, so a setter is not judged
 * only by its matching getter. writeRaw works the other way round and plants values, some of them
 * malformed, for the getter to meet. The fixture creates the common objects once per process, and
 * the tests share them along with the values earlier tests left there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "directory_harness.h"
#include "engine/impl.h"
#include "engine/provision.h"

namespace vriqtest {
namespace {

using vriq::binding::kList_ZQCResolveName;

// These names leave out the tree. Links read back from the directory carry it, so kPKI is compared
// as CN=PKI.O=ACME.T=ACME.
constexpr char16_t kPKI[] = u"CN=PKI.O=ACME";
constexpr char16_t kConfig[] = u"CN=CRL1.CN=PKI.O=ACME";
constexpr char16_t kPoint[] = u"CN=DP1.CN=PKI.O=ACME";
constexpr char16_t kCA[] = u"CN=CA.O=ACME";

// One value as the provisioning side writes it, with every right and no login.
void writeRaw(const char16_t* entry, uint32_t syntax, const char16_t* attribute, const void* value,
              uint32_t size) {
  // size counts bytes: 4 for a uint32_t, but 2 or 7 where a test wants a value too short for its
  // format. A failed ASSERT leaves only this helper, so the calling test still runs on.
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  ASSERT_EQ(kvr::provision::systemContext(c), 0);
  // The dot is added here, so callers pass names without one.
  const std::u16string name = std::u16string(u".") + entry;
  ASSERT_EQ(kvr::impl::ZQCResolveName(c, 0x44, name.c_str()), 0);
  KVR_Value r{};
  r.operation = KVR_MOD_REPLACE_VALUE;
  r.syntax = syntax;
  r.valueSize = size;
  r.attributeName = attribute;
  r.value = value;
  EXPECT_EQ(kvr::impl::ZQCModifyEntry(c, 1, &r), 0);
  kvr::impl::ZQCFreeContext(c);
}

// The values of one attribute as the directory holds them, read on a context of its own.
struct RawValue {
  // The syntax decides which members are filled: a path uses number, text and path; names, strings
  // and classes use text; everything else, integers and times included, lands in bytes exactly as
  // stored.
  uint32_t syntax;
  std::vector<uint8_t> bytes;  // octets and integers
  std::u16string text;         // names, strings, the path's volume
  std::u16string path;
  uint32_t number = 0;
};

std::vector<RawValue> readRaw(const char16_t* entry, const char16_t* attribute) {
  // A failed read gives an empty vector, which the tests take as the attribute having no value.
  // Failures to get a context or resolve the name are reported on their own, so they are not
  // mistaken for that.
  std::vector<RawValue> out;
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  EXPECT_EQ(kvr::provision::systemContext(c), 0);
  const std::u16string name = std::u16string(u".") + entry;
  EXPECT_EQ(kvr::impl::ZQCResolveName(c, 0x44, name.c_str()), 0);
  // The list of attributes ends with a null pointer.
  const KVR_UNIT* attributes[] = {attribute, nullptr};
  KVR_ReadRequest request{};
  request.attributes = attributes;
  // Elements of eight bytes keep the buffer aligned for the KVR_Value records read from it. 65536
  // / 8 = 8192 elements make up the 65536 bytes passed as its size below.
  std::vector<uint64_t> buffer(65536 / 8);
  uint32_t count = 0;
  if (kvr::impl::ZQCReadToBuffer(c, &request, KVR_INFO_VALUES, 65536, 65536, buffer.data(), &count) == 0) {
    const auto* records = reinterpret_cast<const KVR_Value*>(buffer.data());
    for (uint32_t i = 0; i < count; ++i) {
      // Everything is copied into vectors and strings, because the buffer ends with this function.
      RawValue v{records[i].syntax, {}, {}, {}, 0};
      const auto* p = static_cast<const uint8_t*>(records[i].value);
      if (v.syntax == KVR_SYNTAX_PATH) {
        const auto* path = static_cast<const KVR_Path*>(records[i].value);
        v.number = path->nameSpace;
        v.text = path->volume;
        v.path = path->path;
      } else if (v.syntax == KVR_SYNTAX_DN || v.syntax == KVR_SYNTAX_STRING || v.syntax == KVR_SYNTAX_CLASS) {
        v.text = static_cast<const char16_t*>(records[i].value);
      } else {
        v.bytes.assign(p, p + records[i].valueSize);
      }
      out.push_back(v);
    }
  }
  kvr::impl::ZQCFreeContext(c);
  return out;
}

class CrlConfigTest : public DirectoryTest {
 protected:
  // The container, a CA-like object linked to it, a configuration and its distribution
  // point, once per process.
  void SetUp() override {
    // The base class is set up for each test; only the objects below are made once. made is set
    // before the work starts, so later tests do not create the same names again, even after a step
    // has failed.
    DirectoryTest::SetUp();
    static bool made = false;
    if (made) return;
    made = true;
    // The order matters: the CA entry must exist before the container is linked to it, the
    // container before the configuration is put in it, and the configuration before the
    // distribution point is linked to it.
    ASSERT_EQ(Directory::instance().tree().addEntry("O=ACME", "CN=CA", "KVRPKI:Certificate Authority"), 0);
    auto v = adminContext();
    // Link type 1 writes the new container's name to kvrpkiCRLContainerDN on the CA. Type 2 writes
    // to kvrpkiIssuedCertContainerDN, as the creators test shows.
    ASSERT_EQ(v->CreatePKIContainer(0, u"CN=PKI", u"O=ACME", 1, kCA), 0);
    ASSERT_EQ(v->CreateCRLConfiguration(0, u"CN=CRL1", kPKI, kSrv1), 0);
    ASSERT_EQ(v->CreateCRLDistributionPoint(0, u"CN=DP1", kPKI, kConfig), 0);
  }
};

TEST_F(CrlConfigTest, CreatorsWriteClassesHostServerAndLinks) {
  const struct {
    const char* name;
    const char16_t* entry;
    const char16_t* attribute;
    std::u16string value;
  } cases[] = {
      {"container class", kPKI, u"Object Class", u"kvrpkiContainer"},
      {"link to the container", kCA, u"kvrpkiCRLContainerDN", u"CN=PKI.O=ACME.T=ACME"},
      {"configuration class", kConfig, u"Object Class", u"kvrpkiCRLConfiguration"},
      {"its host server", kConfig, u"Host Server", kSrv1Full},
      {"distribution point class", kPoint, u"Object Class", u"cRLDistributionPoint"},
      {"link to the distribution point", kConfig, u"kvrpkiDistributionPointDN", u"CN=DP1.CN=PKI.O=ACME.T=ACME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // readRaw opens a context of its own, so it sees what the directory stores and nothing that a
    // VRIQ object may keep. One value is required, which also rules out a creator adding its link
    // twice.
    const auto values = readRaw(c.entry, c.attribute);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].text, c.value);
  }

  auto v = adminContext();
  // An existing name, and a link of a type that does not exist: the container stays.
  EXPECT_EQ(v->CreateCRLConfiguration(0, u"CN=CRL1", kPKI, kSrv1), KVR_ERR_ENTRY_PRESENT);
  // The error comes back although the entry has been made by then, so a caller that sees it cannot
  // assume that nothing was created.
  EXPECT_EQ(v->CreatePKIContainer(0, u"CN=Issued", u"O=ACME", 3, kCA), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(readRaw(u"CN=Issued.O=ACME", u"Object Class").size(), 1u);
  EXPECT_TRUE(readRaw(kCA, u"kvrpkiIssuedCertContainerDN").empty());
  ASSERT_EQ(v->CreatePKIContainer(0, u"CN=Issued2", u"O=ACME", 2, kCA), 0);
  // at(0) throws on an empty result, which fails the test instead of reading past the end.
  EXPECT_EQ(readRaw(kCA, u"kvrpkiIssuedCertContainerDN").at(0).text, u"CN=Issued2.O=ACME.T=ACME");
  // A link object that does not exist: the distribution point stays.
  EXPECT_EQ(v->CreateCRLDistributionPoint(0, u"CN=DP2", kPKI, u"CN=nothing.O=ACME"), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(readRaw(u"CN=DP2.CN=PKI.O=ACME", u"Object Class").size(), 1u);
}

TEST_F(CrlConfigTest, CreatorRefusals) {
  auto v = adminContext();
  // The calls run while this table is being filled, in the order written; the loop after it only
  // compares the results. Flags are looked at first, as the case with three null arguments shows:
  // it answers VRIQ_ERR_UNSUPPORTED and not VRIQ_ERR_BAD_PARAMETER.
  const struct {
    const char* name;
    int32_t rc;
    int32_t expected;
  } cases[] = {
      {"container flags", v->CreatePKIContainer(1, u"CN=X1", u"O=ACME", 0, nullptr), VRIQ_ERR_UNSUPPORTED},
      {"configuration flags", v->CreateCRLConfiguration(2, u"CN=X2", kPKI, kSrv1), VRIQ_ERR_UNSUPPORTED},
      {"point flags", v->CreateCRLDistributionPoint(4, u"CN=X3", kPKI, nullptr), VRIQ_ERR_UNSUPPORTED},
      {"flags before arguments", v->CreateCRLConfiguration(1, nullptr, nullptr, nullptr), VRIQ_ERR_UNSUPPORTED},
      {"configuration without host", v->CreateCRLConfiguration(0, u"CN=X4", kPKI, nullptr), VRIQ_ERR_BAD_PARAMETER},
      {"configuration without name", v->CreateCRLConfiguration(0, nullptr, kPKI, kSrv1), VRIQ_ERR_BAD_PARAMETER},
      {"container without container", v->CreatePKIContainer(0, u"CN=X5", nullptr, 0, nullptr), VRIQ_ERR_BAD_PARAMETER},
      {"no such container", v->CreateCRLDistributionPoint(0, u"CN=X6", u"CN=no.O=ACME", nullptr), KVR_ERR_ENTRY_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, c.expected);
  }
  // An entry id of 0 stands for no entry: a configuration refused for its flags or its missing
  // host leaves nothing behind, unlike the failed links in the creators test.
  EXPECT_EQ(kvr::provision::entryId(u"CN=X2.CN=PKI.O=ACME"), 0u);
  EXPECT_EQ(kvr::provision::entryId(u"CN=X4.CN=PKI.O=ACME"), 0u);

  // Changes need a login with rights.
  VRIQ anonymous;
  // The tree name is set but nobody logs in, so the calls get as far as the directory and are
  // turned down there for lack of rights.
  ASSERT_EQ(anonymous.SetTreeName(kTree), 0);
  EXPECT_EQ(anonymous.CreateCRLConfiguration(0, u"CN=X7", kPKI, kSrv1), KVR_ERR_NO_ACCESS);
  EXPECT_EQ(anonymous.SetNextIssueTime(kConfig, 5), KVR_ERR_NO_ACCESS);
}

TEST_F(CrlConfigTest, SettingsAreReadBack) {
  auto v = adminContext();
  ASSERT_EQ(v->SetCRLFileName(kConfig, 7, kVolume, u"crl/acme.crl"), 0);
  ASSERT_EQ(v->SetNextIssueTime(kConfig, 1767225600), 0);
  // The first number comes back as word 1 and the second as word 2, both as given here.
  ASSERT_EQ(v->SetTimeInterval(kConfig, 86400, 3600), 0);
  // Flag 2 adds a text, 4 removes a given one and 1 removes them all. If the 1 in the next call's
  // 3 took effect, the first address would be gone and the count below would be 1, not 2.
  ASSERT_EQ(v->SetDistributionPoints(kConfig, 2, u"http://crl.acme.test/acme.crl"), 0);
  ASSERT_EQ(v->SetDistributionPoints(kConfig, 3, u"ldap://ldap.acme.test/cn=CRL1"), 0);  // 2 wins over 1
  ASSERT_EQ(v->SetCertificateAuthorityDN(kConfig, kCA), 0);
  // These four are written straight to the directory, since the test has no VRIQ setter for them.
  // The distinct numbers reveal any two outputs that get swapped.
  const uint32_t status = 1, number = 42, issued = 1767000000, attempted = 1767000001;
  writeRaw(kConfig, KVR_SYNTAX_INTEGER, u"kvrpkiStatus", &status, 4);
  writeRaw(kConfig, KVR_SYNTAX_INTEGER, u"kvrpkiCRLNumber", &number, 4);
  writeRaw(kConfig, KVR_SYNTAX_TIME, u"kvrpkiIssueTime", &issued, 4);
  writeRaw(kConfig, KVR_SYNTAX_TIME, u"kvrpkiAttemptTime", &attempted, 4);

  // The interval as stored: both words big-endian, word 1 first (86400 = 0x15180).
  const auto interval = readRaw(kConfig, u"kvrpkiTimeInterval");
  ASSERT_EQ(interval.size(), 1u);
  EXPECT_EQ(interval[0].syntax, uint32_t{KVR_SYNTAX_OCTETS});
  // 3600 is 0x0E10, which fills the last four octets as 00 00 0E 10. The order is fixed and does
  // not follow the host, unlike that of the plain integers and times.
  EXPECT_EQ(interval[0].bytes, (std::vector<uint8_t>{0x00, 0x01, 0x51, 0x80, 0x00, 0x00, 0x0E, 0x10}));
  const auto file = readRaw(kConfig, u"kvrpkiCRLFileName");
  ASSERT_EQ(file.size(), 1u);
  // The number given to SetCRLFileName is stored as the name space of the path value, beside the
  // volume and the path.
  EXPECT_EQ(file[0].number, 7u);
  EXPECT_EQ(file[0].path, u"crl/acme.crl");

  uint32_t s = 0, n = 0, it = 0, at = 0, next = 0, w1 = 0, w2 = 0, fileNumber = 0, points = 0;
  const char16_t *volume = nullptr, *path = nullptr, *pointDN = nullptr, *caDN = nullptr;
  ASSERT_EQ(v->GetCRLConfigurationInfo(kConfig, &s, &n, &it, &at, &next, &w1, &w2, &fileNumber, &volume, &path,
                                       &points, &pointDN, &caDN),
            0);
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(it, 1767000000u);
  EXPECT_EQ(at, 1767000001u);
  EXPECT_EQ(next, 1767225600u);
  EXPECT_EQ(w1, 86400u);
  EXPECT_EQ(w2, 3600u);
  EXPECT_EQ(fileNumber, 7u);
  // Compares pointers, not text: the output is the object's own member, so the caller must not
  // free it and cannot use it after v is gone.
  EXPECT_EQ(volume, v->mCRLFileVolume);
  EXPECT_EQ(std::u16string(volume), u"CN=VOL1.O=ACME.T=ACME");
  EXPECT_EQ(std::u16string(path), u"crl/acme.crl");
  // Nothing in this test sets this link. It was written by CreateCRLDistributionPoint in SetUp,
  // when the point was made for kConfig.
  EXPECT_EQ(std::u16string(pointDN), u"CN=DP1.CN=PKI.O=ACME.T=ACME");
  EXPECT_EQ(std::u16string(caDN), u"CN=CA.O=ACME.T=ACME");
  ASSERT_EQ(points, 2u);
  EXPECT_EQ(v->mNumberOfDistributionPoints, 2u);
  // Index 0 is the value read last.
  EXPECT_EQ(std::u16string(v->CRLDistributionPoint(0)), u"ldap://ldap.acme.test/cn=CRL1");
  EXPECT_EQ(std::u16string(v->CRLDistributionPoint(1)), u"http://crl.acme.test/acme.crl");
  // The first index past the end gives a null pointer, so a caller can also walk the list until it
  // meets one.
  EXPECT_EQ(v->CRLDistributionPoint(2), nullptr);

  // Every output absent: 0, and the old list is gone.
  EXPECT_EQ(v->GetCRLConfigurationInfo(kConfig, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  // The list belongs to the latest GetCRLConfigurationInfo call. A call that does not ask for the
  // points still empties it, so texts wanted later must be used or copied before the next call.
  EXPECT_EQ(v->CRLDistributionPoint(0), nullptr);
  EXPECT_EQ(v->mNumberOfDistributionPoints, 0u);

  // Removing one text, then all of them.
  ASSERT_EQ(v->SetDistributionPoints(kConfig, 4, u"http://crl.acme.test/acme.crl"), 0);
  EXPECT_EQ(readRaw(kConfig, u"kvrpkiDistributionPoints").size(), 1u);
  ASSERT_EQ(v->SetDistributionPoints(kConfig, 1, nullptr), 0);
  EXPECT_TRUE(readRaw(kConfig, u"kvrpkiDistributionPoints").empty());
  // Starts at 9 to show that the count is set to 0 even though the call itself fails for want of
  // any point.
  points = 9;
  EXPECT_EQ(v->GetCRLConfigurationInfo(kConfig, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, &points, nullptr, nullptr),
            KVR_ERR_ATTRIBUTE_NOT_FOUND);
  EXPECT_EQ(points, 0u);
}

TEST_F(CrlConfigTest, MissingAndShortValuesCountAsAbsent) {
  auto v = adminContext();
  // A second configuration is used so that the malformed values below do not disturb CRL1, which
  // other tests read.
  ASSERT_EQ(v->CreateCRLConfiguration(0, u"CN=CRL2", kPKI, kSrv2), 0);
  const char16_t dn[] = u"CN=CRL2.CN=PKI.O=ACME";
  ASSERT_EQ(v->SetNextIssueTime(dn, 99), 0);
  // A status of two bytes and an interval of seven: too short for their format.
  const uint8_t shortStatus[2] = {1, 0};
  const uint8_t shortInterval[7] = {0, 0, 0, 1, 0, 0, 0};
  // Written as octets because the length is the point here: a status needs four bytes and an
  // interval eight.
  writeRaw(dn, KVR_SYNTAX_OCTETS, u"kvrpkiStatus", shortStatus, sizeof shortStatus);
  writeRaw(dn, KVR_SYNTAX_OCTETS, u"kvrpkiTimeInterval", shortInterval, sizeof shortInterval);

  // 0x55 marks outputs that must stay untouched: a value too short for its format may not be
  // copied even in part.
  uint32_t next = 0, s = 0x55, w1 = 0x55, w2 = 0x55;
  const char16_t* caDN = nullptr;
  // The CA DN asked for on an object without one: -603, the next issue time still given.
  EXPECT_EQ(v->GetCRLConfigurationInfo(dn, nullptr, nullptr, nullptr, nullptr, &next, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, &caDN),
            KVR_ERR_ATTRIBUTE_NOT_FOUND);
  // An error for one missing attribute does not hold back the others, so a caller may find good
  // values beside a code that is not 0.
  EXPECT_EQ(next, 99u);
  EXPECT_EQ(caDN, nullptr);
  const struct {
    const char* name;
    uint32_t* status;
    uint32_t* word1;
    uint32_t* word2;
    int32_t rc;
  } cases[] = {
      {"short status", &s, nullptr, nullptr, KVR_ERR_ATTRIBUTE_NOT_FOUND},
      {"short interval", nullptr, &w1, &w2, KVR_ERR_ATTRIBUTE_NOT_FOUND},
      {"one interval word is no group", nullptr, &w1, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The interval counts as asked for only when both word pointers are given. With word 1 alone
    // the call answers 0 and leaves w1 at 0x55, so a result of 0 does not mean that the word was
    // filled.
    EXPECT_EQ(v->GetCRLConfigurationInfo(dn, c.status, nullptr, nullptr, nullptr, nullptr, c.word1, c.word2,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              c.rc);
    EXPECT_EQ(s, 0x55u);
    EXPECT_EQ(w1, 0x55u);
    EXPECT_EQ(w2, 0x55u);
  }
  // A missing object has a code of its own, different from that of an object lacking the
  // attribute.
  EXPECT_EQ(v->GetCRLConfigurationInfo(u"CN=nothing.O=ACME", &s, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(v->GetCRLConfigurationInfo(nullptr, &s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr),
            VRIQ_ERR_BAD_PARAMETER);
}

TEST_F(CrlConfigTest, SetterRefusals) {
  auto v = adminContext();
  // An object that does not exist shows which check comes first. A parameter error for this name
  // means the directory was not asked yet; flags of 8 on it give "not found", so
  // SetDistributionPoints resolves the name before it looks at the flags.
  const char16_t nowhere[] = u"CN=nothing.O=ACME";
  const struct {
    const char* name;
    int32_t rc;
    int32_t expected;
  } cases[] = {
      // Checked before the directory is asked: the object does not even exist.
      {"interval word 2 of 0", v->SetTimeInterval(nowhere, 5, 0), VRIQ_ERR_UNSUPPORTED},
      {"file name without volume", v->SetCRLFileName(nowhere, 1, nullptr, u"p"), VRIQ_ERR_BAD_PARAMETER},
      {"file name without path", v->SetCRLFileName(nowhere, 1, kVolume, nullptr), VRIQ_ERR_BAD_PARAMETER},
      // Checked after the resolve.
      {"points on nothing", v->SetDistributionPoints(nowhere, 8, nullptr), KVR_ERR_ENTRY_NOT_FOUND},
      {"points flags 8", v->SetDistributionPoints(kConfig, 8, u"x"), VRIQ_ERR_UNSUPPORTED},
      {"points removal without text", v->SetDistributionPoints(kConfig, 4, nullptr), VRIQ_ERR_BAD_PARAMETER},
      {"points addition without text", v->SetDistributionPoints(kConfig, 2, nullptr), VRIQ_ERR_BAD_PARAMETER},
      {"list flags 0", v->SetDistributionPointDNList(kCA, 0, 1, kConfig, nullptr), VRIQ_ERR_UNSUPPORTED},
      {"list addition without DN", v->SetDistributionPointDNList(kCA, 2, 1, nullptr, nullptr), VRIQ_ERR_BAD_PARAMETER},
      {"removing a value not there", v->SetDistributionPoints(kConfig, 4, u"never added"), KVR_ERR_ATTRIBUTE_NOT_FOUND},
  };
  // The setters have already run, while the table was being filled.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, c.expected);
  }
  // Clears the flag by hand to reach the refusal without taking the context apart. A setter, a
  // creator and the getter must all stop with VRIQ_ERR_NOT_READY, even for arguments that are
  // otherwise valid.
  v->mContextReady = 0;
  EXPECT_EQ(v->SetNextIssueTime(kConfig, 1), VRIQ_ERR_NOT_READY);
  EXPECT_EQ(v->CreatePKIContainer(0, u"CN=Y", u"O=ACME", 0, nullptr), VRIQ_ERR_NOT_READY);
  EXPECT_EQ(v->GetCRLConfigurationInfo(kConfig, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VRIQ_ERR_NOT_READY);
  // Puts the flag back, so that v ends in the state it was handed out in.
  v->mContextReady = 1;
}

TEST_F(CrlConfigTest, ConfigurationListOnTheCA) {
  auto v = adminContext();
  // The flags work as they do for distribution points: 2 adds a value, 4 removes one and 1 clears
  // the list. Each value holds a number, the name of a configuration and a text, stored as the
  // three parts of a path.
  ASSERT_EQ(v->SetDistributionPointDNList(kCA, 2, 1, kConfig, nullptr), 0);
  ASSERT_EQ(v->SetDistributionPointDNList(kCA, 2, 2, kConfig, u"second"), 0);
  auto list = readRaw(kCA, u"kvrpkiCRLConfigurationDNList");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].number, 1u);
  EXPECT_EQ(list[0].text, u"CN=CRL1.CN=PKI.O=ACME.T=ACME");
  EXPECT_EQ(list[0].path, u"");  // a NULL path is the empty string
  EXPECT_EQ(list[1].path, u"second");
  // Both values name the same configuration, so the name alone could not tell them apart. The
  // number 1 and the NULL path pick the first value, and the one left has number 2.
  ASSERT_EQ(v->SetDistributionPointDNList(kCA, 4, 1, kConfig, nullptr), 0);
  list = readRaw(kCA, u"kvrpkiCRLConfigurationDNList");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].number, 2u);
  // Clearing needs no name, so the null pointer that is refused with flag 2 is accepted here.
  ASSERT_EQ(v->SetDistributionPointDNList(kCA, 1, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(readRaw(kCA, u"kvrpkiCRLConfigurationDNList").empty());
}

// Resolves with 0x44 answer "not found", as for a name the client's cache does not know;
// the setters then try 0x48.
struct ResolveSpy {
  // All state is static because the spy is installed as a plain function address and has no object
  // to reach. flags keeps every call in order, so each check must clear it first.
  static inline std::vector<uint32_t> flags;
  static inline void* real = nullptr;
  static int32_t resolve(KVR_CONTEXT c, uint32_t f, const KVR_UNIT* name) {
    flags.push_back(f);
    if (f == 0x44) return KVR_ERR_ENTRY_NOT_FOUND;
    // real holds the replaced function as a bare pointer and is cast back to the signature it
    // shares with resolve. It must be set before a call with flags other than 0x44 arrives.
    return reinterpret_cast<decltype(&resolve)>(real)(c, f, name);
  }
};

TEST_F(CrlConfigTest, SettersRetryANameNotFoundOnceWithOtherFlags) {
  auto v = adminContext();
  SlotOverride spy(kList_ZQCResolveName, reinterpret_cast<void*>(&ResolveSpy::resolve));
  // Done before the first VRIQ call under the spy, since that call's second try is passed on to
  // the real function.
  ResolveSpy::real = spy.original();
  ResolveSpy::flags.clear();
  ASSERT_EQ(v->SetNextIssueTime(kConfig, 1234), 0);
  EXPECT_EQ(ResolveSpy::flags, (std::vector<uint32_t>{0x44, 0x48}));
  ResolveSpy::flags.clear();
  // The second try fails as well, this time in the real function. Its error is returned and there
  // is no third attempt.
  EXPECT_EQ(v->SetNextIssueTime(u"CN=nothing.O=ACME", 1), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(ResolveSpy::flags, (std::vector<uint32_t>{0x44, 0x48}));
  // Containers are resolved once, with 0x48.
  ResolveSpy::flags.clear();
  EXPECT_EQ(v->CreatePKIContainer(0, u"CN=Z", u"CN=nothing.O=ACME", 0, nullptr), KVR_ERR_ENTRY_NOT_FOUND);
  EXPECT_EQ(ResolveSpy::flags, (std::vector<uint32_t>{0x48}));
  // The spy is still in place, yet readRaw resolves with 0x44 and succeeds, because it calls
  // kvr::impl directly and not through the replaced slot.
  const auto next = readRaw(kConfig, u"kvrpkiNextIssueTime");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].syntax, uint32_t{KVR_SYNTAX_TIME});
  // 1234 is 0x04D2, so a little-endian host stores D2 04 00 00. On a big-endian host these
  // expected bytes would be the other way round.
  EXPECT_EQ(next[0].bytes, (std::vector<uint8_t>{0xD2, 0x04, 0, 0}));  // 1234, host order
}

}  // namespace
}  // namespace vriqtest

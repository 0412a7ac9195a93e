#include "ca_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "test_support/child_process.h"

#include "kvr/zqc.h"

namespace ca_e2e {

namespace {

// What a tree needs before its CA is made: the Security container, SRV1 to host the CA.
void provisionOnce() {
  // A function-local static runs its lambda on the first call, so later tests in the process reuse
  // the container. A failure aborts the whole run instead of letting each test fail on its own.
  static const bool done = [] {
    kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
    if (t.addSecurityContainer("CN=admin.O=ACME", "CN=SRV1.OU=Servers.O=ACME") != 0) std::abort();
    return true;
  }();
  (void)done;
}

}  // namespace

void CaTest::SetUp() {
  DirectoryTest::SetUp();
  provisionOnce();
  // The skip returns from this SetUp alone, with v_ still null. A derived SetUp must therefore
  // check IsSkipped() before it uses the context.
  if (c_.KVRTestRecordRequests == nullptr) GTEST_SKIP() << "client without test controls";
  c_.KVRTestResetControls();
  v_ = adminContext();
}

void CaTest::TearDown() {
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
  // TearDown also runs after a skipped SetUp, so the control pointer can be null here.
  if (c_.KVRTestResetControls != nullptr) c_.KVRTestResetControls();
  v_.reset();
  DirectoryTest::TearDown();
}

uint32_t CaTest::serverId(const char16_t* server) {
  return vriqtest::Directory::instance().tree().entryId(vriqtest::utf8(server));
}

std::u16string CaTest::directoryServerName(const char16_t* server) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  // Connecting a duplicate leaves the context in v_ on the server it already talks to.
  EXPECT_EQ(ZQCDuplicateContext(static_cast<KVR_CONTEXT>(v_->mContext), &c), 0);
  EXPECT_EQ(ZQCConnectToServerByName(c, server), 0);
  char16_t name[256] = {};
  uint32_t id = 0;
  // The size goes in as bytes: 512 for the 256 units.
  EXPECT_EQ(ZQCGetServerName(c, name, sizeof name, &id, 0), 0);
  ZQCFreeContext(c);
  return name;
}

namespace {

// Every value of the attribute of the entry, read with a context of its own.
template <typename Take>
void readValues(VRIQ& v, const char16_t* entry, const char16_t* attribute, Take take) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  // A failed ASSERT leaves this helper but not its caller: the reader then returns an empty vector
  // and the test goes on with the failure recorded.
  ASSERT_EQ(ZQCDuplicateContext(static_cast<KVR_CONTEXT>(v.mContext), &c), 0);
  ASSERT_EQ(ZQCResolveName(c, 0x44, entry), 0);
  const char16_t* attributes[] = {attribute, nullptr};
  KVR_ReadRequest request{};
  request.attributes = attributes;
  std::vector<uint8_t> buffer(65536);
  uint32_t count = 0;
  // Each round refills the buffer from its start, so take must copy what it wants to keep. The
  // loop ends on a nonzero code or a zero count, and either way an entry without values gives an
  // empty result.
  while (ZQCReadToBuffer(c, &request, KVR_INFO_VALUES, 65536, 65536, buffer.data(), &count) == 0 && count != 0) {
    const auto* records = reinterpret_cast<const KVR_Value*>(buffer.data());
    for (uint32_t i = 0; i < count; ++i) take(records[i]);
  }
  ZQCFreeContext(c);
}

}  // namespace

std::vector<std::string> CaTest::acls(const char16_t* entry) {
  std::vector<std::string> out;
  readValues(*v_, entry, u"ACL", [&](const KVR_Value& r) {
    const auto* acl = static_cast<const KVR_ACL*>(r.value);
    out.push_back(std::to_string(acl->privileges) + " " + vriqtest::utf8(acl->attributeName) + " " +
                  vriqtest::utf8(acl->subjectName));
  });
  return out;
}

std::vector<std::vector<uint8_t>> CaTest::octets(const char16_t* entry, const char16_t* attribute) {
  std::vector<std::vector<uint8_t>> out;
  readValues(*v_, entry, attribute, [&](const KVR_Value& r) {
    const auto* p = static_cast<const uint8_t*>(r.value);
    out.emplace_back(p, p + r.valueSize);
  });
  return out;
}

std::u16string CaTest::ensureCA() {
  const char16_t* dn = nullptr;
  // A CA found in the tree is used as it is; the arguments below matter when there is none.
  if (v_->FindOrganizationalCA(&dn) == 0) return dn;
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_EQ(v_->CreateOrganizationalCA(vriqtest::kSrv1, u"TreeCA", 1, 2048, u"CN=TreeCA.O=ACME", 8, 0, now - 3600,
                                       now + 365 * 86400, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &dn, 0),
            0);
  return dn != nullptr ? std::u16string(dn) : std::u16string();
}

void CaTest::serverCertificate(const char16_t* certificateName, const char16_t* subject, uint32_t publicKeyFlags) {
  ASSERT_FALSE(ensureCA().empty());
  ASSERT_EQ(v_->CreatePRXServiceObject(u"SRV1", u"OU=Servers.O=ACME"), 0);
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  // One day of validity, begun a minute ago, lies inside the span ensureCA gives a new CA: an hour
  // back to 365 days ahead.
  ASSERT_EQ(v_->CreateServerCertificate(vriqtest::kSrv1, nullptr, certificateName, 1, 2048, subject, 8, 0, now - 60,
                                        now + 86400, publicKeyFlags, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
}

std::string CaTest::writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  if (dir_.empty()) {
    char tmpl[] = "/tmp/vriq-ca-e2e-XXXXXX";
    const char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    dir_ = made != nullptr ? made : "/tmp";
  }
  const std::string path = dir_ + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f != nullptr) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);  // an empty vector's data() may be null
    std::fclose(f);
  }
  return path;
}

std::vector<uint8_t> CaTest::readFile(const std::string& path) {
  const std::string s = read_file(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<std::u16string> CaTest::names(const char16_t* entry, const char16_t* attribute) {
  std::vector<std::u16string> out;
  // The value is read as text up to its terminating zero and valueSize is ignored, so this suits
  // text values only; octets serves the binary ones.
  readValues(*v_, entry, attribute, [&](const KVR_Value& r) { out.emplace_back(static_cast<const char16_t*>(r.value)); });
  return out;
}

}  // namespace ca_e2e

#include "ca_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "kvr/zqc.h"

namespace ca_e2e {

namespace {

#define CHECK_OK(expr)                                                                      \
  do {                                                                                      \
    const int32_t rc_ = (expr);                                                             \
    if (rc_ != 0) {                                                                         \
      std::fprintf(stderr, "provisioning failed: %s = %d\n", #expr, static_cast<int>(rc_)); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

// What a tree needs before its CA is made: the Security container below the tree root,
// which the administrator may change.
void provisionOnce() {
  static const bool done = [] {
    kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
    CHECK_OK(t.addEntry("", "CN=Security", "PRX:Security"));
    CHECK_OK(t.grant("CN=Security", "[Entry Rights]", "CN=admin.O=ACME", KVR_ENTRY_SUPERVISOR));
    CHECK_OK(t.grant("CN=Security", "[All Attributes Rights]", "CN=admin.O=ACME", KVR_ATTR_SUPERVISOR));
    return true;
  }();
  (void)done;
}

}  // namespace

void CaTest::SetUp() {
  DirectoryTest::SetUp();
  provisionOnce();
  if (c_.KVRTestRecordRequests == nullptr) GTEST_SKIP() << "client without test controls";
  c_.KVRTestResetControls();
  v_ = adminContext();
}

void CaTest::TearDown() {
  if (c_.KVRTestResetControls != nullptr) c_.KVRTestResetControls();
  v_.reset();
  DirectoryTest::TearDown();
}

uint32_t CaTest::serverId(const char16_t* server) {
  return vriqtest::Directory::instance().tree().entryId(vriqtest::utf8(server));
}

std::vector<std::vector<uint8_t>> CaTest::recorded(uint32_t server, uint32_t verb) {
  std::vector<std::vector<uint8_t>> out;
  uint32_t count = 0;
  EXPECT_EQ(c_.KVRTestRecordedRequestCount(server, verb, &count), 0);
  for (uint32_t i = 0; i < count; ++i) {
    std::vector<uint8_t> payload(65536);
    uint32_t length = 0;
    EXPECT_EQ(c_.KVRTestRecordedRequest(server, verb, i, static_cast<uint32_t>(payload.size()), payload.data(),
                                        &length),
              0);
    payload.resize(length);
    out.push_back(payload);
  }
  return out;
}

std::u16string CaTest::directoryServerName(const char16_t* server) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  EXPECT_EQ(ZQCDuplicateContext(static_cast<KVR_CONTEXT>(v_->mContext), &c), 0);
  EXPECT_EQ(ZQCConnectToServerByName(c, server), 0);
  char16_t name[256] = {};
  uint32_t id = 0;
  EXPECT_EQ(ZQCGetServerName(c, name, sizeof name, &id, 0), 0);
  ZQCFreeContext(c);
  return name;
}

namespace {

// Every value of the attribute of the entry, read with a context of its own.
template <typename Take>
void readValues(VRIQ& v, const char16_t* entry, const char16_t* attribute, Take take) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  ASSERT_EQ(ZQCDuplicateContext(static_cast<KVR_CONTEXT>(v.mContext), &c), 0);
  ASSERT_EQ(ZQCResolveName(c, 0x44, entry), 0);
  const char16_t* attributes[] = {attribute, nullptr};
  KVR_ReadRequest request{};
  request.attributes = attributes;
  std::vector<uint8_t> buffer(65536);
  uint32_t count = 0;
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

std::vector<std::u16string> CaTest::names(const char16_t* entry, const char16_t* attribute) {
  std::vector<std::u16string> out;
  readValues(*v_, entry, attribute, [&](const KVR_Value& r) { out.emplace_back(static_cast<const char16_t*>(r.value)); });
  return out;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    out += b;
    out += (i % 16 == 15) ? '\n' : ' ';
  }
  return out;
}

}  // namespace ca_e2e

#ifndef VRIQ_TESTS_SESSION_DIRECTORY_HARNESS_H
#define VRIQ_TESTS_SESSION_DIRECTORY_HARNESS_H

// The library bound to the embedded directory: a tree provisioned once per test process
// into a store file of its own, and libkvrsdk.so opened over the same file and bound into
// the function table the way start-up binds it. Tests bind in SetUp and unbind in TearDown;
// slot overrides let a test stand between the library and the client.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/tree_fixture.h"
#include "core/binding/zqc_binding.h"
#include "core/binding/zqc_slots.h"
#include "core/context/vriq.h"
#include "kvr/kvr_test_controls.h"
#include "kvr/zqc.h"
#include "vriq/vriq.h"

namespace vriqtest {

// Passwords of the tree's users, given by the tests.
inline const char kAdminPassword[] = "admin-test-secret";
inline const char kUserPassword[] = "user-test-secret";

// Names in the tree (typeless form below the tree base ".ACME.").
inline constexpr char16_t kTree[] = u"ACME";
inline constexpr char16_t kAdmin[] = u"CN=admin.O=ACME";
inline constexpr char16_t kServersOU[] = u"OU=Servers.O=ACME";
inline constexpr char16_t kSrv1[] = u"CN=SRV1.OU=Servers.O=ACME";
inline constexpr char16_t kSrv2[] = u"CN=SRV2.OU=Servers.O=ACME";
inline constexpr char16_t kSrv3[] = u"CN=SRV3.OU=Servers.O=ACME";
inline constexpr char16_t kSrv1Full[] = u"CN=SRV1.OU=Servers.O=ACME.T=ACME";
inline constexpr char16_t kSrv2Full[] = u"CN=SRV2.OU=Servers.O=ACME.T=ACME";
inline constexpr char16_t kSrv3Full[] = u"CN=SRV3.OU=Servers.O=ACME.T=ACME";
inline constexpr char16_t kReadOnlyUser[] = u"CN=ro.OU=ReadOnly.O=ACME";
inline constexpr char16_t kVolume[] = u"CN=VOL1.O=ACME";  // "Host Server" SRV1
inline constexpr char16_t kEmptyOU[] = u"OU=Empty.O=ACME";
inline constexpr char16_t kCrowdedOU[] = u"OU=Crowded.O=ACME";  // 257 servers
inline const std::string kLongOUName = std::string(240, 'x');   // OU=xxx... with a server below

// The process-wide tree and the opened client.
class Directory {
 public:
  static Directory& instance();
  kvr::TreeFixture& tree() { return *tree_; }
  void* module() const { return module_; }
  // The store's key file: what a program presents to log in as the local server.
  std::string serverKeyFile() const { return path_ + ".kek"; }
  // Binds the library's table to the opened client, as start-up does.
  void bind();
  void unbind();
  // A typeless name relative to the tree base for a long-named test entry.
  static std::u16string longServerName();
  static std::u16string longVolumeName();

 private:
  Directory();
  std::unique_ptr<kvr::TreeFixture> tree_;
  void* module_ = nullptr;
  std::string path_;
};

// Puts fn into a slot of the function table for the lifetime of the object.
class SlotOverride {
 public:
  SlotOverride(int listIndex, void* fn);
  ~SlotOverride();
  SlotOverride(const SlotOverride&) = delete;
  SlotOverride& operator=(const SlotOverride&) = delete;
  // What the slot held before (the client's own function).
  void* original() const { return original_; }

 private:
  int slot_;
  void* original_;
};

template <typename Fn>
Fn clientFunction(int listIndex) {
  return reinterpret_cast<Fn>(ZQCFunctionTable[vriq::binding::slotOf(listIndex)].load());
}

// The stand-in's test controls, from the opened client (its PKI services live there).
struct Controls {
#define KVR_TEST_CONTROL(ret, name, params, args) ret(*name) params = nullptr;
#include "kvr/kvr_test_controls.def"
#undef KVR_TEST_CONTROL
  Controls() {
    void* m = Directory::instance().module();
#define KVR_TEST_CONTROL(ret, name, params, args) name = reinterpret_cast<decltype(name)>(dlsym(m, #name));
#include "kvr/kvr_test_controls.def"
#undef KVR_TEST_CONTROL
  }
  // The payloads recorded for the verb at the server, in arrival order.
  std::vector<std::vector<uint8_t>> recorded(uint32_t server, uint32_t verb) const {
    std::vector<std::vector<uint8_t>> out;
    uint32_t count = 0;
    EXPECT_EQ(KVRTestRecordedRequestCount(server, verb, &count), 0);
    for (uint32_t i = 0; i < count; ++i) {
      std::vector<uint8_t> payload(70000);
      uint32_t length = 0;
      EXPECT_EQ(KVRTestRecordedRequest(server, verb, i, static_cast<uint32_t>(payload.size()), payload.data(), &length),
                0);
      payload.resize(length);
      out.push_back(payload);
    }
    return out;
  }
};

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh context, tree set, logged in as the administrator.
  std::unique_ptr<VRIQ> adminContext();
  // The same through the C interface: a fresh handle, freed by TearDown.
  VRIQ_HANDLE adminHandle();

 private:
  std::vector<VRIQ_HANDLE> handles_;
};

std::string utf8(const char16_t* s);

// Adds a DN value to an entry of the tree (typed name below the root) as the system.
void addDNValue(const char16_t* entry, const char16_t* attribute, const char16_t* value);

// The base the client holds for the context.
inline std::u16string baseOf(const VRIQ& v) {
  char16_t base[300] = {};
  EXPECT_EQ(ZQCGetContextBaseDN(static_cast<KVR_CONTEXT>(v.mContext), base, sizeof base), 0);
  return base;
}

}  // namespace vriqtest

#endif

/*
 * Builds the directory the session tests run against and controls when the library can reach it.
 * The constructor creates parents before children and aborts at the first nonzero code, so tests
 * do not start on a half-built tree. Directory::instance() keeps the one result for the whole
 * process, and whatever a test adds or changes there stays for the next. SetUp and TearDown bind
 * and unbind the function table around a test, and SlotOverride swaps single entries of that same
 * table in between.
 */
#include "directory_harness.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/impl.h"
#include "engine/provision.h"

namespace vriqtest {

namespace {

void removeStore(const std::string& path) {
  // The suffixes are the ones SQLite gives the files beside a database; the empty one is the store
  // itself. Results are ignored, so a file that does not exist is no error.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

// An exit handler takes no arguments, so the path is copied here for it. The handler is registered
// after this string is constructed and exit runs in reverse, so the string still exists when it is
// read.
std::string storePath;

void removeStoreAtExit() { removeStore(storePath); }

// Evaluates expr once and prints its text with the code. The do/while makes it a single statement,
// so it can be the body of a for without braces.
#define CHECK_OK(expr)                                                                      \
  do {                                                                                      \
    const int32_t rc_ = (expr);                                                             \
    if (rc_ != 0) {                                                                         \
      std::fprintf(stderr, "provisioning failed: %s = %d\n", #expr, static_cast<int>(rc_)); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

// A DN-valued attribute, written with the provisioning context.
void addName(const char16_t* entry, const char16_t* attribute, const char16_t* value) {
  KVR_CONTEXT c = KVR_NO_CONTEXT;
  CHECK_OK(kvr::provision::systemContext(c));
  // Callers leave out the leading dot: kVolume goes in as ".CN=VOL1.O=ACME".
  std::u16string name = std::u16string(u".") + entry;
  CHECK_OK(kvr::impl::ZQCResolveName(c, 0x44, name.c_str()));
  KVR_Value r{};
  r.operation = KVR_MOD_ADD_VALUE;
  r.syntax = KVR_SYNTAX_DN;
  r.valueSize = 4;
  r.attributeName = attribute;
  r.value = value;
  // No entry name is passed here: the change applies to the entry ZQCResolveName left in the
  // context, so the two calls cannot be swapped.
  CHECK_OK(kvr::impl::ZQCModifyEntry(c, 1, &r));
  kvr::impl::ZQCFreeContext(c);
}

}  // namespace

void addDNValue(const char16_t* entry, const char16_t* attribute, const char16_t* value) {
  addName(entry, attribute, value);
}

// Works unit by unit: anything from 0x80 up becomes one '?', so a surrogate pair gives two.
std::string utf8(const char16_t* s) {
  std::string out;
  if (s == nullptr) return "(null)";
  for (; *s != 0; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

std::u16string Directory::longServerName() {
  // Copying by iterators widens each char to one unit, which is right because the name is ASCII.
  // The result is 11 + 240 + 7 = 258 units.
  return u"CN=SRVL.OU=" + std::u16string(kLongOUName.begin(), kLongOUName.end()) + u".O=ACME";
}

std::u16string Directory::longVolumeName() { return u"CN=VOLL.O=ACME"; }

Directory::Directory() {
  char tmpl[] = "/tmp/vriq-unit-XXXXXX";
  // mkstemp fills in the X's and creates the file, which reserves the name. Only the path is
  // needed afterwards, so the descriptor is closed at once.
  const int fd = mkstemp(tmpl);
  if (fd < 0) std::abort();
  close(fd);
  path_ = tmpl;
  storePath = path_;
  // instance() never deletes the Directory, so removal hangs on process exit and not on a
  // destructor.
  std::atexit(removeStoreAtExit);
  // Must precede dlopen below: the path is handed to the client in no other way.
  setenv("KVR_TREE_DB", path_.c_str(), 1);

  tree_ = std::make_unique<kvr::TreeFixture>(path_);
  kvr::TreeFixture& t = *tree_;
  // Set before the first addUser, so that the passwords are hashed with the tests' count.
  t.setPasswordIterations(kvr::TreeFixture::kTestPasswordIterations);
  CHECK_OK(t.status());
  CHECK_OK(t.initTree("ACME"));
  CHECK_OK(t.addOrganization("ACME"));
  CHECK_OK(t.addContainer("O=ACME", "Servers"));
  for (const char* s : {"SRV1", "SRV2", "SRV3"}) CHECK_OK(t.addServer("OU=Servers.O=ACME", s));
  // SRV1 has two addresses, the second with two DNS names; SRV2 has one address without a name,
  // and SRV3 has none.
  CHECK_OK(t.addServerAddress("CN=SRV1.OU=Servers.O=ACME", "10.1.2.3", 524, 10, {"srv1.acme.test"}));
  CHECK_OK(t.addServerAddress("CN=SRV1.OU=Servers.O=ACME", "fe80::1", 524, 20, {"srv1-v6.acme.test", "alt.acme.test"}));
  CHECK_OK(t.addServerAddress("CN=SRV2.OU=Servers.O=ACME", "10.1.2.4", 1524, 10, {}));
  CHECK_OK(t.setLocalServer("CN=SRV1.OU=Servers.O=ACME"));
  CHECK_OK(t.addUser("O=ACME", "admin", kAdminPassword));
  CHECK_OK(t.grant("O=ACME", "[Entry Rights]", "CN=admin.O=ACME", KVR_ENTRY_SUPERVISOR));
  CHECK_OK(t.grant("O=ACME", "[All Attributes Rights]", "CN=admin.O=ACME", KVR_ATTR_SUPERVISOR));
  // The organization's partition: a master, a secondary and a read-only replica.
  CHECK_OK(t.addReplica("O=ACME", "CN=SRV1.OU=Servers.O=ACME", KVR_REPLICA_MASTER));
  CHECK_OK(t.addReplica("O=ACME", "CN=SRV2.OU=Servers.O=ACME", KVR_REPLICA_SECONDARY));
  CHECK_OK(t.addReplica("O=ACME", "CN=SRV3.OU=Servers.O=ACME", KVR_REPLICA_READ_ONLY));
  // A partition with replicas no key can be generated on.
  CHECK_OK(t.addContainer("O=ACME", "ReadOnly"));
  CHECK_OK(t.addUser("OU=ReadOnly.O=ACME", "ro", kUserPassword));
  CHECK_OK(t.addReplica("OU=ReadOnly.O=ACME", "CN=SRV3.OU=Servers.O=ACME", KVR_REPLICA_READ_ONLY));
  CHECK_OK(t.addReplica("OU=ReadOnly.O=ACME", "CN=SRV2.OU=Servers.O=ACME", KVR_REPLICA_SUBORDINATE_REFERENCE));
  // An object on a host server, and the servers' PRX service objects.
  CHECK_OK(t.addEntry("O=ACME", "CN=VOL1", "Volume"));
  addName(kVolume, u"Host Server", kSrv1);
  CHECK_OK(t.addEntry("OU=Servers.O=ACME", "CN=SRV1 PRX", "PRX:Service"));
  addName(kSrv1, u"PRX:Service DN", u"CN=SRV1 PRX.OU=Servers.O=ACME");
  CHECK_OK(t.addContainer("O=ACME", "Empty"));
  CHECK_OK(t.addContainer("O=ACME", "Crowded"));
  for (int i = 0; i < 257; ++i) CHECK_OK(t.addServer("OU=Crowded.O=ACME", "S" + std::to_string(i)));
  // Names that do not fit the context's 256-unit buffers.
  CHECK_OK(t.addContainer("O=ACME", kLongOUName));
  CHECK_OK(t.addServer("OU=" + kLongOUName + ".O=ACME", "SRVL"));
  CHECK_OK(t.addEntry("O=ACME", "CN=VOLL", "Volume"));
  addName(u"CN=VOLL.O=ACME", u"Host Server", longServerName().c_str());
  addName(u"CN=SRV2.OU=Servers.O=ACME", u"PRX:Service DN", longServerName().c_str());

  const std::string sdk = std::string(VRIQ_BUILD_DIR) + "/lib/libkvrsdk.so";
  // RTLD_LOCAL keeps the client's symbols out of the global scope, apart from the engine used
  // above for provisioning. RTLD_NOW makes an unresolved symbol fail here and not in the middle of
  // a test.
  module_ = dlopen(sdk.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) {
    std::fprintf(stderr, "cannot open %s: %s\n", sdk.c_str(), dlerror());
    std::abort();
  }
  // The client's engine keeps the tests' count too, or it would hash every login again.
  auto iterations = reinterpret_cast<int32_t (*)(uint32_t)>(dlsym(module_, "KVRTestSetPasswordIterations"));
  if (iterations == nullptr || iterations(kvr::TreeFixture::kTestPasswordIterations) != 0) std::abort();
}

Directory& Directory::instance() {
  static Directory* d = new Directory;  // the client may be called until the process ends
  return *d;
}

void Directory::bind() {
  // The flag is down while the table is being filled. ASSERT_EQ returns on failure, so it then
  // stays down.
  ZQCFunctionsLoaded = 0;
  ASSERT_EQ(loadZQCFunctions(module_), 0);
  ZQCFunctionsLoaded = 1;
}

void Directory::unbind() {
  ZQCFunctionsLoaded = 0;
  initZQCFunctions();
}

SlotOverride::SlotOverride(int listIndex, void* fn) : slot_(vriq::binding::slotOf(listIndex)) {
  original_ = ZQCFunctionTable[slot_].load();
  ZQCFunctionTable[slot_] = fn;
}

// Puts back what the constructor found, so overrides of one slot must end in reverse order, and
// before unbind() resets the table.
SlotOverride::~SlotOverride() { ZQCFunctionTable[slot_] = original_; }

void DirectoryTest::SetUp() { Directory::instance().bind(); }

void DirectoryTest::TearDown() {
  // Freed before unbind(), while the client can still be reached through the table.
  for (VRIQ_HANDLE h : handles_) VRIQFreeContext(h);
  handles_.clear();
  Directory::instance().unbind();
}

std::unique_ptr<VRIQ> DirectoryTest::adminContext() {
  auto v = std::make_unique<VRIQ>();
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the caller
  // gets the context even if a step failed.
  EXPECT_EQ(v->GetCcode(), 0);
  EXPECT_EQ(v->SetTreeName(kTree), 0);
  EXPECT_EQ(v->DSLogin(kAdmin, kAdminPassword), 0);
  return v;
}

VRIQ_HANDLE DirectoryTest::adminHandle() {
  VRIQ_HANDLE h = VRIQ_FAILED_HANDLE;
  EXPECT_EQ(VRIQCreateContext(&h), 0);
  // Recorded before the login, so TearDown frees the handle even when a later step fails.
  if (h != VRIQ_FAILED_HANDLE) handles_.push_back(h);
  EXPECT_EQ(VRIQSetTreeName(h, kTree), 0);
  EXPECT_EQ(VRIQDSLogin(h, kAdmin, kAdminPassword), 0);
  return h;
}

}  // namespace vriqtest

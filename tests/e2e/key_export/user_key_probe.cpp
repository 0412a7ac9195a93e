// A second program on the tests' store file, as a user's own tool would be: logs in as the
// user, exports the key of a nickname (no chain) and reads the certificate the nickname
// finds, each written to a file for the openssl command.
//
// usage: user_key_probe TREE USER-DN NICKNAME OUT-PREFIX
// standard input: the user's password, then the export password, one line each.
// Prints "export <code>" and "find <code> <count>"; writes OUT-PREFIX.p12 and OUT-PREFIX.der.

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "core/cinterface/pki_interface.h"
#include "core/startup/startup.h"
#include "vriq/vriq.h"

namespace {

std::u16string widen(const std::string& text) {
  std::u16string out;
  for (unsigned char ch : text) out.push_back(ch);
  return out;
}

void writeFile(const std::string& path, const uint8_t* data, uint32_t length) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(length));
}

// The tests' password hashes use fewer rounds; without the same count every login hashes again.
void useTheTestsHashRounds() {
  void* sdk = dlopen(VRIQ_BUILD_DIR "/lib/libkvrsdk.so", RTLD_NOW | RTLD_NOLOAD);
  auto set = sdk ? reinterpret_cast<int32_t (*)(uint32_t)>(dlsym(sdk, "KVRTestSetPasswordIterations")) : nullptr;
  if (set != nullptr) (void)set(1000);  // TreeFixture::kTestPasswordIterations
}

int probe(VRIQ_HANDLE ctx, char** argv, const std::string& login, const std::string& password) {
  const std::u16string tree = widen(argv[1]), user = widen(argv[2]), nickname = widen(argv[3]);
  const std::string out = argv[4];
  if (VRIQSetTreeName(ctx, tree.c_str()) != 0 || VRIQDSLogin(ctx, user.c_str(), login.c_str()) != 0) return 1;
  const std::u16string widePassword = widen(password);
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  const int32_t exported = VRIQExportUserKey(ctx, nickname.c_str(), widePassword.c_str(), 0, &length, &data);
  std::printf("export %d\n", exported);
  if (exported == 0) writeFile(out + ".p12", data, length);
  uint32_t count = 0;
  const int32_t found = VRIQFindUserCertificates(ctx, user.c_str(), nickname.c_str(), nullptr, 0, 0, 0, 0, 0, 0,
                                                 nullptr, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, &count);
  std::printf("find %d %u\n", found, count);
  const VRIQ_UNIT* name = nullptr;
  const uint8_t* cert = nullptr;
  uint32_t size = 0, status = 0, vendor = 0;
  if (found == 0 && count > 0 &&
      VRIQUserCertInfo(ctx, 0, &name, &size, &cert, &status, nullptr, nullptr, &vendor) == 0 && cert != nullptr)
    writeFile(out + ".der", cert, size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s TREE USER-DN NICKNAME OUT-PREFIX\n", argv[0]);
    return 2;
  }
  std::string login, password;
  if (!std::getline(std::cin, login) || !std::getline(std::cin, password)) return 2;
  init_code();  // the static archive does not start itself
  useTheTestsHashRounds();
  VRIQ_HANDLE ctx = 0;
  int status = 1;
  if (VRIQCreateContext(&ctx) == 0) {
    status = probe(ctx, argv, login, password);
    VRIQFreeContext(ctx);
  }
  fini_code();
  return status;
}

// Logs in to the demo tree as its administrator and prints what the library reads about
// one server: its PKI information and the addresses and DNS names it reports.
//
// usage: demo-core TREE ADMIN-DN PASSWORD-FILE SERVER-DN

#include <openssl/crypto.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/startup/startup.h"
#include "vriq/vriq.h"
#include "vriq/vriq_codes.h"

namespace {

std::u16string widen(const char* text) {
  std::u16string out;
  for (const char* p = text; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

std::string narrow(const VRIQ_UNIT* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

bool check(const char* what, int32_t code) {
  std::printf("  %-28s %d\n", what, code);
  return code == 0;
}

int walk(VRIQ_HANDLE ctx, const char* tree, const char* admin, std::string& password,
         const char* server) {
  const std::u16string treeName = widen(tree), adminDN = widen(admin), serverDN = widen(server);
  if (!check("VRIQSetTreeName", VRIQSetTreeName(ctx, treeName.c_str()))) return 1;
  const int32_t login = VRIQDSLogin(ctx, adminDN.c_str(), password.c_str());
  OPENSSL_cleanse(password.data(), password.size());
  if (!check("VRIQDSLogin", login)) return 1;

  uint32_t keyGen = 0, signing = 0, from = 0, to = 0, caState = 0, pathLength = 0, wrapping = 0,
           version = 0;
  if (!check("VRIQGetServerInfo (type 1)",
             VRIQGetServerInfo(ctx, serverDN.c_str(), 1, &keyGen, &signing, &from, &to, &caState,
                               &pathLength, &wrapping, &version)))
    return 1;
  std::printf("    version 0x%X, key generation 0x%X, signing 0x%X, CA state %u\n", version, keyGen,
              signing, caState);
  std::printf("    validity window %u .. %u\n", from, to);
  for (uint32_t bit = 1; bit != 0 && bit <= keyGen; bit <<= 1) {
    if ((keyGen & bit) == 0) continue;
    uint32_t kek = 0, sig = 0, data = 0;
    if (VRIQGetAlgorithmInfo(ctx, bit, &kek, &sig, &data) == 0)
      std::printf("    algorithm 0x%X: key-encryption %u, signing %u, data-encryption %u bits\n", bit,
                  kek, sig, data);
  }

  uint32_t count = 0;
  if (!check("VRIQGetServerIPAndDNSInfo", VRIQGetServerIPAndDNSInfo(ctx, serverDN.c_str(), &count)))
    return 1;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t length = 0, names = 0;
    const uint8_t* address = nullptr;
    const VRIQ_UNIT* text = nullptr;
    if (VRIQGetServerIPAddress(ctx, i, &length, &address, &text, &names) != 0) continue;
    std::printf("    address %u: %s\n", i, narrow(text).c_str());
    for (uint16_t n = 0; n < names; ++n) {
      const VRIQ_UNIT* name = nullptr;
      if (VRIQGetServerDNSName(ctx, n, &name) == 0) std::printf("      dns %s\n", narrow(name).c_str());
    }
  }
  check("VRIQDSLogout", VRIQDSLogout(ctx));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s TREE ADMIN-DN PASSWORD-FILE SERVER-DN\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[3], std::ios::binary);
  std::string password((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 2;
  }

  init_code();  // the static archive does not start itself
  VRIQ_HANDLE ctx = 0;
  int status = 1;
  if (check("VRIQCreateContext", VRIQCreateContext(&ctx))) {
    status = walk(ctx, argv[1], argv[2], password, argv[4]);
    VRIQFreeContext(ctx);
  }
  OPENSSL_cleanse(password.data(), password.size());
  fini_code();
  return status;
}

// Logs in to the demo tree as its administrator and prints what the library reads about
// one server: its PKI information and the addresses and DNS names it reports.
//
// usage: demo-core TREE ADMIN-DN PASSWORD-FILE SERVER-DN

#include <cstdio>
#include <string>

#include "../common/demo_support.h"
#include "vriq/vriq.h"
#include "vriq/vriq_codes.h"

namespace {

// Gives 1 when the login or either server-wide read fails; a failed query for one algorithm,
// address or name only drops its line. logIn wipes the password in args, so a second login from
// here would fail.
int walk(VRIQ_HANDLE ctx, demo::Arguments& args) {
  if (!demo::logIn(ctx, args)) return 1;
  const std::u16string serverDN = demo::widen(args.server);

  uint32_t keyGen = 0, signing = 0, from = 0, to = 0, caState = 0, pathLength = 0, wrapping = 0,
           version = 0;
  if (!demo::check("VRIQGetServerInfo (type 1)",
             VRIQGetServerInfo(ctx, serverDN.c_str(), 1, &keyGen, &signing, &from, &to, &caState,
                               &pathLength, &wrapping, &version)))
    return 1;
  std::printf("    version 0x%X, key generation 0x%X, signing 0x%X, CA state %u\n", version, keyGen,
              signing, caState);
  std::printf("    validity window %s .. %s\n", demo::when(from).c_str(), demo::when(to).c_str());
  // Visits the set bits from lowest up: keyGen 0x5 queries 0x1, skips 0x2, queries 0x4 and stops
  // at 0x8. With bit 31 set, the shift after 0x80000000 gives 0, which bit != 0 catches; otherwise
  // the loop would never end.
  for (uint32_t bit = 1; bit != 0 && bit <= keyGen; bit <<= 1) {
    if ((keyGen & bit) == 0) continue;
    uint32_t kek = 0, sig = 0, data = 0;
    if (VRIQGetAlgorithmInfo(ctx, bit, &kek, &sig, &data) == 0)
      std::printf("    algorithm 0x%X: key-encryption %u, signing %u, data-encryption %u bits\n", bit,
                  kek, sig, data);
  }

  uint32_t count = 0;
  if (!demo::check("VRIQGetServerIPAndDNSInfo", VRIQGetServerIPAndDNSInfo(ctx, serverDN.c_str(), &count)))
    return 1;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t length = 0, names = 0;
    const uint8_t* address = nullptr;
    const VRIQ_UNIT* text = nullptr;
    if (VRIQGetServerIPAddress(ctx, i, &length, &address, &text, &names) != 0) continue;
    std::printf("    address %u: %s\n", i, demo::narrow(text).c_str());
    // The name call takes n but not i, so this loop stays inside the pass that fetched the address
    // and its count.
    for (uint16_t n = 0; n < names; ++n) {
      const VRIQ_UNIT* name = nullptr;
      if (VRIQGetServerDNSName(ctx, n, &name) == 0) std::printf("      dns %s\n", demo::narrow(name).c_str());
    }
  }
  // The logout's code is printed but leaves the status at 0.
  demo::check("VRIQDSLogout", VRIQDSLogout(ctx));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return demo::run(argc, argv, walk); }

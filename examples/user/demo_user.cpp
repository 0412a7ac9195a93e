// Logs in to the demo tree as its administrator, adds a demo user, has the key-generation
// server make the user's key pair and certificate (issued by the tree's CA, which the CA
// leg made), reads the certificate back by its nickname, writes it as user.der beside the
// password file and prints the openssl command that checks it.
//
// usage: demo-user TREE ADMIN-DN PASSWORD-FILE SERVER-DN

#include <cstdio>
#include <ctime>
#include <string>

#include "../common/demo_support.h"
#include "core/cinterface/handle_registry.h"
#include "core/context/vriq.h"
#include "vriq/vriq.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kSha256 = 8;  // signature-type flag
constexpr uint32_t kYear = 365 * 86400;
constexpr char16_t kUserName[] = u"demo-user";
constexpr char16_t kUserDN[] = u"CN=demo-user.O=ACME";
constexpr char16_t kNickname[] = u"Demo Mail";

int walk(VRIQ_HANDLE ctx, demo::Arguments& args, const std::string& folder) {
  if (!demo::logIn(ctx, args)) return 1;
  VRIQ* v = vriq::cinterface::contextOf(ctx);
  if (v == nullptr) return 1;
  const std::u16string server = demo::widen(args.server);
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  const std::string userFile = folder + "/user.der", caFile = folder + "/ca.der";

  int32_t rc = v->CreateUser(kUserName, u"O=ACME");
  if (rc == KVR_ERR_ENTRY_PRESENT) rc = 0;
  if (!demo::check("CreateUser", rc)) return 1;
  std::printf("    user %s\n", demo::narrow(kUserDN).c_str());

  rc = v->CreateUserCertificate(server.c_str(), nullptr, kUserDN, kNickname, 1, 2048, u"CN=demo-user.O=ACME",
                                kSha256, 0, now - 60, now + kYear, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
  if (!demo::check("CreateUserCertificate", rc)) return 1;
  rc = v->ReadUserCertificate(kNickname, kUserDN);
  if (!demo::check("ReadUserCertificate", rc) || v->NumberOfUserCerts() != 1) return 1;
  std::printf("    nickname \"%s\", status %u, vendor %u\n", demo::narrow(v->UserCertNickName(0)).c_str(),
              v->UserCertStatus(0), v->UserCertVendorID(0));
  if (!demo::writeDer(userFile, v->UserCert(0), v->UserCertSize(0))) return 1;
  rc = v->ReadAllNickNames(kUserDN);
  if (demo::check("ReadAllNickNames", rc))
    for (uint32_t i = 0; i < v->NumberOfNickNames(); ++i)
      std::printf("    key %s\n", demo::narrow(v->NickName(i)).c_str());

  demo::checkWith("it");
  demo::printVerify(caFile, userFile);
  return rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc == 5 ? demo::folderOf(argv[3]) : ".";
  return demo::run(argc, argv, [&](VRIQ_HANDLE ctx, demo::Arguments& args) { return walk(ctx, args, folder); });
}

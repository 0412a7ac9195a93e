// Logs in to the demo tree as the demo user (its password in demo-user.password beside the
// administrator's), exports the user's key with its certificate and chain as user.p12 under
// a password made afresh from random bytes (user.p12.password, mode 0600), and prints the
// openssl and keytool commands that open it.
//
// usage: demo-user-key TREE ADMIN-DN PASSWORD-FILE SERVER-DN

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "../common/demo_support.h"
#include "demo_secrets.h"
#include "core/cinterface/pki_interface.h"
#include "vriq/vriq.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr char16_t kUserDN[] = u"CN=demo-user.O=ACME";
constexpr char16_t kNickname[] = u"Demo Mail";  // the user leg's certificate
constexpr uint32_t kWithChain = 0x04;

bool writeFile(const std::string& path, const uint8_t* data, uint32_t length) {
  (void)unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  const bool ok = write(fd, data, length) == static_cast<ssize_t>(length);
  return close(fd) == 0 && ok;
}

int walk(VRIQ_HANDLE ctx, demo::Arguments& args, const std::string& folder) {
  const std::u16string tree = demo::widen(args.tree);
  if (!demo::check("VRIQSetTreeName", VRIQSetTreeName(ctx, tree.c_str()))) return 1;
  std::string login;
  if (!demo_user_key::readSecret(folder + "/demo-user.password", login)) {
    std::fprintf(stderr, "cannot read %s/demo-user.password\n", folder.c_str());
    return 1;
  }
  const int32_t loggedIn = VRIQDSLogin(ctx, kUserDN, login.c_str());
  OPENSSL_cleanse(login.data(), login.size());
  if (!demo::check("VRIQDSLogin (demo user)", loggedIn)) return 1;

  const std::string p12 = folder + "/user.p12", passwordFile = folder + "/user.p12.password";
  std::string password;
  if (!demo_user_key::freshPassword(passwordFile, password)) {
    std::fprintf(stderr, "cannot write %s\n", passwordFile.c_str());
    return 1;
  }
  const std::u16string widePassword = demo_user_key::widenSecret(password);
  OPENSSL_cleanse(password.data(), password.size());
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  const int32_t rc = VRIQExportUserKey(ctx, kNickname, widePassword.c_str(), kWithChain, &length, &data);
  OPENSSL_cleanse(const_cast<char16_t*>(widePassword.data()), widePassword.size() * sizeof(char16_t));
  if (!demo::check("VRIQExportUserKey", rc)) return 1;
  if (!writeFile(p12, data, length)) {
    std::fprintf(stderr, "cannot write %s\n", p12.c_str());
    return 1;
  }
  std::printf("    %s: %u bytes, password in %s\n", p12.c_str(), length, passwordFile.c_str());
  // -nokeys: the check shows the certificates and the file's structure, never the key.
  std::printf("  check it with:\n");
  std::printf("    openssl pkcs12 -info -nokeys -in %s -passin file:%s\n", p12.c_str(), passwordFile.c_str());
  std::printf("    keytool -list -storetype PKCS12 -keystore %s -storepass:file %s\n", p12.c_str(),
              passwordFile.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc == 5 ? demo::folderOf(argv[3]) : ".";
  return demo::run(argc, argv, [&](VRIQ_HANDLE ctx, demo::Arguments& args) { return walk(ctx, args, folder); });
}

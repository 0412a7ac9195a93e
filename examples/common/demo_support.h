#ifndef VRIQ_EXAMPLES_DEMO_SUPPORT_H
#define VRIQ_EXAMPLES_DEMO_SUPPORT_H

// What every demo program shares: its arguments (TREE ADMIN-DN PASSWORD-FILE SERVER-DN),
// the administrator's password read from its file and wiped after the login, start-up of
// the static archive, one context, and one printed line per call.

#include <openssl/crypto.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/startup/startup.h"
#include "vriq/vriq.h"
#include "vriq_code_names.h"  // made by the build from the headers that define the codes

namespace demo {

inline std::u16string widen(const char* text) {
  std::u16string out;
  for (const char* p = text; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// ASCII for printing; other units become '?'.
inline std::string narrow(const VRIQ_UNIT* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

// The folder of a file's path ("." for a bare name).
inline std::string folderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

inline bool writeDer(const std::string& path, const uint8_t* der, uint32_t length) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(der), length);
  const bool ok = out.good();
  std::printf("    %s: %u bytes%s\n", path.c_str(), length, ok ? "" : " (not written)");
  return ok;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A code with its name: "-669 KVR_ERR_FAILED_AUTHENTICATION"; 0 alone.
inline std::string codeText(int32_t code) {
  std::string text = std::to_string(code);
  if (code != 0 && *vriqCodeName(code) != '\0') text += std::string(" ") + vriqCodeName(code);
  return text;
}

// A time in seconds since 1970 with its date: "1799054456 (2027-01-04 09:20:56 UTC)".
inline std::string when(uint32_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  char date[32] = "?";
  if (gmtime_r(&t, &utc) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return std::to_string(seconds) + " (" + date + ")";
}

inline bool check(const char* what, int32_t code) {
  std::printf("  %-28s %s\n", what, codeText(code).c_str());
  return code == 0;
}

// The header of the check commands a leg prints: bash, for the <(...) below.
inline void checkWith(const char* what) { std::printf("  check %s with (in bash):\n", what); }

// The CA as -CAfile wants it (PEM: openssl converts the DER in a <(...) of bash).
inline std::string pemOf(const std::string& der) { return "<(openssl x509 -inform DER -in " + der + ")"; }

// openssl verify of a certificate file against the CA file; openssl reads the DER itself,
// so its verdict names the file checked.
inline void printVerify(const std::string& ca, const std::string& certificate, const std::string& options = "") {
  std::printf("    openssl verify %s-CAfile %s %s\n", options.c_str(), pemOf(ca).c_str(), certificate.c_str());
}

struct Arguments {
  const char* tree;
  const char* admin;
  const char* server;
  std::string password;
};

// Names the tree and logs in; the password is wiped whatever the result.
inline bool logIn(VRIQ_HANDLE ctx, Arguments& args) {
  const std::u16string treeName = widen(args.tree), adminDN = widen(args.admin);
  if (!check("VRIQSetTreeName", VRIQSetTreeName(ctx, treeName.c_str()))) return false;
  const int32_t login = VRIQDSLogin(ctx, adminDN.c_str(), args.password.c_str());
  OPENSSL_cleanse(args.password.data(), args.password.size());
  return check("VRIQDSLogin", login);
}

// Runs walk(context, arguments) on a fresh context and returns the program's status.
template <typename Walk>
int run(int argc, char** argv, Walk walk) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s TREE ADMIN-DN PASSWORD-FILE SERVER-DN\n", argv[0]);
    return 2;
  }
  Arguments args{argv[1], argv[2], argv[4], {}};
  std::ifstream file(argv[3], std::ios::binary);
  args.password.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 2;
  }

  init_code();  // the static archive does not start itself
  VRIQ_HANDLE ctx = 0;
  int status = 1;
  if (check("VRIQCreateContext", VRIQCreateContext(&ctx))) {
    status = walk(ctx, args);
    VRIQFreeContext(ctx);
  }
  OPENSSL_cleanse(args.password.data(), args.password.size());
  fini_code();
  return status;
}

}  // namespace demo

#endif

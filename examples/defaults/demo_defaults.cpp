// Logs in to the demo tree as its administrator, makes the default certificates of the
// server named (one per address and DNS name, and the two SSL certificates), reads each
// leaf back from its key material object, writes them as default-1.der, default-2.der, ...
// beside the password file, puts the tree's CA into the trusted-root container
// "CN=Default Roots.O=ACME", verifies the first leaf against it through the library, and
// prints the openssl command that checks each leaf against ca.der (written by demo-ca).
//
// usage: demo-defaults TREE ADMIN-DN PASSWORD-FILE SERVER-DN

#include <cstdio>
#include <string>
#include <vector>

#include "../common/demo_support.h"
#include "core/cinterface/handle_registry.h"
#include "core/cinterface/pki_interface.h"
#include "core/context/vriq.h"
#include "vriq/vriq.h"

namespace {

constexpr char16_t kContainer[] = u"CN=Default Roots.O=ACME";
constexpr char16_t kRoot[] = u"CN=Tree CA.CN=Default Roots.O=ACME";

// The tree's CA as a trusted root, and the leaf verified against it.
bool verifyThroughRoots(VRIQ& v, const std::vector<uint8_t>& leaf) {
  const char16_t* caDN = nullptr;
  if (!demo::check("FindOrganizationalCA", v.FindOrganizationalCA(&caDN))) return false;
  const std::u16string ca(caDN);
  if (!demo::check("GetCACertificates (self-signed)", v.GetCACertificates(ca.c_str(), 0x10))) return false;
  const std::vector<uint8_t> root(v.SelfSignedCert(), v.SelfSignedCert() + v.SelfSignedCertSize());
  if (!demo::check("CreateTrustedRootContainer", v.CreateTrustedRootContainer(kContainer))) return false;
  if (!demo::check("CreateTrustedRoot", v.CreateTrustedRoot(kRoot, root.data(), uint32_t(root.size())))) return false;
  uint32_t reason = 0;
  const int32_t rc = v.VerifyCertificateWithTrustedRoots(leaf.data(), uint32_t(leaf.size()), kContainer, nullptr, 0,
                                                         nullptr, nullptr, nullptr, nullptr, &reason, nullptr);
  std::printf("    VerifyCertificateWithTrustedRoots (default-1.der): %s (reason %u)\n", demo::codeText(rc).c_str(),
              reason);
  return rc == 0;
}

int walk(VRIQ_HANDLE ctx, demo::Arguments& args, const std::string& folder) {
  if (!demo::logIn(ctx, args)) return 1;
  VRIQ* v = vriq::cinterface::contextOf(ctx);
  if (v == nullptr) return 1;
  const std::u16string server = demo::widen(args.server);

  uint32_t count = 0;
  const uint32_t flags = 0;
  const int32_t made = VRIQCreateDefaultCertificates(ctx, server.c_str(), nullptr, &count, &flags, nullptr);
  demo::check("VRIQCreateDefaultCertificates", made);
  std::printf("    %u certificate(s) made\n", count);

  std::vector<std::string> files;
  std::vector<uint8_t> first;
  for (uint32_t i = 0; i < count; ++i) {
    VRIQ_CertificateName* record = nullptr;
    if (VRIQAdditionalCertificate(ctx, i, &record) != 0 || record == nullptr) break;
    std::printf("    %s (%s%s%s): %s\n", demo::narrow(record->certificateName).c_str(),
                demo::narrow(record->IPAddress).c_str(), record->DNSName != nullptr ? ", " : "",
                demo::narrow(record->DNSName).c_str(), demo::codeText(record->retCode).c_str());
    if (record->retCode != 0) continue;
    const std::u16string name(record->certificateName);
    if (!demo::check("GetServerCertificates", v->GetServerCertificates(server.c_str(), name.c_str(), 0x01))) continue;
    const std::string file = folder + "/default-" + std::to_string(files.size() + 1) + ".der";
    if (!demo::writeDer(file, v->ObjectCert(), v->ObjectCertSize())) continue;
    if (files.empty()) first.assign(v->ObjectCert(), v->ObjectCert() + v->ObjectCertSize());
    files.push_back(file);
  }
  const bool verified = !first.empty() && verifyThroughRoots(*v, first);

  demo::checkWith("them");
  for (const std::string& f : files) demo::printVerify(folder + "/ca.der", f);
  return made == 0 && !files.empty() && files.size() == count && verified ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc == 5 ? demo::folderOf(argv[3]) : ".";
  return demo::run(argc, argv, [&](VRIQ_HANDLE ctx, demo::Arguments& args) { return walk(ctx, args, folder); });
}

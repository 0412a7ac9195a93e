// Logs in to the demo tree as its administrator, reads the tree CA's self-signed
// certificate and the server's "SSL CertificateIP" certificate back from the PKI service
// (Get Certificates), puts the CA into the trusted-root container "CN=Trusted Roots.O=ACME",
// verifies the server certificate against that container through the library, writes both
// as trusted-root.der and verified-leaf.der and prints the openssl command that agrees.
//
// usage: demo-roots TREE ADMIN-DN PASSWORD-FILE SERVER-DN

#include <cstdio>
#include <string>
#include <vector>

#include "../common/demo_support.h"
#include "core/cinterface/handle_registry.h"
#include "core/context/vriq.h"
#include "vriq/vriq.h"

namespace {

constexpr char16_t kContainer[] = u"CN=Trusted Roots.O=ACME";
constexpr char16_t kRoot[] = u"CN=Tree CA.CN=Trusted Roots.O=ACME";

int walk(VRIQ_HANDLE ctx, demo::Arguments& args, const std::string& folder) {
  if (!demo::logIn(ctx, args)) return 1;
  VRIQ* v = vriq::cinterface::contextOf(ctx);
  if (v == nullptr) return 1;
  const std::u16string server = demo::widen(args.server);
  const std::string rootFile = folder + "/trusted-root.der", leafFile = folder + "/verified-leaf.der";

  const char16_t* caDN = nullptr;
  if (!demo::check("FindOrganizationalCA", v->FindOrganizationalCA(&caDN))) return 1;
  const std::u16string ca(caDN);
  if (!demo::check("GetCACertificates (self-signed)", v->GetCACertificates(ca.c_str(), 0x10))) return 1;
  const std::vector<uint8_t> root(v->SelfSignedCert(), v->SelfSignedCert() + v->SelfSignedCertSize());
  demo::writeDer(rootFile, root.data(), uint32_t(root.size()));

  if (!demo::check("CreateTrustedRootContainer", v->CreateTrustedRootContainer(kContainer))) return 1;
  if (!demo::check("CreateTrustedRoot", v->CreateTrustedRoot(kRoot, root.data(), uint32_t(root.size())))) return 1;
  uint32_t count = 0;
  if (!demo::check("FindTrustedRootsInContext", v->FindTrustedRootsInContext(kContainer, &count))) return 1;
  const char16_t *name = nullptr, *notBefore = nullptr, *notAfter = nullptr, *subject = nullptr;
  if (demo::check("GetTrustedRootInfo", v->GetTrustedRootInfo(0, &name, &notBefore, &notAfter, &subject, nullptr,
                                                              nullptr)))
    std::printf("    %u root(s); first %s: %s, %s to %s\n", count, demo::narrow(name).c_str(),
                demo::narrow(subject).c_str(), demo::narrow(notBefore).c_str(), demo::narrow(notAfter).c_str());

  if (!demo::check("GetServerCertificates", v->GetServerCertificates(server.c_str(), u"SSL CertificateIP", 0x01)))
    return 1;
  const std::vector<uint8_t> leaf(v->ObjectCert(), v->ObjectCert() + v->ObjectCertSize());
  demo::writeDer(leafFile, leaf.data(), uint32_t(leaf.size()));
  uint32_t reason = 0;
  const int32_t rc = v->VerifyCertificateWithTrustedRoots(leaf.data(), uint32_t(leaf.size()), kContainer, nullptr, 0,
                                                          nullptr, nullptr, nullptr, nullptr, &reason, nullptr);
  std::printf("    VerifyCertificateWithTrustedRoots: %s (reason %u)\n", demo::codeText(rc).c_str(), reason);
  std::printf("  the same verdict from openssl (in bash):\n");
  demo::printVerify(rootFile, leafFile);
  return rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc == 5 ? demo::folderOf(argv[3]) : ".";
  return demo::run(argc, argv, [&](VRIQ_HANDLE ctx, demo::Arguments& args) { return walk(ctx, args, folder); });
}

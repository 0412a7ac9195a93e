// Logs in to the demo tree as its administrator and, for the tree's organizational CA (made
// by demo-ca): a PKI container, a CRL configuration hosted by the server named with its
// distribution point, file name and CA, listed on the CA object; then a certificate issued
// from the request `openssl req` left as revoke-request.der, revoked, and the CRL issued.
// Writes revoked.der and crl.der (the list as the CA object holds it, read with the
// directory CRL reader) beside the password file and prints the openssl commands that
// check them.
//
// usage: demo-revocation TREE ADMIN-DN PASSWORD-FILE SERVER-DN

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/demo_support.h"
#include "core/cinterface/handle_registry.h"
#include "core/context/vriq.h"
#include "core/crl_reader/crl_reader.h"

namespace {

constexpr uint32_t kSha256 = 8;        // signature-type flag
constexpr uint32_t kKeyCompromise = 1;  // RFC 5280 reason code
constexpr uint32_t kDay = 86400;

// The configuration objects, below the server's container.
bool configure(VRIQ& v, const std::u16string& server, const std::u16string& caDN, const std::u16string& config) {
  // Everything after the first dot of the server's DN is its container: "CN=FS1.O=ACME" gives
  // "O=ACME". A DN without a dot comes through whole, since npos + 1 wraps to 0.
  const std::u16string container = server.substr(server.find(u'.') + 1);
  const std::u16string crls = u"CN=CRLs." + container, volume = u"CN=SYS." + container;
  // The && chain stops at the first step that fails, and objects made before it stay in the tree.
  // The order matters: the container exists before the objects placed in it, the configuration
  // before its settings, and the CA object lists the configuration only once all of these are in
  // place.
  return demo::check("CreatePKIContainer", v.CreatePKIContainer(0, u"CN=CRLs", container.c_str(), 1, caDN.c_str())) &&
         demo::check("CreateCRLConfiguration", v.CreateCRLConfiguration(0, u"CN=DemoCRL", crls.c_str(), server.c_str())) &&
         demo::check("CreateCRLDistributionPoint",
                     v.CreateCRLDistributionPoint(0, u"CN=DemoCRL DP", crls.c_str(), config.c_str())) &&
         demo::check("SetCRLFileName", v.SetCRLFileName(config.c_str(), 0, volume.c_str(), u"crl\\demo.crl")) &&
         demo::check("SetTimeInterval", v.SetTimeInterval(config.c_str(), 24, 3600)) &&
         demo::check("SetDistributionPoints",
                     v.SetDistributionPoints(config.c_str(), 2, u"http://pki.acme.test/crl/demo.crl")) &&
         demo::check("SetCertificateAuthorityDN", v.SetCertificateAuthorityDN(config.c_str(), caDN.c_str())) &&
         demo::check("SetDistributionPointDNList", v.SetDistributionPointDNList(caDN.c_str(), 2, 1, config.c_str(), nullptr));
}

void showConfiguration(VRIQ& v, const std::u16string& config) {
  uint32_t status = 0, number = 0, issued = 0, attempted = 0, next = 0, w1 = 0, w2 = 0, fileNumber = 0, points = 0;
  const char16_t *volume = nullptr, *path = nullptr, *pointDN = nullptr, *caDN = nullptr;
  const int32_t rc = v.GetCRLConfigurationInfo(config.c_str(), &status, &number, &issued, &attempted, &next, &w1, &w2,
                                               &fileNumber, &volume, &path, &points, &pointDN, &caDN);
  if (!demo::check("GetCRLConfigurationInfo", rc)) return;
  std::printf("    CRL number %u, status %u, every %u x %u s\n", number, status, w1, w2);
  std::printf("    issued %s, next issue %s\n", demo::when(issued).c_str(), demo::when(next).c_str());
  std::printf("    file %s on %s, distribution point %s, CA %s\n", demo::narrow(path).c_str(),
              demo::narrow(volume).c_str(), demo::narrow(pointDN).c_str(), demo::narrow(caDN).c_str());
  for (uint32_t i = 0; i < points; ++i) std::printf("    published at %s\n", demo::narrow(v.CRLDistributionPoint(i)).c_str());
}

int walk(VRIQ_HANDLE ctx, demo::Arguments& args, const std::string& folder) {
  if (!demo::logIn(ctx, args)) return 1;
  VRIQ* v = vriq::cinterface::contextOf(ctx);
  if (v == nullptr) return 1;
  const std::u16string server = demo::widen(args.server);
  const char16_t* found = nullptr;
  if (!demo::check("FindOrganizationalCA", v->FindOrganizationalCA(&found))) {
    std::printf("    (the CA leg makes the tree's CA first)\n");
    return 1;
  }
  const std::u16string caDN(found), config = u"CN=DemoCRL.CN=CRLs." + server.substr(server.find(u'.') + 1);
  if (!configure(*v, server, caDN, config)) return 1;

  const std::string revokedFile = folder + "/revoked.der", crlFile = folder + "/crl.der";
  const std::vector<uint8_t> request = demo::readFile(folder + "/revoke-request.der");
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  int32_t rc = request.empty() ? VRIQ_ERR_NO_DATA
                               : v->GenerateCertificateFromCSR(server.c_str(), request.data(),
                                                               static_cast<uint32_t>(request.size()), nullptr, kSha256,
                                                               0, now - 60, now + 365 * kDay, nullptr, nullptr,
                                                               nullptr, nullptr, nullptr);
  if (!demo::check("GenerateCertificateFromCSR", rc)) return 1;
  const std::vector<uint8_t> cert(v->Cert(), v->Cert() + v->CertSize());
  if (!demo::writeDer(revokedFile, cert.data(), static_cast<uint32_t>(cert.size()))) return 1;

  uint32_t result = 0;
  rc = v->RevokeCertificate(caDN.c_str(), 0, cert.data(), static_cast<uint32_t>(cert.size()), kKeyCompromise, 0, 0,
                            u"demo: key compromised", &result);
  if (!demo::check("RevokeCertificate", rc)) return 1;
  std::printf("    result %u (%s)\n", result, result == 0 ? "newly revoked" : "already revoked");
  if (!demo::check("IssueCRL", v->IssueCRL(config.c_str(), 0))) return 1;
  showConfiguration(*v, config);

  crl_List* list = nullptr;
  rc = readCRLWithKVR(caDN.c_str(), &list, 0, static_cast<uint32_t>(v->mContext), 0);
  const bool written = demo::check("readCRLWithKVR", rc) && list != nullptr && list->first != nullptr &&
                       demo::writeDer(crlFile, list->first->buffer, list->first->length);
  VRIQT_FreeCRLList(list);
  if (!written) return 1;

  const std::string ca = folder + "/ca.der";
  demo::checkWith("them");
  std::printf("    openssl crl -inform DER -in %s -noout -text\n", crlFile.c_str());
  std::printf("    openssl crl -inform DER -in %s -noout -CAfile %s\n", crlFile.c_str(), demo::pemOf(ca).c_str());
  for (const std::string& f : {revokedFile, folder + "/csr-issued.der"})
    demo::printVerify(ca, f, "-crl_check -CRLfile " + crlFile + " ");
  std::printf("    (the first fails: certificate revoked; the second is OK)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[3], the password file, is touched only when all four arguments are present; otherwise "."
  // stands in and run still receives the original argument count.
  const std::string folder = argc == 5 ? demo::folderOf(argv[3]) : ".";
  return demo::run(argc, argv, [&](VRIQ_HANDLE ctx, demo::Arguments& args) { return walk(ctx, args, folder); });
}

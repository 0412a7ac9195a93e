// Logs in to the demo tree as its administrator, makes the tree's organizational CA on the
// server named, a server certificate in a key material object of that server, and a
// certificate issued from the request `openssl req` left in the demo folder; writes them
// as ca.der, server.der and csr-issued.der beside the password file and prints the openssl
// commands that check them.
//
// usage: demo-ca TREE ADMIN-DN PASSWORD-FILE SERVER-DN

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/demo_support.h"
#include "core/cinterface/handle_registry.h"
#include "core/context/vriq.h"
#include "kvr/zqc.h"
#include "vriq/vriq.h"

namespace {

constexpr uint32_t kSha256 = 8;  // signature-type flag
constexpr uint32_t kYear = 365 * 86400;

// The CA's certificate as the service stored it on the CA object.
bool writeCACertificate(VRIQ& v, const char16_t* caDN, const std::string& path) {
  const auto c = static_cast<KVR_CONTEXT>(v.mContext);
  if (!demo::check("resolve the CA object", ZQCResolveName(c, 0x44, caDN))) return false;
  const char16_t* attributes[] = {u"KVRPKI:Public Key Certificate", nullptr};
  KVR_ReadRequest request{};
  request.attributes = attributes;
  std::vector<uint8_t> buffer(65536);
  uint32_t count = 0;
  bool written = false;
  int32_t rc = ZQCReadToBuffer(c, &request, KVR_INFO_VALUES, 65536, 65536, buffer.data(), &count);
  if (rc == 0 && count > 0) {
    const auto* r = reinterpret_cast<const KVR_Value*>(buffer.data());
    written = demo::writeDer(path, static_cast<const uint8_t*>(r->value), r->valueSize);
  }
  while (rc == 0 && count != 0) rc = ZQCReadToBuffer(c, &request, KVR_INFO_VALUES, 65536, 65536, buffer.data(), &count);
  return written;
}

int walk(VRIQ_HANDLE ctx, demo::Arguments& args, const std::string& folder) {
  if (!demo::logIn(ctx, args)) return 1;
  VRIQ* v = vriq::cinterface::contextOf(ctx);
  if (v == nullptr) return 1;
  const std::u16string server = demo::widen(args.server);
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  const std::string caFile = folder + "/ca.der", serverFile = folder + "/server.der",
                    issuedFile = folder + "/csr-issued.der";

  // The server's PRX service object, where its key material objects are listed.
  const size_t dot = server.find(u'.');
  const std::u16string serverName = server.substr(3, dot - 3), container = server.substr(dot + 1);
  if (!demo::check("CreatePRXServiceObject", v->CreatePRXServiceObject(serverName.c_str(), container.c_str())))
    return 1;

  const char16_t* caDN = nullptr;
  int32_t rc = v->FindOrganizationalCA(&caDN);
  if (rc != VRIQ_ERR_NO_ORGANIZATIONAL_CA) demo::check("FindOrganizationalCA", rc);
  if (rc == VRIQ_ERR_NO_ORGANIZATIONAL_CA) {
    std::printf("  FindOrganizationalCA: no CA yet, creating one\n");
    rc = v->CreateOrganizationalCA(server.c_str(), u"TreeCA", 1, 2048, u"CN=TreeCA.O=ACME", kSha256, 0, now - 60,
                                   now + 10 * kYear, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &caDN, 0);
  }
  if (!demo::check("CreateOrganizationalCA", rc)) return 1;
  std::printf("    CA %s\n", demo::narrow(caDN).c_str());
  const std::u16string ca(caDN);
  if (!writeCACertificate(*v, ca.c_str(), caFile)) return 1;

  int status = 0;
  rc = v->CreateServerCertificate(server.c_str(), nullptr, u"SSL CertificateIP", 1, 2048, u"CN=srv1.acme.test.O=ACME",
                                  kSha256, 0, now - 60, now + kYear, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (demo::check("CreateServerCertificate", rc))
    demo::writeDer(serverFile, v->Cert(), v->CertSize());
  else
    status = 1;

  const std::vector<uint8_t> request = demo::readFile(folder + "/request.der");
  const uint8_t usage[2] = {0xA0, 0x00};  // digitalSignature, keyEncipherment
  const VRIQ_Extension keyUsage{0, 2, usage};
  const char16_t dns[] = u"www.acme.test";
  const VRIQ_AltName name{2, sizeof dns - 2, reinterpret_cast<const uint8_t*>(dns)};
  const VRIQ_ExtAltNames alt{0, 1, &name};
  rc = request.empty() ? VRIQ_ERR_NO_DATA
                       : v->GenerateCertificateFromCSR(server.c_str(), request.data(),
                                                       static_cast<uint32_t>(request.size()), nullptr, kSha256, 0,
                                                       now - 60, now + kYear, &keyUsage, nullptr, &alt, nullptr, nullptr);
  if (demo::check("GenerateCertificateFromCSR", rc))
    demo::writeDer(issuedFile, v->Cert(), v->CertSize());
  else
    status = 1;

  demo::checkWith("them");
  std::printf("    openssl x509 -inform DER -in %s -noout -text\n", caFile.c_str());
  for (const std::string& f : {serverFile, issuedFile}) demo::printVerify(caFile, f);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc == 5 ? demo::folderOf(argv[3]) : ".";
  return demo::run(argc, argv, [&](VRIQ_HANDLE ctx, demo::Arguments& args) { return walk(ctx, args, folder); });
}

/*
 * Sets up a directory server and a tree CA for each test, then reads back what the library made,
 * through its record list, the stored certificates and the requests sent. SetUp reuses the CA left
 * by an earlier test only while usualCA_ is true; otherwise it goes through replaceCA. Both paths
 * fill caDer_ and caPem_, which the chain and openssl checks compare against. The wait hook is
 * installed last, so waits_ starts empty for the test body.
 */
#include "default_certs_fixture.h"

#include <ctime>

#include "ca/default_certs/default_run.h"
#include "engine/provision.h"
#include "kvr/zqc.h"

namespace default_certs {

std::vector<uint32_t> DefaultCertsTest::waits_;
bool DefaultCertsTest::usualCA_ = false;

namespace {

void recordWait(uint32_t seconds) { DefaultCertsTest::waits_.push_back(seconds); }

// Each byte becomes one UTF-16 unit, so only ASCII text comes through correctly.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

void PrintTo(const Record& r, std::ostream* os) {
  *os << "{" << vriqtest::utf8(r.name.c_str()) << ", " << vriqtest::utf8(r.ip.c_str()) << ", "
      << vriqtest::utf8(r.dns.c_str()) << ", " << r.retCode << "}";
}

void DefaultCertsTest::SetUp() {
  CaTest::SetUp();
  // A skip in the base SetUp returns only from that function, so it has to be checked again here.
  if (IsSkipped()) return;
  now_ = static_cast<uint32_t>(std::time(nullptr));
  const char16_t* dn = nullptr;
  if (!usualCA_ || v_->FindOrganizationalCA(&dn) != 0) {
    replaceCA(now_ - 3600, now_ + 365 * 86400, true);
  } else {
    // The CA outlives the test but the fixture object does not, so its certificate members are
    // filled again.
    const std::u16string ca(dn);
    const auto certs = octets(ca.c_str(), u"KVRPKI:Public Key Certificate");
    ASSERT_EQ(certs.size(), 1u);
    caDer_ = certs[0];
    caPem_ = pemOf("ca", caDer_);
  }
  waits_.clear();
  vriq::ca::setStoreWait(recordWait);
}

void DefaultCertsTest::TearDown() {
  vriq::ca::setStoreWait(nullptr);
  CaTest::TearDown();
}

// The static counter gives every call a new name (SRVD1, SRVD2, ...), so a test may call this in a
// loop without meeting certificates of an earlier server.
std::u16string DefaultCertsTest::addServer(const std::vector<Address>& addresses) {
  static int made = 0;
  const std::string name = "SRVD" + std::to_string(++made);
  kvr::TreeFixture& t = vriqtest::Directory::instance().tree();
  const std::string dn = "CN=" + name + ".OU=Servers.O=ACME";
  EXPECT_EQ(t.addServer("OU=Servers.O=ACME", name), 0);
  const uint32_t id = t.entryId(dn);
  // The library's index 0 is the address the server reports last.
  for (auto a = addresses.rbegin(); a != addresses.rend(); ++a) {
    std::vector<std::u16string> names;
    for (const std::string& n : a->dnsNames) names.push_back(widen(n));
    // Raw bytes take precedence: when they are given, the ip text is ignored.
    if (a->raw.empty())
      EXPECT_EQ(t.addServerAddress(dn, a->ip, a->port, 10, a->dnsNames), 0);
    else
      EXPECT_EQ(kvr::provision::addServerAddress(id, 1, a->raw, a->port, 10, names), 0);
  }
  EXPECT_EQ(v_->CreatePRXServiceObject(widen(name).c_str(), u"OU=Servers.O=ACME"), 0);
  return widen(dn);
}

// Takes what lies between "CN=" and the first dot: in "CN=SRVD1.OU=Servers.O=ACME" the dot is at
// 8, so 5 characters from 3 give "SRVD1".
std::u16string DefaultCertsTest::shortName(const std::u16string& serverDN) {
  return serverDN.substr(3, serverDN.find(u'.') - 3);
}

void DefaultCertsTest::replaceCA(uint32_t from, uint32_t to, bool usual) {
  static int generation = 0;
  usualCA_ = usual;
  const char16_t* dn = nullptr;
  if (v_->FindOrganizationalCA(&dn) == 0) {
    const std::u16string old(dn);
    ASSERT_EQ(v_->DeleteObject(old.c_str()), 0);
    const auto c = static_cast<KVR_CONTEXT>(v_->mContext);
    // ZQCModifyEntry takes no name, so this resolve must come right before it to select the entry.
    ASSERT_EQ(ZQCResolveName(c, 0x44, u"CN=Security"), 0);
    KVR_Value clear{};
    clear.operation = KVR_MOD_CLEAR_ATTRIBUTE;
    clear.syntax = KVR_SYNTAX_DN;
    clear.attributeName = u"KVRPKI:Tree CA DN";
    clear.valueSize = 4;
    clear.value = old.c_str();
    ASSERT_EQ(ZQCModifyEntry(c, 1, &clear), 0);
  }
  const std::u16string name = u"TreeCA" + widen(std::to_string(++generation));
  const std::u16string subject = u"CN=" + name + u".O=ACME";
  ASSERT_EQ(v_->CreateOrganizationalCA(vriqtest::kSrv1, name.c_str(), 1, 2048, subject.c_str(), 8, 0, from, to, 0, 0,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &dn, 0),
            0);
  const auto certs = octets(dn, u"KVRPKI:Public Key Certificate");
  ASSERT_EQ(certs.size(), 1u);
  caDer_ = certs[0];
  // The generation in the file name keeps the previous CA's PEM intact, so a test can still verify
  // older certificates against it.
  caPem_ = pemOf("ca" + std::to_string(generation), caDer_);
}

std::vector<Record> DefaultCertsTest::records() {
  std::vector<Record> out;
  // A null field reads as "(none)", which keeps it distinct from an empty string.
  auto text = [](const char16_t* s) { return s != nullptr ? std::u16string(s) : std::u16string(u"(none)"); };
  for (uint32_t i = 0;; ++i) {
    const VRIQ_CertificateName* r = v_->AdditionalCertificate(i);
    if (r == nullptr) break;
    EXPECT_EQ(r->flags, 0u);
    out.push_back({text(r->certificateName), text(r->IPAddress), text(r->DNSName), r->retCode});
  }
  EXPECT_EQ(out.size(), v_->mNumberOfAdditionalCertificates);
  return out;
}

std::vector<uint8_t> DefaultCertsTest::leaf(const std::u16string& serverDN, const std::u16string& name) {
  // The name keeps its escaped dots, as in "CN=IP AG 10\.9\.0\.2 - SRVD1.OU=Servers.O=ACME".
  const std::u16string kmo = u"CN=" + name + u" - " + shortName(serverDN) + serverDN.substr(serverDN.find(u'.'));
  const auto certs = octets(kmo.c_str(), u"KVRPKI:Public Key Certificate");
  EXPECT_EQ(certs.size(), 1u) << vriqtest::utf8(kmo.c_str());
  return certs.empty() ? std::vector<uint8_t>() : certs[0];
}

std::string DefaultCertsTest::pemOf(const std::string& file, const std::vector<uint8_t>& der) {
  const std::string in = writeFile(file + ".der", der);
  const std::string out = dir_ + "/" + file + ".pem";
  EXPECT_EQ(openssl({"x509", "-inform", "DER", "-in", in, "-out", out}).exit_code, 0);
  return out;
}

Outcome DefaultCertsTest::openssl(std::vector<std::string> args) {
  args.insert(args.begin(), ca_e2e::kOpenSSL);
  return runProgram(args);
}

std::vector<uint32_t> DefaultCertsTest::keySizesSent(uint32_t server) {
  std::vector<uint32_t> sizes;
  // Recording must be switched on before the run. The size is little-endian at bytes 8 to 11: 00
  // 08 00 00 gives 2048. Shorter requests add no entry.
  for (const auto& p : recorded(server, 3))
    if (p.size() >= 12) sizes.push_back(uint32_t(p[8]) | uint32_t(p[9]) << 8 | uint32_t(p[10]) << 16 | uint32_t(p[11]) << 24);
  return sizes;
}

}  // namespace default_certs

// CRLs over LDAP from a real slapd on loopback with a private configuration in a temporary
// folder, serving NIST's PKITS LDIF with its file paths pointed at the package's files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "crl_list_holder.h"
#include "test_support/loopback_peer.h"
#include "test_support/scripted_http_peer.h"
#include "toolkit/fetch/crl_fetch.h"
#include "toolkit/fetch/net_connection.h"

namespace {

constexpr const char* kPkits = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data";
constexpr const char* kSlapd = "/usr/sbin/slapd";
constexpr const char* kSlapadd = "/usr/sbin/slapadd";

// One entry of the LDIF with the files of its two revocation-list attributes, in order.
struct PkitsEntry {
  std::string dn;
  std::vector<std::string> files;
};

std::vector<PkitsEntry> pkitsEntries() {
  std::vector<PkitsEntry> entries;
  std::istringstream in(readWholeFile(std::string(kPkits) + "/pkits.ldif"));
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests for a prefix. Entries without any list are kept too, since the
    // test expects the no-CRL result for them.
    if (line.rfind("dn: ", 0) == 0) entries.push_back({line.substr(4), {}});
    for (const char* attribute : {"authorityRevocationList;binary:< file:///tmp/",
                                  "certificateRevocationList;binary:< file:///tmp/"}) {
      const std::string prefix = attribute;
      // Value lines before the first dn line belong to no entry; without this check, back() would
      // be called on an empty vector.
      if (line.rfind(prefix, 0) == 0 && !entries.empty())
        entries.back().files.push_back(std::string(kPkits) + "/" + line.substr(prefix.size()));
    }
  }
  return entries;
}

// Makes a DN fit for a URL while its = and , stay readable: "CN=Good CA,C=US" becomes
// "CN=Good%20CA,C=US". The loop uses unsigned char because isalnum does not accept negative
// values.
std::string percentEncoded(const std::string& text) {
  static const char kKeep[] = "-._~=,";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::strchr(kKeep, c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      // A percent sign, two hex digits and the terminator.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      out += escape;
    }
  }
  return out;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// slapd with its own configuration, database and LDIF in a temporary folder, listening on
// 127.0.0.1 at a port picked here; stopped by its pid.
class SlapdServer {
 public:
  // Prepares the configuration and the database folder, loads the entries offline with slapadd and
  // only then starts slapd on the finished database. False means that the server cannot be used.
  bool start() {
    const std::string schema = std::string(VRIQ_TEST_DATA_DIR) + "/fetch/pkits-extra.schema";
    folder_.write("slapd.conf", "include /etc/ldap/schema/core.schema\n"
                                "include /etc/ldap/schema/cosine.schema\n"
                                "include /etc/ldap/schema/inetorgperson.schema\n"
                                "include " + schema + "\n"
                                "modulepath /usr/lib/ldap\nmoduleload back_mdb\n"
                                "pidfile " + folder_.file("slapd.pid") + "\n"
                                "database mdb\nsuffix \"c=US\"\ndbnosync\nmaxsize 67108864\n"
                                "directory " + folder_.file("db") + "\n");
    // The database folder has to exist before slapadd runs, as the mdb backend does not create it.
    if (mkdir(folder_.file("db").c_str(), 0700) != 0) return false;
    const std::string ldif = replaceAll(readWholeFile(std::string(kPkits) + "/pkits.ldif"), "file:///tmp/",
                                        std::string("file://") + kPkits + "/");
    // The entry c=US is the suffix of the database and the parent of what follows, so it has to be
    // loaded first.
    folder_.write("pkits.ldif", "dn: c=US\nobjectClass: country\nc: US\n\n" + ldif);
    const Outcome load =
        runProgram({kSlapadd, "-f", folder_.file("slapd.conf"), "-l", folder_.file("pkits.ldif")});
    if (load.exit_code != 0) {
      ADD_FAILURE() << "slapadd: " << load.err;
      return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {  // the port may be taken in between
      port_ = freeLoopbackPort();
      const std::string listen = "ldap://127.0.0.1:" + std::to_string(port_) + "/";
      // With -d, slapd stays in the foreground, so the process started here is the one to stop
      // later; level 0 keeps debug output off.
      if (!slapd_.start({kSlapd, "-f", folder_.file("slapd.conf"), "-h", listen, "-d", "0"}, folder_.file("slapd.log")))
        return false;
      if (waitForLoopbackPort(port_, 10000)) return true;
      // Ends the failed attempt before the next one uses the same configuration and database.
      slapd_.stop();
    }
    ADD_FAILURE() << "slapd: " << readWholeFile(folder_.file("slapd.log"));
    return false;
  }
  void stop() { slapd_.stop(); }
  std::string url(const std::string& dn) const {
    return "ldap://127.0.0.1:" + std::to_string(port_) + "/" + percentEncoded(dn);
  }

 private:
  // Declared before slapd_ and so destroyed after it: the process object goes before the folder
  // with its files.
  TempFolder folder_{"vriq-slapd"};
  BackgroundProgram slapd_;
  uint16_t port_ = 0;
};

// One server is shared by the whole suite, because loading the directory for each test would be
// slow and the tests only read from it.
class LdapFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new SlapdServer();
    // A failed start leaves server_ null. SetUp then fails each test before its body runs, so the
    // bodies can use server_ without checking it.
    if (!server_->start()) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(server_, nullptr) << "slapd did not start"; }
  static SlapdServer* server_;
};

SlapdServer* LdapFetchTest::server_ = nullptr;

}  // namespace

// Asks for every entry of the LDIF and compares the values with the files, including their order
// within the entry.
TEST_F(LdapFetchTest, PkitsEntriesGiveTheSameCrlsAsTheFiles) {
  size_t withLists = 0, twoValued = 0;
  for (const PkitsEntry& entry : pkitsEntries()) {
    SCOPED_TRACE(entry.dn);
    ListHolder out;
    const int32_t rc = readCRLWithLDAP(server_->url(entry.dn).c_str(), &out.list);
    if (entry.files.empty()) {
      EXPECT_EQ(rc, kLdapNoCRL);
      EXPECT_EQ(out.list, nullptr);
      continue;
    }
    ASSERT_EQ(rc, 0);
    std::vector<std::string> expected;
    for (const std::string& file : entry.files) expected.push_back(readWholeFile(file));
    EXPECT_EQ(out.values(), expected);
    ++withLists;
    if (entry.files.size() == 2) ++twoValued;
  }
  // Guards against an empty pass: if the LDIF could not be read, the loop above would run zero
  // times and check nothing.
  EXPECT_GT(withLists, 170u);  // PKITS has CRLs on about 175 entries
  EXPECT_GE(twoValued, 4u);
}

// Covers two values in one attribute and one value in each of two attributes. In the second case
// both attributes hold the same file, and it must arrive twice.
TEST_F(LdapFetchTest, DistributionPointWithTwoValuesAndAuthorityList) {
  struct Case {
    const char* name;
    const char* dn;
    std::vector<std::string> files;
  };
  const std::string crls = std::string(kPkits) + "/crls/";
  const Case cases[] = {
      {"cRLDistributionPoint with two values", "CN=CRL,OU=onlySomeReasons CA3,O=Test Certificates 2011,C=US",
       {crls + "onlySomeReasonsCA3compromiseCRL.crl", crls + "onlySomeReasonsCA3otherreasonsCRL.crl"}},
      {"authorityRevocationList and certificateRevocationList",
       "CN=onlyContainsCACerts CA,O=Test Certificates 2011,C=US",
       {crls + "onlyContainsCACertsCACRL.crl", crls + "onlyContainsCACertsCACRL.crl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListHolder out;
    ASSERT_EQ(readCRLWithLDAP(server_->url(c.dn).c_str(), &out.list), 0);
    std::vector<std::string> expected;
    for (const std::string& f : c.files) expected.push_back(readWholeFile(f));
    EXPECT_EQ(out.values(), expected);
  }
}

// A missing entry, an entry without lists, a refused connection and a foreign scheme all give the
// same code. Only null arguments are told apart, with -1.
TEST_F(LdapFetchTest, NothingReadIsSixteenWithNoList) {
  const uint16_t closed = freeLoopbackPort();
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"entry without revocation lists", server_->url("O=Test Certificates 2011,C=US")},
      {"entry that does not exist", server_->url("CN=Nobody,O=Test Certificates 2011,C=US")},
      {"nothing listening", "ldap://127.0.0.1:" + std::to_string(closed) + "/c=US"},
      {"not an LDAP URL", "http://127.0.0.1/c=US"},
      {"an LDAP URL of another scheme", "ldaps://127.0.0.1:" + std::to_string(closed) + "/c=US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListHolder out;
    EXPECT_EQ(readCRLWithLDAP(c.url.c_str(), &out.list), kLdapNoCRL);
    EXPECT_EQ(out.list, nullptr);
  }
  ListHolder out;
  EXPECT_EQ(readCRLWithLDAP(nullptr, &out.list), -1);
  EXPECT_EQ(readCRLWithLDAP(server_->url("c=US").c_str(), nullptr), -1);
}

TEST_F(LdapFetchTest, SilentPeerIsCutOffByTheTimeout) {
  // Only the connect and wait limits are shortened; the total keeps its present value.
  FetchLimits saved = fetchLimits(), shortWaits = saved;
  shortWaits.connectMs = 1000;
  shortWaits.waitMs = 300;
  setFetchLimits(shortWaits);
  ScriptedHttpPeer silent;  // accepts and never answers
  ASSERT_TRUE(silent.start([](const std::string&) { return std::string(); }, ScriptedHttpPeer::After::HoldOpen));
  const auto started = std::chrono::steady_clock::now();
  ListHolder out;
  // A timeout is reported as kLdapNoCRL here, whereas the HTTP fetch returns ETIMEDOUT.
  EXPECT_EQ(readCRLWithLDAP(("ldap://127.0.0.1:" + std::to_string(silent.port()) + "/c=US").c_str(), &out.list),
            kLdapNoCRL);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  setFetchLimits(saved);
}

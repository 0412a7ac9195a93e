// The PFX builder against the openssl command (which must open what it writes) and
// libcrypto's reading of its structure.
#include <regex>
#include <string>

#include "pfx_fixture.h"
#include "pfx_oracle.h"
#include "user/pfx/pkcs12.h"
#include "vriq/vriq_codes.h"

namespace pfxtest {
namespace {

// The builder takes the password as 16-bit text and the command takes it as an argument; both must
// spell the same password or the files will not open.
const char16_t* kPassword = u"pfx-Passw0rd";
const std::string kPassArg = "pass:pfx-Passw0rd";

// Joins the encodings without separators. That works for certificates because a DER header states
// its own length, so a reader knows where the next one starts.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Writes bytes the way the command prints identifiers, so {0x04, 0x14} becomes "04 14", with no
// blank at the end.
std::string hexSpaced(const Bytes& b) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) s += ' ';
    s += kHex[b[i] >> 4];
    s += kHex[b[i] & 15];
  }
  return s;
}

// Every PEM block of a text, in order.
std::vector<std::string> pemBlocks(const std::string& text) {
  std::vector<std::string> out;
  // The body may be anything but a dash, which base64 does not contain, so a match cannot run on
  // into the next block. Attribute lines between blocks are skipped.
  const std::regex block("-----BEGIN [A-Z ]+-----[^-]+-----END [A-Z ]+-----");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), block); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

// Accepts the prefix anywhere in a line, as the command indents its attributes, and returns what
// follows it. Lines without the prefix are dropped, so the size of the result is the number of
// attributes found.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : split_lines(text)) {
    const size_t at = line.find(prefix);
    if (at != std::string::npos) out.push_back(line.substr(at + prefix.size()));
  }
  return out;
}

using PfxBuild = PfxTest;

TEST_F(PfxBuild, OpensslReadsKeyCertificateAndChain) {
  PKCS12 p(mContext, kPassword);
  ASSERT_EQ(p.status(), 0);
  const Bytes leaf = m().der("leaf"), chain = concat({m().der("inter"), m().der("root")});
  // The chain is one buffer with two certificates back to back; the final 2 is their count and has
  // to agree with the length.
  ASSERT_EQ(p.AddKey(u"Alice", importKey("leaf"), leaf.data(), chain.data(), static_cast<uint32_t>(chain.size()), 2), 0);
  EXPECT_EQ(p.contentInfoCount(), 2u);  // key, certificates
  ASSERT_EQ(p.MakePFX(), 0);
  const std::string f = file("alice.p12");
  writeBytes(f, Bytes(p.pfx(), p.pfx() + p.pfxLength()));

  // The 40-bit RC2 used for the certificates is in OpenSSL 3's legacy provider, hence -legacy.
  // With -nodes the key comes out unencrypted, so its text can be compared below.
  const Outcome info = openssl({"pkcs12", "-legacy", "-info", "-in", f, "-passin", kPassArg, "-nodes"});
  // Both streams are joined so that the search does not depend on which one carries the structure
  // report.
  const std::string all = info.out + info.err;
  for (const char* line : {"MAC: sha1, Iteration 1", "MAC length: 20, salt length: 20",
                           "PKCS7 Encrypted data: pbeWithSHA1And40BitRC2-CBC, Iteration 2000",
                           "Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2000"}) {
    EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
  }
  // Names: the nickname on the key and its certificate, the subjects on the chain.
  const std::vector<std::string> names = linesStarting(info.out, "friendlyName: ");
  // One name each for the key, its certificate and the two chain certificates, in the order in
  // which they were added.
  ASSERT_EQ(names.size(), 4u) << info.out;
  // (the closing zero unit may show after the name)
  EXPECT_EQ(names[0].rfind("Alice", 0), 0u) << names[0];
  EXPECT_EQ(names[1].rfind("Alice", 0), 0u) << names[1];
  EXPECT_EQ(names[2].rfind("O=PFX Test.CN=PFX Intermediate", 0), 0u) << names[2];
  EXPECT_EQ(names[3].rfind("O=PFX Test.CN=PFX Root", 0), 0u) << names[3];
  // The key and its certificate share their identifier; the chain carries none.
  const std::vector<std::string> ids = linesStarting(info.out, "localKeyID: ");
  ASSERT_EQ(ids.size(), 2u) << info.out;
  EXPECT_EQ(ids[0], ids[1]);

  const std::vector<std::string> blocks = pemBlocks(info.out);
  ASSERT_EQ(blocks.size(), 4u);
  // Passing the key file through pkey gives it the same PEM form as the export, so the two texts
  // can be compared directly.
  const std::vector<std::string> key = pemBlocks(openssl({"pkey", "-in", m().path("leaf.key")}).out);
  EXPECT_EQ(blocks[0], key.at(0));
  EXPECT_EQ(blocks[1], pemBlocks(read_file(m().path("leaf.pem"))).at(0));
  EXPECT_EQ(blocks[2], pemBlocks(read_file(m().path("inter.pem"))).at(0));
  EXPECT_EQ(blocks[3], pemBlocks(read_file(m().path("root.pem"))).at(0));

  // Another password opens nothing: the MAC covers the contents.
  EXPECT_NE(runProgram({opensslProgram(), "pkcs12", "-legacy", "-info", "-in", f, "-passin", "pass:wrong", "-nodes"}).exit_code, 0);
}

TEST_F(PfxBuild, StructureAsLibcryptoReadsIt) {
  PKCS12 p(mContext, kPassword);
  const Bytes leaf = m().der("leaf"), root = m().der("root");
  // This overload takes the self-signed certificate separately, ahead of the leaf. It gets a
  // content part of its own, which makes three parts although no chain is given.
  ASSERT_EQ(p.AddKey(mContext, u"B", importKey("leaf"), root.data(), leaf.data(), nullptr, 0, 0), 0);
  EXPECT_EQ(p.contentInfoCount(), 3u);  // key, self-signed, certificates
  ASSERT_EQ(p.MakePFX(mContext), 0);
  const PfxView v = viewPfx(Bytes(p.pfx(), p.pfx() + p.pfxLength()));
  ASSERT_TRUE(v.parsed);
  EXPECT_EQ(v.version, 3);
  EXPECT_EQ(v.macDigest, "SHA1");
  // The MAC iteration count defaults to 1 in PKCS #12, and DER leaves out a field that equals its
  // default. Absence therefore agrees with the "Iteration 1" the command reports.
  EXPECT_TRUE(v.macIterationsAbsent);
  EXPECT_TRUE(v.macParametersAbsent);
  EXPECT_EQ(v.macSaltLength, 20u);
  EXPECT_EQ(v.macLength, 20u);
  // The key sits in a plain data part because its bag is already encrypted; the certificates rely
  // on the encryption of their whole part. Only the key's bag is thus visible without the
  // password.
  EXPECT_EQ(v.contentTypes, (std::vector<std::string>{"pkcs7-data", "pkcs7-encryptedData", "pkcs7-encryptedData"}));
  ASSERT_EQ(v.plainBags.size(), 1u);
  const PlainBag& bag = v.plainBags[0];
  EXPECT_EQ(bag.type, "pkcs8ShroudedKeyBag");
  EXPECT_EQ(bag.algorithm, "pbeWithSHA1And3-KeyTripleDES-CBC");
  EXPECT_EQ(bag.iterations, 2000u);
  // A one-character nickname: the character and the zero unit.
  EXPECT_EQ(bag.name, (Bytes{0x00, 'B', 0x00, 0x00}));
  // The leaf's subject key identifier as the extension holds it: OCTET STRING, 20 bytes.
  const Outcome ski = openssl({"x509", "-in", m().path("leaf.pem"), "-noout", "-ext", "subjectKeyIdentifier"});
  // The first line is the extension's heading and the second the identifier as hex pairs with
  // colons. Removing blanks and colons must leave 40 digits, that is 20 bytes.
  const std::vector<std::string> lines = split_lines(ski.out);
  ASSERT_GE(lines.size(), 2u);
  std::string hex = std::regex_replace(lines[1], std::regex("[ :]"), "");
  ASSERT_EQ(hex.size(), 40u);
  // 0x04 is the OCTET STRING tag and 0x14 the length, 20; the loop then appends one byte for two
  // hex digits.
  Bytes expected = {0x04, 0x14};
  for (size_t i = 0; i < 40; i += 2) expected.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  EXPECT_EQ(bag.keyId, expected);
}

TEST_F(PfxBuild, CertificateWithoutSubjectKeyIdentifierIsNamedByItsDigest) {
  PKCS12 p(mContext, kPassword);
  const Bytes plain = m().der("noski");
  ASSERT_EQ(p.AddKey(u"plain", importKey("leaf"), plain.data()), 0);
  ASSERT_EQ(p.MakePFX(), 0);
  const PfxView v = viewPfx(Bytes(p.pfx(), p.pfx() + p.pfxLength()));
  ASSERT_EQ(v.plainBags.size(), 1u);
  // Here the identifier is the bare 20-byte SHA-1 of the whole encoded certificate, without the
  // two header bytes expected when it comes from the extension.
  EXPECT_EQ(v.plainBags[0].keyId, sha1(plain));
  // The certificate's bag carries the same identifier.
  const std::string f = file("plain.p12");
  writeBytes(f, Bytes(p.pfx(), p.pfx() + p.pfxLength()));
  const Outcome info = openssl({"pkcs12", "-legacy", "-info", "-in", f, "-passin", kPassArg, "-nodes"});
  const std::vector<std::string> ids = linesStarting(info.out, "localKeyID: ");
  ASSERT_EQ(ids.size(), 2u);
  // The command ends this line with a blank, which hexSpaced does not write.
  EXPECT_EQ(ids[0], hexSpaced(sha1(plain)) + " ");
  EXPECT_EQ(ids[1], ids[0]);
}

TEST_F(PfxBuild, RefusalsLeaveNothingAdded) {
  PKCS12 p(mContext, kPassword);
  EXPECT_EQ(p.MakePFX(), VRIQ_ERR_NO_DATA);
  const uint32_t key = importKey("leaf");
  const Bytes leaf = m().der("leaf");
  // Holds a single certificate. A count of 2 therefore asks for more than the buffer has, and
  // dropping the last byte makes the DER length point past the end; both must be reported as
  // decoding errors.
  Bytes chain = m().der("inter");
  struct Case {
    const char* name;
    const char16_t* nickname;
    uint32_t key;
    const uint8_t* chain;
    uint32_t chainLength, chainCount;
    int32_t rc;
  } cases[] = {
      {"empty nickname", u"", key, nullptr, 0, 0, VRIQ_ERR_NAME_PART_MISSING},
      {"no nickname", nullptr, key, nullptr, 0, 0, VRIQ_ERR_NAME_PART_MISSING},
      {"chain count past its length", u"x", key, chain.data(), static_cast<uint32_t>(chain.size()), 2, VRIQ_ERR_DECODE},
      {"chain cut short", u"x", key, chain.data(), static_cast<uint32_t>(chain.size() - 1), 1, VRIQ_ERR_DECODE},
      {"no such key", u"x", 0x7777, nullptr, 0, 0, QXR_ERR_BAD_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same builder goes through the whole table, so a part left behind by one refusal would
    // show in the count here and would also let the final MakePFX succeed.
    EXPECT_EQ(p.AddKey(c.nickname, c.key, leaf.data(), c.chain, c.chainLength, c.chainCount), c.rc);
    EXPECT_EQ(p.contentInfoCount(), 0u);
  }
  EXPECT_EQ(p.MakePFX(), VRIQ_ERR_NO_DATA);
}

TEST_F(PfxBuild, MakeReplacesTheEarlierPfx) {
  PKCS12 p(mContext, kPassword);
  const Bytes leaf = m().der("leaf");
  ASSERT_EQ(p.AddKey(u"one", importKey("leaf"), leaf.data()), 0);
  ASSERT_EQ(p.MakePFX(), 0);
  // Copied out before the next build, because that build replaces what pfx() refers to.
  const Bytes first(p.pfx(), p.pfx() + p.pfxLength());
  ASSERT_EQ(p.MakePFX(), 0);
  const Bytes second(p.pfx(), p.pfx() + p.pfxLength());
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second);  // a fresh MAC salt
}

}  // namespace
}  // namespace pfxtest

// PKCS#12 contexts of the toolkit, checked with the openssl command: files it makes open
// without legacy algorithms, files openssl makes (current and legacy) decode.
#include "vriqt/vriqt.h"
#include "vriq/vriq_codes.h"
#include "zenc/qxrx.h"
#include "zenc/qxrx_test_keys.h"
#include "zenc/zenc_internal.h"

#include "test_support/child_process.h"
#include "test_support/openssl_keys.h"
#include "test_support/test_chain.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char *const kOpenssl = "/usr/bin/openssl";
// The same password as UTF-16 (with a pair) and as the UTF-8 the openssl command reads.
const char16_t kWidePassword[] = u"p\u00e4ss \u20ac\U0001F511";
// The last character is the pair D83D DD11 in UTF-16 but the four bytes F0 9F 94 91 here, so 8
// wide units become 13 bytes. Converting each unit by itself would give a different password, and
// openssl would not open the file.
const char kUtf8Password[] = "p\xc3\xa4ss \xe2\x82\xac\xf0\x9f\x94\x91";

void unlock(void *) {}

// Members are initialised in the order they are declared, and each certificate needs the address
// of its issuer, so root must stay before inter and inter before leaf.
struct Hierarchy {
  test_chain::Cert root = test_chain::make("PKCS12 Root", nullptr, true, -60, 86400, 1);
  test_chain::Cert inter = test_chain::make("PKCS12 Inter", &root, true, -60, 86400, 2);
  test_chain::Cert leaf = test_chain::make("PKCS12 Leaf", &inter, false, -60, 86400, 3, EVP_RSA_gen(2048));
};

// Built on first use and then shared by the tests of this program, so the keys are generated once.
// It is never deleted, and tests must treat it as read-only.
const Hierarchy &hierarchy() {
  static const Hierarchy *h = new Hierarchy;
  return *h;
}

// Turns a key into unencrypted PEM text so that two keys can be compared as strings, or a private
// key handed to the openssl command.
std::string pem(EVP_PKEY *key, bool privatePart) {
  BIO *b = BIO_new(BIO_s_mem());
  if (privatePart)
    PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  else
    PEM_write_bio_PUBKEY(b, key);
  char *p = nullptr;
  // The pointer leads into the BIO's own memory, so the text is copied before the BIO is freed.
  long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

// Each test gets its own crypto context, a temporary directory for files exchanged with the
// command line tools, and room for one open PKCS#12 context in handle_, where -1 means that none
// is open.
class Pkcs12Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QXRX_Hello(module_, this, unlock), 0);
    ASSERT_EQ(QXRX_CreateContext(module_, 0, &crypto_), 0);
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vriqt_pkcs12XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Commands read the password from this file, which keeps its non-ASCII bytes off the command
    // line.
    write("pw", kUtf8Password);
  }
  void TearDown() override {
    // The PKCS#12 context was created on top of crypto_, so it goes before the module says
    // goodbye. A test that frees its last context itself sets handle_ back to -1 so that it is not
    // freed again here.
    if (handle_ != -1) VRIQT_PKCS12FreeContext(handle_);
    QXRX_Goodbye(module_);
    runProgram({"/bin/rm", "-rf", dir_});
  }

  void write(const std::string &name, const std::string &bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // command opens it.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  // Exports the key as PKCS#8 and imports it into crypto_, because the encoder takes the number of
  // a key object and not an EVP_PKEY. EXPECT is used since ASSERT cannot appear in a function that
  // returns a value.
  uint32_t keyObject(EVP_PKEY *key) {
    std::vector<uint8_t> der = pkcs8(key);
    uint32_t id = 0;
    EXPECT_EQ(QXRX_TestImportPrivateKey(crypto_, der.data(), uint32_t(der.size()), &id), 0);
    return id;
  }

  // Overwrites handle_, so a context opened earlier must be freed first.
  void open(const char16_t *password) { ASSERT_EQ(VRIQT_PKCS12CreateContext(&handle_, crypto_, password, 0, 0), 0); }

  // The leaf's key and certificate with the chain (intermediate then root) encoded into p12.
  void encodeLeaf(const char16_t *name, bool withChain, std::string *file) {
    const Hierarchy &h = hierarchy();
    // The chain is passed as certificates laid end to end with a count of 2. No byte lengths go
    // with them, so the encoder has to find each end from the DER header.
    std::vector<uint8_t> chain(h.inter.der);
    chain.insert(chain.end(), h.root.der.begin(), h.root.der.end());
    const uint8_t *data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(VRIQT_PKCS12Encode(handle_, name, keyObject(h.leaf.key), nullptr, h.leaf.der.data(),
                                 withChain ? chain.data() : nullptr, withChain ? 2 : 0, &data, &length, 0, 0),
              0);
    // The helper copies the bytes out, so callers can free the context and still use the file.
    ASSERT_NE(data, nullptr);
    *file = std::string(reinterpret_cast<const char *>(data), length);
  }

  // Takes the arguments by value because the program's path is inserted in front of them.
  Outcome openssl(std::vector<std::string> args) {
    args.insert(args.begin(), kOpenssl);
    return runProgram(args);
  }

  const uint32_t module_ = 0x2E5C0C12;
  uint32_t crypto_ = 0;
  int32_t handle_ = -1;
  std::string dir_;
};

// Files the toolkit writes: current algorithms only, the friendly name, the key and the chain.
TEST_F(Pkcs12Test, EncodedFilesOpenWithOpensslWithoutLegacy) {
  // In the second case U+00FC is expected as the single byte FC, not as its UTF-8 form C3 BC.
  struct Case {
    const char *name;
    const char16_t *friendlyName;
    const char *shown;  // openssl prints each unit below 0x100 as one byte
    bool withChain;
  } cases[] = {
      {"with chain", u"Leaf Nickname", "Leaf Nickname", true},
      {"no chain, non-ASCII name", u"Schl\u00fcssel \u00e9", "Schl\xfcssel \xe9", false},
  };
  const Hierarchy &h = hierarchy();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open(kWidePassword);
    std::string file;
    encodeLeaf(c.friendlyName, c.withChain, &file);
    write("out.p12", file);
    const std::string in = path("out.p12"), pass = "file:" + path("pw");

    Outcome info = openssl({"pkcs12", "-in", in, "-info", "-nodes", "-passin", pass});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    // openssl prints the algorithm details and the certificates on different streams, so both are
    // searched as one text.
    const std::string all = info.out + info.err;
    EXPECT_NE(all.find("MAC: sha256, Iteration 10000"), std::string::npos) << all;
    EXPECT_NE(all.find("PBES2, PBKDF2, AES-256-CBC, Iteration 10000, PRF hmacWithSHA256"), std::string::npos);
    EXPECT_EQ(all.find("RC2"), std::string::npos);
    EXPECT_EQ(all.find("3DES"), std::string::npos);
    EXPECT_NE(all.find(std::string("friendlyName: ") + c.shown), std::string::npos) << all;

    Outcome key = openssl({"pkcs12", "-in", in, "-nocerts", "-nodes", "-passin", pass, "-out", path("key.pem")});
    ASSERT_EQ(key.exit_code, 0) << key.err;
    // The extracted key is reduced to its public half, and equal PEM text then shows that it is
    // the leaf's key.
    Outcome pub = openssl({"pkey", "-in", path("key.pem"), "-pubout"});
    EXPECT_EQ(pub.out, pem(h.leaf.key, false));

    // openssl tells the two groups apart by the local key identifier: -clcerts picks certificates
    // that carry one, -cacerts the rest. This therefore also checks that the encoder marks only
    // the leaf as belonging to the key.
    Outcome leaf = openssl({"pkcs12", "-in", in, "-clcerts", "-nokeys", "-passin", pass, "-out", path("leaf.pem")});
    ASSERT_EQ(leaf.exit_code, 0);
    Outcome cas = openssl({"pkcs12", "-in", in, "-cacerts", "-nokeys", "-passin", pass, "-out", path("ca.pem")});
    ASSERT_EQ(cas.exit_code, 0);
    Outcome verify = openssl({"verify", "-CAfile", path("ca.pem"), path("leaf.pem")});
    // With the chain, ca.pem holds the intermediate and the root and the leaf verifies. Without it
    // there is no issuer to find, so the command has to fail.
    EXPECT_EQ(verify.exit_code == 0, c.withChain) << verify.out << verify.err;

    // This is the beginning of the right password, cut before the space, so a password shortened
    // on the way in would be noticed.
    write("wrong", "p\xc3\xa4ss");
    EXPECT_NE(openssl({"pkcs12", "-in", in, "-info", "-nodes", "-passin", "file:" + path("wrong")}).exit_code, 0);
    ASSERT_EQ(VRIQT_PKCS12FreeContext(handle_), 0);
    // The loop opens a new context on its next pass, and TearDown must not free the old number
    // again.
    handle_ = -1;
  }
}

// Files from `openssl pkcs12 -export`, current and legacy, with a chain and a non-ASCII
// password: the key, the certificate, the chain in file order, the root as extra data.
TEST_F(Pkcs12Test, DecodesFilesMadeByOpenssl) {
  const Hierarchy &h = hierarchy();
  write("key.pem", pem(h.leaf.key, true));
  test_chain::writePem(path("leaf.pem"), {&h.leaf.der});
  test_chain::writePem(path("chain.pem"), {&h.inter.der, &h.root.der});
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "current");
    std::vector<std::string> args{"pkcs12", "-export", "-inkey", path("key.pem"), "-in", path("leaf.pem"),
                                  "-certfile", path("chain.pem"), "-name", "nick", "-passout",
                                  "file:" + path("pw"), "-out", path("in.p12")};
    // Makes openssl use its older PKCS#12 algorithms, so the same checks cover both generations of
    // files.
    if (legacy) args.push_back("-legacy");
    Outcome made = openssl(args);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    std::string file = read_file(path("in.p12"));
    ASSERT_FALSE(file.empty());

    open(kWidePassword);
    uint32_t key = 0, word = 7, certLength = 0, chainCount = 0, extraLength = 0;
    const uint8_t *cert = nullptr, *extra = nullptr;
    ASSERT_EQ(VRIQT_PKCS12Decode(handle_, reinterpret_cast<const uint8_t *>(file.data()), uint32_t(file.size()), &key,
                                 &extra, &extraLength, &word, &cert, &certLength, &chainCount, 0, 0),
              0);
    // 0xFFFFFFFF is the value that stands for no key object, as the failing decode below shows.
    ASSERT_NE(key, 0xFFFFFFFFu);
    // The returned key is the test's to free. Comparing private PEM text checks the whole key and
    // not just its public half.
    EVP_PKEY *loaded = ZENC_InternalPrivateKey(crypto_, key);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(pem(loaded, true), pem(h.leaf.key, true));
    EVP_PKEY_free(loaded);
    EXPECT_EQ(std::vector<uint8_t>(cert, cert + certLength), h.leaf.der);
    // The root appears twice in the results: as the extra data and as the last chain element.
    EXPECT_EQ(std::vector<uint8_t>(extra, extra + extraLength), h.root.der);
    ASSERT_EQ(chainCount, 2u);
    const std::vector<uint8_t> *expected[] = {&h.inter.der, &h.root.der};
    for (uint32_t i = 0; i < 2; ++i) {
      uint32_t n = 0;
      // A null data pointer asks for the length alone; the second call then fetches the bytes.
      // Both must agree with the expected certificate.
      ASSERT_EQ(VRIQT_PKCS12ChainElement(handle_, i, 0, nullptr, &n, 0, 0), 0);
      EXPECT_EQ(n, expected[i]->size());
      const uint8_t *p = nullptr;
      ASSERT_EQ(VRIQT_PKCS12ChainElement(handle_, i, 0, &p, &n, 0, 0), 0);
      EXPECT_EQ(std::vector<uint8_t>(p, p + n), *expected[i]);
    }
    // With two elements the valid indexes are 0 and 1, so 2 is the first one refused. Starting n
    // at 5 shows that the refusal writes 0.
    uint32_t n = 5;
    EXPECT_EQ(VRIQT_PKCS12ChainElement(handle_, 2, 0, nullptr, &n, 0, 0), VRIQ_ERR_BAD_PARAMETER);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(VRIQT_PKCS12FreeContext(handle_), 0);

    // The same file under another password: no key object is made.
    open(u"p\u00e4ss");
    // Reset so that 0xFFFFFFFF can only come from this call. cert still holds the pointer from the
    // first decode, so finding it null below proves that a failure clears it.
    key = 0;
    EXPECT_EQ(VRIQT_PKCS12Decode(handle_, reinterpret_cast<const uint8_t *>(file.data()), uint32_t(file.size()), &key,
                                 &extra, &extraLength, &word, &cert, &certLength, &chainCount, 0, 0),
              VRIQ_ERR_VERIFY_FAILED);
    EXPECT_EQ(key, 0xFFFFFFFFu);
    EXPECT_EQ(cert, nullptr);
    ASSERT_EQ(VRIQT_PKCS12FreeContext(handle_), 0);
    handle_ = -1;
  }
}

// Our own files decode again; a self-signed certificate alone is its own extra data.
TEST_F(Pkcs12Test, RoundTripAndSelfSignedExtra) {
  const Hierarchy &h = hierarchy();
  open(kWidePassword);
  std::string file;
  encodeLeaf(u"n", true, &file);
  uint32_t key = 0, word = 0, certLength = 0, chainCount = 0;
  const uint8_t *cert = nullptr;
  // The extra data outputs may be null when the caller does not want them.
  ASSERT_EQ(VRIQT_PKCS12Decode(handle_, reinterpret_cast<const uint8_t *>(file.data()), uint32_t(file.size()), &key,
                               nullptr, nullptr, &word, &cert, &certLength, &chainCount, 0, 0),
            0);
  // Compared before the context is freed, because the test keeps no copy of the bytes behind cert.
  EXPECT_EQ(std::vector<uint8_t>(cert, cert + certLength), h.leaf.der);
  EXPECT_EQ(chainCount, 2u);
  ASSERT_EQ(VRIQT_PKCS12FreeContext(handle_), 0);

  // An empty password is accepted and used for both directions, unlike a missing one it is still a
  // string.
  open(u"");
  const uint8_t *data = nullptr;
  uint32_t length = 0;
  // The root is passed in both certificate places, with no friendly name and no chain. Decoding
  // must then report zero chain elements and still return the root as extra data, taken from the
  // key's own certificate.
  ASSERT_EQ(VRIQT_PKCS12Encode(handle_, nullptr, keyObject(h.root.key), h.root.der.data(), h.root.der.data(), nullptr,
                               0, &data, &length, 0, 0),
            0);
  // Copied first, since the same context is used next to decode the file.
  std::string own(reinterpret_cast<const char *>(data), length);
  const uint8_t *extra = nullptr;
  uint32_t extraLength = 0;
  ASSERT_EQ(VRIQT_PKCS12Decode(handle_, reinterpret_cast<const uint8_t *>(own.data()), uint32_t(own.size()), &key,
                               &extra, &extraLength, &word, &cert, &certLength, &chainCount, 0, 0),
            0);
  EXPECT_EQ(std::vector<uint8_t>(extra, extra + extraLength), h.root.der);
  EXPECT_EQ(std::vector<uint8_t>(cert, cert + certLength), h.root.der);
  EXPECT_EQ(chainCount, 0u);
}

// The other tool: a store keytool makes decodes, a file we make lists as a key entry.
TEST_F(Pkcs12Test, InteroperatesWithKeytool) {
  const std::string store = path("kt.p12");
  Outcome made = runProgram({"/usr/bin/keytool", "-genkeypair", "-alias", "ktkey", "-keyalg", "RSA", "-keysize",
                             "2048", "-dname", "CN=Keytool Key", "-validity", "30", "-storetype", "PKCS12",
                             "-keystore", store, "-storepass", "kt-password", "-keypass", "kt-password"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  std::string file = read_file(store);
  open(u"kt-password");
  uint32_t key = 0, word = 0, certLength = 0, chainCount = 0;
  const uint8_t *cert = nullptr;
  ASSERT_EQ(VRIQT_PKCS12Decode(handle_, reinterpret_cast<const uint8_t *>(file.data()), uint32_t(file.size()), &key,
                               nullptr, nullptr, &word, &cert, &certLength, &chainCount, 0, 0),
            0);
  ASSERT_NE(key, 0xFFFFFFFFu);
  ASSERT_NE(cert, nullptr);
  const unsigned char *p = cert;
  // d2i_X509 moves the pointer it is given past the certificate, so it gets a copy and cert keeps
  // its place.
  X509 *x = d2i_X509(nullptr, &p, certLength);
  ASSERT_NE(x, nullptr);
  EVP_PKEY *loaded = ZENC_InternalPrivateKey(crypto_, key);
  // The store's key was made by keytool and is not known here, so the test checks that key and
  // certificate belong together.
  EXPECT_EQ(X509_check_private_key(x, loaded), 1);
  EVP_PKEY_free(loaded);
  X509_free(x);
  ASSERT_EQ(VRIQT_PKCS12FreeContext(handle_), 0);

  open(u"kt-password");
  std::string ours;
  encodeLeaf(u"leafnick", true, &ours);
  write("ours.p12", ours);
  Outcome listed = runProgram({"/usr/bin/keytool", "-list", "-storetype", "PKCS12", "-keystore", path("ours.p12"),
                               "-storepass", "kt-password"});
  ASSERT_EQ(listed.exit_code, 0) << listed.out << listed.err;
  // keytool shows the friendly name as the alias, followed by a comma. The name is in lower case
  // because keytool's PKCS#12 stores fold aliases to lower case.
  EXPECT_NE(listed.out.find("leafnick,"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("PrivateKeyEntry"), std::string::npos) << listed.out;
}

TEST_F(Pkcs12Test, RefusesBadInput) {
  const Hierarchy &h = hierarchy();
  EXPECT_EQ(VRIQT_PKCS12CreateContext(nullptr, crypto_, u"pw", 0, 0), VRIQ_ERR_BAD_PARAMETER);
  // D800 is the first half of a surrogate pair, but an ordinary letter follows it, so the password
  // has no valid UTF-8 form and is refused.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  int32_t bad = 5;
  EXPECT_EQ(VRIQT_PKCS12CreateContext(&bad, crypto_, lone, 0, 0), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(bad, -1);
  open(u"pw");
  // Non-empty start values, so that the null and 0 below show that a refused encode clears its
  // outputs.
  const uint8_t *data = reinterpret_cast<const uint8_t *>(1);
  uint32_t length = 9;
  // A key that is not the certificate's, an unknown key object, an unknown handle.
  EXPECT_EQ(VRIQT_PKCS12Encode(handle_, u"n", keyObject(h.root.key), nullptr, h.leaf.der.data(), nullptr, 0, &data,
                               &length, 0, 0),
            VRIQ_ERR_KEY_MISMATCH);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(VRIQT_PKCS12Encode(handle_, u"n", 0x7FFFFF, nullptr, nullptr, nullptr, 0, &data, &length, 0, 0),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQT_PKCS12Encode(handle_ + 1000, u"n", keyObject(h.leaf.key), nullptr, nullptr, nullptr, 0, &data,
                               &length, 0, 0),
            VRIQ_ERR_BAD_PARAMETER);
  // The header announces five length bytes, 01 02 03 04 05, which is 4328719365 and does not fit
  // in 32 bits. The encoder gets no length for the certificate, so it must reject the header
  // itself instead of reading on.
  const uint8_t notDer[8] = {0x30, 0x85, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(VRIQT_PKCS12Encode(handle_, u"n", keyObject(h.leaf.key), nullptr, notDer, nullptr, 0, &data, &length, 0,
                               0),
            VRIQ_ERR_DECODE);

  std::string file;
  encodeLeaf(u"n", false, &file);
  uint32_t key = 0, word = 0, certLength = 0, chainCount = 0;
  const uint8_t *cert = nullptr;
  // One byte is missing, so the outer DER length reaches past the input. That is a decoding error,
  // distinct from the code for a wrong password.
  EXPECT_EQ(VRIQT_PKCS12Decode(handle_, reinterpret_cast<const uint8_t *>(file.data()), uint32_t(file.size() - 1),
                               &key, nullptr, nullptr, &word, &cert, &certLength, &chainCount, 0, 0),
            VRIQ_ERR_DECODE);
  EXPECT_EQ(key, 0xFFFFFFFFu);
  // The key output, unlike the extra data, is required.
  EXPECT_EQ(VRIQT_PKCS12Decode(handle_, reinterpret_cast<const uint8_t *>(file.data()), uint32_t(file.size()), nullptr,
                               nullptr, nullptr, &word, &cert, &certLength, &chainCount, 0, 0),
            VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(VRIQT_PKCS12FreeContext(handle_), 0);
  // A freed handle is unknown from then on, so a second free is refused.
  EXPECT_EQ(VRIQT_PKCS12FreeContext(handle_), VRIQ_ERR_BAD_PARAMETER);
  handle_ = -1;
}

}  // namespace

// Trusted-root tests against the embedded directory: a container of its own per test,
// roots added from DER, PEM or bags, and `openssl verify` over the same certificates.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "ca_fixture.h"
#include "test_support/child_process.h"
#include "test_support/test_chain.h"

namespace ca_e2e {

class TrustedRootTest : public CaTest {
 protected:
  // A container of its own for each test (the tree is shared by the program).
  std::u16string container(const char16_t* name) {
    std::u16string dn = std::u16string(u"CN=") + name + u".O=ACME";
    EXPECT_EQ(v_->CreateTrustedRootContainer(dn.c_str()), 0);
    return dn;
  }
  int32_t addRoot(const std::u16string& containerDN, const char16_t* name, const std::vector<uint8_t>& data) {
    std::u16string dn = std::u16string(u"CN=") + name + u"." + containerDN;
    return v_->CreateTrustedRoot(dn.c_str(), data.data(), uint32_t(data.size()));
  }
  std::vector<uint8_t> pem(const std::vector<const std::vector<uint8_t>*>& certs, bool crlf) {
    std::string path = writeFile("p.pem", {});
    test_chain::writePem(path, certs);
    std::string text = read_file(path);
    if (crlf) text = std::regex_replace(text, std::regex("\n"), "\r\n");
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  std::vector<uint8_t> pemBag(const std::vector<const std::vector<uint8_t>*>& certs) {
    std::string in = writeFile("in.pem", {});
    test_chain::writePem(in, certs);
    Outcome o = runProgram({kOpenSSL, "crl2pkcs7", "-nocrl", "-certfile", in});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    return std::vector<uint8_t>(o.out.begin(), o.out.end());
  }
  // `openssl verify -CAfile roots -untrusted inter leaf`: 0 for OK, else the error number.
  int opensslVerify(const std::vector<const std::vector<uint8_t>*>& roots,
                    const std::vector<const std::vector<uint8_t>*>& inter, const std::vector<uint8_t>& leaf) {
    std::string r = writeFile("roots.pem", {}), i = writeFile("inter.pem", {}), l = writeFile("leaf.pem", {});
    test_chain::writePem(r, roots);
    test_chain::writePem(l, {&leaf});
    std::vector<std::string> argv{kOpenSSL, "verify", "-CAfile", r};
    if (!inter.empty()) {
      test_chain::writePem(i, inter);
      argv.insert(argv.end(), {"-untrusted", i});
    }
    argv.push_back(l);
    Outcome o = runProgram(argv);
    if (o.exit_code == 0) return 0;
    std::smatch m;
    std::string all = o.out + o.err;
    return std::regex_search(all, m, std::regex("error (\\d+) at")) ? std::stoi(m[1].str()) : -1;
  }
  std::vector<uint8_t> chainAt(uint32_t index) {
    const uint8_t* der = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(v_->GetTrustedRootChainInfo(index, &der, &length), 0);
    return der != nullptr ? std::vector<uint8_t>(der, der + length) : std::vector<uint8_t>();
  }
};

}  // namespace ca_e2e

// Certificates signed on several connections at once: every one issued, no serial twice.

#include <thread>

#include "ca_fixture.h"

using namespace ca_test;

namespace {

// Signs one CSR from four threads, each on its own connection, and counts the distinct serials in
// the replies. The payload is built once and only read by the threads, so all requests are
// identical. Each thread writes to its own slot of the result vector, which is sized before the
// start, so no lock is needed. Decoding waits until the threads are joined.
class CaConcurrencyTest : public CaServiceTest {};

TEST_F(CaConcurrencyTest, SignersAtOnceGetDistinctSerials) {
  makeCa();
  Outcome req = openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", dir_ + "/k.pem", "-subj",
                         "/CN=many", "-outform", "DER", "-out", dir_ + "/r.der"});
  ASSERT_EQ(0, req.exit_code) << req.err;
  std::vector<uint8_t> csr = readBytes(dir_ + "/r.der");
  CertFields f;
  f.validFrom = start_;
  f.validTo = start_ + 86400;
  const std::vector<uint8_t> payload = signRequest(1, csr, f);
  constexpr int kThreads = 4, kEach = 5;
  std::vector<KVR_CONTEXT> connections;
  for (int i = 0; i < kThreads; ++i) connections.push_back(connect(u"CN=admin.O=ACME", kAdminPassword, kSrv1));
  std::vector<std::vector<std::vector<uint8_t>>> issued(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < kEach; ++n) {
        Exchange x = vqp_test::pkiRequest(connections[i], 4, payload, 65536);
        // A failed exchange is only left out here; the count of five per thread catches it later.
        if (x.transport == 0 && x.code == 0) issued[i].push_back(x.reply);
      }
    });
  for (std::thread& t : threads) t.join();
  std::set<std::string> serials;
  for (const auto& replies : issued) {
    EXPECT_EQ(size_t(kEach), replies.size());
    for (const auto& r : replies) {
      // The DER follows a four-byte version and a four-byte length.
      const unsigned char* p = r.data() + 8;
      X509* x = d2i_X509(nullptr, &p, long(r.size() - 8));
      ASSERT_NE(nullptr, x);
      const ASN1_INTEGER* s = X509_get0_serialNumber(x);
      serials.insert(std::string(reinterpret_cast<const char*>(s->data), size_t(s->length)));
      X509_free(x);
    }
  }
  EXPECT_EQ(size_t(kThreads * kEach), serials.size());
}

}  // namespace

// How the directory's cost grows with the tree: a user added through the library
// (CreateUser), a certificate stored on a user (StoreUserCertificate) and a user's
// certificates found (FindUserCertificates), each timed on the users added last while the
// container grows from 10 to 100,000 users. Each figure is the least mean of nine batches
// of 20 (wall time, the store in /dev/shm: fsyncs would hide what grows); the last line
// gives the worst ratio of 100,000 users to 10; goal: at most 1.2.

#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/ca_tree_bench.h"

namespace {

constexpr int kKeyBits = 2048;
constexpr int kSizes[] = {10, 100, 1000, 10000, 100000};
constexpr int kBatches = 9;
constexpr int kPerBatch = 20;
constexpr int kWarmUpWrites = 1000;
constexpr int kWarmUpUsers = 200;
constexpr char16_t kWarmUpContainer[] = u"OU=Others.O=ACME";
constexpr char16_t kContainer[] = u"OU=Users.O=ACME";

CaTree g;
std::vector<uint8_t> certificate;  // stored on every user timed
int users = 0;                      // in the container so far

std::u16string userName(int i) {
  std::u16string s = u"u";
  for (char c : std::to_string(i)) s.push_back(char16_t(c));
  return s;
}

std::u16string userDN(int i) { return u"CN=" + userName(i) + u"." + kContainer; }

bool addUser() {
  const std::u16string name = u"CN=" + userName(users);
  if (g.context->CreateUser(name.c_str(), kContainer) != 0) return false;
  ++users;
  return true;
}

bool store(int i) {
  const std::u16string dn = userDN(i);
  return g.context->StoreUserCertificate(dn.c_str(), u"growth", kCaTreeServer, 0, certificate.data(),
                                         static_cast<uint32_t>(certificate.size()), 0, nullptr, 0) == 0;
}

bool lookUp(int i) {
  const std::u16string dn = userDN(i);
  return g.context->FindUserCertificates(dn.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0,
                                         0) == 0 &&
         g.context->NumberOfUserCerts() == 1;
}

// The least mean time in microseconds over the batches; op gets the batch's index of the
// user, counted from first. Negative when an operation failed.
template <typename Op>
double leastMean(int first, Op op) {
  double best = -1;
  for (int b = 0; b < kBatches; ++b) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kPerBatch; ++k)
      if (!op(first + b * kPerBatch + k)) return -1;
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kPerBatch;
    if (best < 0 || us < best) best = us;
  }
  return best;
}

struct Row {
  int users;
  double add, store, lookUp;
};

// First, users in a container of their own and rounds of a store, a find and a delete on
// one user: the first size is then measured in the steady state of the later ones (with a
// few dozen entries the store's tables fit in one page each, which makes the first
// additions cheaper; a store after the session's first find costs some tens of
// microseconds more; the store's log is past its first checkpoints).
bool warmUp() {
  for (int i = 0; i < kWarmUpUsers; ++i) {
    const std::u16string name = u"CN=w" + userName(i);
    if (g.context->CreateUser(name.c_str(), kWarmUpContainer) != 0) return false;
  }
  while (users < 1)
    if (!addUser()) return false;
  const std::u16string dn = userDN(0);
  for (int i = 0; i < kWarmUpWrites; ++i)
    if (!store(0) || !lookUp(0) || g.context->DeleteUserCertificate(dn.c_str(), u"growth", 0) != 0) return false;
  return true;
}

bool measure(int size, Row& row) {
  while (users < size)
    if (!addUser()) return false;
  row.users = users;
  const int first = users;
  row.add = leastMean(first, [](int) { return addUser(); });
  row.store = leastMean(first, store);
  row.lookUp = leastMean(first, lookUp);
  return row.add > 0 && row.store > 0 && row.lookUp > 0;
}

}  // namespace

int main() {
  if (!setUpCaTree(g, {"growth", "vriq-growth-XXXXXX", kKeyBits})) return 1;
  int status = 1;
  unsigned char* der = nullptr;
  const int n = i2d_X509(g.caCert, &der);
  if (n > 0) certificate.assign(der, der + n);
  OPENSSL_free(der);
  if (g.tree->addContainer("O=ACME", "Users") == 0 && g.tree->addContainer("O=ACME", "Others") == 0 &&
      !certificate.empty()) {
    std::printf("%9s %16s %16s %16s   (least mean of %d batches of %d, wall time)\n", "users", "add user us",
                "store cert us", "find certs us", kBatches, kPerBatch);
    std::vector<Row> rows;
    if (!warmUp()) std::fprintf(stderr, "growth: the warm-up failed\n");
    for (int size : kSizes) {
      Row row{};
      if (!measure(size, row)) {
        std::fprintf(stderr, "growth: an operation failed at %d users\n", users);
        break;
      }
      std::printf("%9d %16.1f %16.1f %16.1f\n", row.users, row.add, row.store, row.lookUp);
      std::fflush(stdout);
      rows.push_back(row);
    }
    if (rows.size() == std::size(kSizes)) {
      const Row& a = rows.front();
      const Row& z = rows.back();
      const double add = z.add / a.add, stored = z.store / a.store, found = z.lookUp / a.lookUp;
      std::printf("\n%d users / %d: add user %.3f, store cert %.3f, find certs %.3f\n", z.users, a.users, add, stored,
                  found);
      std::printf("worst ratio %d users / %d users: %.3f (goal <= 1.20)\n", kSizes[std::size(kSizes) - 1], kSizes[0],
                  std::max({add, stored, found}));
      status = 0;
    }
  }
  tearDownCaTree(g);
  return status;
}

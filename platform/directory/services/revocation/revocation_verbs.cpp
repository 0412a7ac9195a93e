#include "services/revocation/revocation_verbs.h"

#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "engine/calls.h"
#include "engine/changes.h"
#include "engine/sql.h"
#include "engine/transaction.h"
#include "engine/values.h"
#include "services/ca/ca_issuing.h"
#include "services/ca/ca_store.h"
#include "services/revocation/crl_files.h"
#include "services/revocation/crl_sign.h"
#include "services/common/pki_directory.h"
#include "services/revocation/revocation_requests.h"
#include "services/revocation/revocation_store.h"
#include "kvr/kvr_test_controls.h"
#include "vqp/test_controls.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace p = zenc_protocol;

namespace {

const U16 kObjectClass = u"Object Class";
const U16 kCrlConfigurationClass = u"kvrpkiCRLConfiguration";
const U16 kCaDn = u"kvrpkiCADN";
const U16 kCrlFileName = u"kvrpkiCRLFileName";
const U16 kDistributionPointDn = u"kvrpkiDistributionPointDN";
const U16 kTimeInterval = u"kvrpkiTimeInterval";
const U16 kCrlNumber = u"kvrpkiCRLNumber";
const U16 kIssueTime = u"kvrpkiIssueTime";
const U16 kAttemptTime = u"kvrpkiAttemptTime";
const U16 kStatus = u"kvrpkiStatus";
const U16 kNextIssueTime = u"kvrpkiNextIssueTime";
const U16 kCaCrl = u"kvrpkicertificateRevocationList";
const U16 kPointCrl = u"certificateRevocationList";

constexpr uint32_t kStatusIssued = 0;
constexpr int64_t kDefaultInterval = 86400;
constexpr int64_t kLatestCrlTime = 253402300799;  // 9999-12-31 23:59:59Z, the last a CRL's time holds

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

uint32_t saturated(int64_t t) { return t < 0 ? 0 : t > int64_t{UINT32_MAX} ? UINT32_MAX : uint32_t(t); }

int32_t mayWrite(const vqp::PkiCall& call, int64_t entry, const U16& attr) {
  return vqp::requireAttributeRights(call, uint32_t(entry), attr, KVR_ATTR_WRITE);
}

// The caller, with what the CA's signing needs: the CA this server hosts, its key.
int32_t openHostedCa(Engine& e, const vqp::PkiCall& call, HostedCa& ca) {
  if (call.identity == 0) return KVR_ERR_NO_ACCESS;
  if (ensureCaSchema(e.db) != 0 || ensureRevocationSchema(e.db) != 0) return VRIQ_ERR_FAILURE;
  int32_t rc = hostedCaFor(e, call, ca);
  if (rc == 0) rc = mayWrite(call, ca.entry, kCaCrl);
  return rc;
}

// body(engine) inside one hold of the engine and one transaction, committed when it gives 0.
template <typename Body>
int32_t inTransaction(Body body) {
  Call hold;
  if (hold.rc) return hold.rc;
  Transaction t(hold.engine.db);
  if (!t.ok()) return t.status();
  int32_t rc = body(hold.engine);
  if (rc == 0) rc = t.commit();
  return rc;
}

// The connection's page cache grown, for one transaction, to hold what it writes: a CRL is
// written as several values of some megabytes, and a transaction whose pages do not fit
// spills them to the log before its commit. The connection's own size comes back when the
// holder goes, after the transaction (declare it before the transaction).
class PageCacheFor {
 public:
  explicit PageCacheFor(sqlite3* db) : db_(db), previous_(pragma("PRAGMA cache_size", -2000)) {}
  ~PageCacheFor() {
    if (grown_) set(previous_);
  }
  PageCacheFor(const PageCacheFor&) = delete;
  PageCacheFor& operator=(const PageCacheFor&) = delete;

  // Room for bytes more than the connection's own cache holds.
  void fit(size_t bytes) {
    // A negative size is in KiB, a positive one in pages.
    const int64_t ownKiB = previous_ < 0 ? -previous_ : previous_ * pageSize() / 1024;
    grown_ = set(-(ownKiB + int64_t(bytes / 1024) + 1)) || grown_;
  }

 private:
  int64_t pageSize() { return pragma("PRAGMA page_size", 4096); }
  // The value a pragma reads, or `fallback` when it cannot be read.
  int64_t pragma(const char* sql, int64_t fallback) {
    kvr::Stmt st(db_, sql);
    return st.step() == SQLITE_ROW ? st.integer(0) : fallback;
  }
  // Run once, not kept among the cached statements: its text changes with the size.
  bool set(int64_t size) {
    const std::string sql = "PRAGMA cache_size = " + std::to_string(size);
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  sqlite3* db_;
  int64_t previous_;  // SQLite's default is -2000: 2,000 KiB
  bool grown_ = false;
};

// ---- Revoke Certificate ----

int32_t issuedBy(const RevokeRequest& r, const HostedCa& ca, std::vector<uint8_t>& serial) {
  const unsigned char* q = r.certificate.data;
  p::X509Ptr cert(d2i_X509(nullptr, &q, long(r.certificate.size)));
  if (!cert || q != r.certificate.data + r.certificate.size) return VRIQ_ERR_DECODE;
  if (X509_NAME_cmp(X509_get_issuer_name(cert.get()), X509_get_subject_name(ca.cert.get())) != 0 ||
      X509_verify(cert.get(), ca.key.get()) != 1)
    return VRIQ_ERR_VERIFY_FAILED;
  const int n = i2d_ASN1_INTEGER(X509_get_serialNumber(cert.get()), nullptr);
  if (n <= 0) return VRIQ_ERR_FAILURE;
  serial.assign(size_t(n), 0);
  unsigned char* w = serial.data();
  return i2d_ASN1_INTEGER(X509_get_serialNumber(cert.get()), &w) == n ? 0 : VRIQ_ERR_FAILURE;
}

int32_t revoke(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  RevokeRequest r;
  int32_t rc = parseRevokeRequest(call.payload, call.payloadSize, r);
  bool already = false;
  if (rc == 0)
    rc = inTransaction([&](Engine& e) {
      HostedCa ca;
      std::vector<uint8_t> serial;
      int32_t step = openHostedCa(e, call, ca);
      if (step == 0) step = issuedBy(r, ca, serial);
      if (step == 0) step = recordRevocation(e.db, ca.entry, serial, r.time != 0 ? r.time : now(), r.reason, r.comment,
                                             already);
      return step;
    });
  if (rc != 0) return rc;
  std::vector<uint8_t> out;
  putU32(out, 0);
  putU32(out, already ? 1 : 0);
  reply.swap(out);
  return 0;
}

// ---- Issue CRL ----

// The configuration and what it names are read with the caller's rights.
Context actingFor(int64_t caller) { return serverContext(caller); }

bool hasClass(Engine& e, const Context& as, int64_t entry, const U16& objectClass) {
  std::vector<Value> classes;
  if (readValues(e, as, entry, kObjectClass, classes) != 0) return false;
  for (const Value& v : classes)
    if (equalsFolded(v.s1, objectClass)) return true;
  return false;
}

// The first configuration an object lists ("kvrpkiCRLConfigurationDNList", value order)
// whose host is this server.
int32_t firstListedConfiguration(Engine& e, const Context& as, int64_t object, int64_t server,
                                 int64_t& configuration) {
  std::vector<Value> listed;
  const int32_t rc = readValues(e, as, object, kCrlConfigurationList, listed);
  if (rc != 0) return rc;
  for (const Value& v : listed) {
    const int64_t named = v.syntax == KVR_SYNTAX_PATH ? entryNamedBy(e, v) : 0;
    int64_t host = 0;
    if (named != 0 && dnAttribute(e, as, named, kHostServer, host) == 0 && host == server) {
      configuration = named;
      return 0;
    }
  }
  return KVR_ERR_ATTRIBUTE_NOT_FOUND;
}

// The configuration the request names: the DN's own entry when it is one, else the first
// it lists; version 0 takes the first the hosted CA lists.
int32_t configurationOf(Engine& e, const Context& as, const IssueCrlRequest& r, int64_t server, int64_t ca,
                        int64_t& configuration) {
  int64_t object = ca;
  if (r.version == 1 && e.resolve(0, Delimiters{}, r.dn, object) != 0) return KVR_ERR_ENTRY_NOT_FOUND;
  if (r.version == 1 && hasClass(e, as, object, kCrlConfigurationClass)) {
    configuration = object;
  } else {
    const int32_t rc = firstListedConfiguration(e, as, object, server, configuration);
    if (rc != 0) return rc;
  }
  int64_t host = 0;
  int32_t rc = dnAttribute(e, as, configuration, kHostServer, host);
  if (rc == 0 && host != server) rc = VRIQ_ERR_BAD_PARAMETER;  // another server issues it
  return rc;
}

// What the configuration says, as the service reads it.
struct Settings {
  uint32_t lastNumber = 0;
  int64_t interval = kDefaultInterval;
  int64_t point = 0;  // distribution point object, 0 for none
  bool toFile = false;
  std::vector<std::string> file;
};

uint32_t bigEndian32(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }

// The interval of two words (word 1 times word 2 seconds); one that takes the next issue
// past what a CRL's nextUpdate can hold is refused.
int32_t intervalOf(const std::vector<uint8_t>& words, int64_t issued, int64_t& interval) {
  const uint64_t seconds = uint64_t{bigEndian32(words.data())} * bigEndian32(words.data() + 4);  // < 2^64
  if (issued < 0 || issued > kLatestCrlTime) return VRIQ_ERR_FAILURE;
  if (seconds > uint64_t(kLatestCrlTime - issued)) return VRIQ_ERR_BAD_PARAMETER;
  if (seconds > 0) interval = int64_t(seconds);
  return 0;
}

int32_t readSettings(Engine& e, const Context& as, int64_t configuration, int64_t ca, int64_t issued, Settings& s) {
  const Value* v = nullptr;
  int32_t rc = 0;
  auto first = [&](const U16& attr, std::vector<Value>& holder) {
    holder.clear();
    if (rc == 0) rc = readValues(e, as, configuration, attr, holder);
    v = holder.empty() ? nullptr : &holder.front();
    return v != nullptr;
  };
  std::vector<Value> held;
  if (first(kCaDn, held) && (v->syntax != KVR_SYNTAX_DN || entryNamedBy(e, *v) != ca)) return VRIQ_ERR_BAD_PARAMETER;
  if (first(kCrlNumber, held) && v->syntax == KVR_SYNTAX_INTEGER) s.lastNumber = v->num;
  // Shorter than two words: as if there were none.
  if (first(kTimeInterval, held) && v->syntax == KVR_SYNTAX_OCTETS && v->data.size() >= 8) {
    const int32_t step = intervalOf(v->data, issued, s.interval);
    if (step != 0) return step;
  }
  if (first(kDistributionPointDn, held) && v->syntax == KVR_SYNTAX_DN) {
    s.point = entryNamedBy(e, *v);
    if (s.point == 0) return KVR_ERR_ENTRY_NOT_FOUND;
  }
  if (first(kCrlFileName, held) && v->syntax == KVR_SYNTAX_PATH) {
    const int64_t volume = entryNamedBy(e, *v);
    if (volume == 0) return KVR_ERR_ENTRY_NOT_FOUND;
    s.toFile = true;
    if (rc == 0) rc = volumePath(e.fullName(volume), v->s2, s.file);
  }
  return rc;
}

// The CRL number of a CRL as published, 0 when it has none that fits 32 bits.
uint32_t numberOf(const std::vector<uint8_t>& der) {
  const unsigned char* q = der.data();
  p::X509CrlPtr crl(d2i_X509_CRL(nullptr, &q, long(der.size())));
  if (!crl) return 0;
  p::Asn1IntegerPtr n(static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl.get(), NID_crl_number, nullptr, nullptr)));
  uint64_t value = 0;
  return n && ASN1_INTEGER_get_uint64(&value, n.get()) == 1 && value <= UINT32_MAX ? uint32_t(value) : 0;
}

// The CA's next CRL number: one past the largest it issued through any configuration. A CA
// that has no count yet (its CRLs came before the count was kept) starts past the
// configuration's number and the CRL on the CA object.
int32_t nextNumber(Engine& e, int64_t ca, const Settings& s, uint32_t& number) {
  uint32_t last = 0;
  bool found = false;
  int32_t rc = lastCrlNumber(e.db, ca, last, found);
  if (rc != 0) return rc;
  if (!found)
    for (const Value& v : valuesOf(e, ca, kCaCrl))
      if (v.syntax == KVR_SYNTAX_OCTETS) last = std::max(last, numberOf(v.data));
  last = std::max(last, s.lastNumber);
  if (last == UINT32_MAX) return VRIQ_ERR_SIZE_RANGE;
  number = last + 1;
  return 0;
}

// Every attribute the issue changes must be the caller's to write.
int32_t mayChange(const vqp::PkiCall& call, int64_t configuration, const Settings& s) {
  for (const U16* attr : {&kCrlNumber, &kIssueTime, &kAttemptTime, &kStatus, &kNextIssueTime}) {
    const int32_t rc = mayWrite(call, configuration, *attr);
    if (rc != 0) return rc;
  }
  return s.point != 0 ? mayWrite(call, s.point, kPointCrl) : 0;
}

KVR_Value word(const U16& attr, uint32_t syntax, const uint32_t& value) {
  KVR_Value r{};
  r.operation = KVR_MOD_REPLACE_VALUE;
  r.syntax = syntax;
  r.valueSize = 4;
  r.attributeName = attr.c_str();
  r.value = &value;
  return r;
}

KVR_Value octets(const U16& attr, const std::vector<uint8_t>& der) {
  KVR_Value r{};
  r.operation = KVR_MOD_REPLACE_VALUE;
  r.syntax = KVR_SYNTAX_OCTETS;
  r.valueSize = uint32_t(der.size());
  r.attributeName = attr.c_str();
  r.value = der.data();
  return r;
}

// What an issue committed: the file is written from it once the commit is done.
struct Issued {
  int64_t configuration = 0;
  uint32_t number = 0;
  bool toFile = false;
  std::vector<std::string> file;
  std::vector<uint8_t> der;
};

// The new state of the configuration, the CA's count and the published lists; the caller's
// rights were checked for each of them.
int32_t publish(Engine& e, int64_t server, int64_t ca, const Settings& s, int64_t issued, const Issued& done,
                PageCacheFor& cache) {
  // Each list is kept as its value and its match copy; the old ones are freed.
  cache.fit(done.der.size() * (s.point != 0 ? 6 : 3));
  const Context as = serverContext(server);
  const uint32_t when = saturated(issued), next = saturated(issued + s.interval), status = kStatusIssued;
  const KVR_Value state[] = {word(kCrlNumber, KVR_SYNTAX_INTEGER, done.number),
                             word(kIssueTime, KVR_SYNTAX_TIME, when), word(kAttemptTime, KVR_SYNTAX_TIME, when),
                             word(kStatus, KVR_SYNTAX_INTEGER, status), word(kNextIssueTime, KVR_SYNTAX_TIME, next)};
  int32_t rc = applyRecords(e, as, done.configuration, 5, state, false);
  const KVR_Value caList = octets(kCaCrl, done.der), pointList = octets(kPointCrl, done.der);
  if (rc == 0) rc = recordCrlNumber(e.db, ca, done.number);
  if (rc == 0) rc = applyRecords(e, as, ca, 1, &caList, false);
  if (rc == 0 && s.point != 0) rc = applyRecords(e, as, s.point, 1, &pointList, false);
  return rc;
}

// Under the engine, in the transaction of the answer: everything but the file.
int32_t issueIn(Engine& e, const vqp::PkiCall& call, const IssueCrlRequest& r, Issued& done, PageCacheFor& cache) {
  const int64_t server = call.server.entryId;
  HostedCa ca;
  int32_t rc = openHostedCa(e, call, ca);
  const Context as = actingFor(call.identity);
  if (rc == 0) rc = configurationOf(e, as, r, server, ca.entry, done.configuration);
  const int64_t issued = now();
  Settings s;
  if (rc == 0) rc = readSettings(e, as, done.configuration, ca.entry, issued, s);
  if (rc == 0) rc = mayChange(call, done.configuration, s);
  // The file comes after the commit: what can be seen of its place now is refused now.
  if (rc == 0 && s.toFile) rc = checkVolumeFile(volumeRoot(e.db), s.file);
  if (rc == 0) rc = nextNumber(e, ca.entry, s, done.number);
  std::vector<RevokedEntry> entries;
  if (rc == 0) rc = revokedEntries(e.db, ca.entry, entries);
  const CrlContents contents{done.number, issued, issued + s.interval, &entries};
  if (rc == 0) rc = signCrl(ca.cert.get(), ca.key.get(), contents, done.der);
  if (rc == 0) rc = publish(e, server, ca.entry, s, issued, done, cache);
  done.toFile = s.toFile;
  done.file = std::move(s.file);
  return rc;
}

// The issue's change of the store, committed: one hold of the engine, one transaction, the
// page cache grown for it.
int32_t committedIssue(const vqp::PkiCall& call, const IssueCrlRequest& r, Issued& done) {
  Call hold;
  if (hold.rc) return hold.rc;
  PageCacheFor cache(hold.engine.db);
  Transaction t(hold.engine.db);
  if (!t.ok()) return t.status();
  int32_t rc = issueIn(hold.engine, call, r, done, cache);
  if (rc == 0) rc = t.commit();
  return rc;
}

// The file, from what the issue committed, after the commit: a crash may leave the file
// behind the store, never ahead of it. Under the store's write lock, so that no other issue
// commits between the look at the configuration's number and the rename; when a later
// issue of the configuration committed meanwhile, its own write publishes the newer CRL
// and this one is left out.
int32_t writeCommittedFile(const Issued& done) {
  Call hold;
  if (hold.rc) return hold.rc;
  Engine& e = hold.engine;
  Transaction lock(e.db);  // never committed: it changes nothing
  if (!lock.ok()) return lock.status();
  const std::vector<Value> number = valuesOf(e, done.configuration, kCrlNumber);
  if (number.empty() || number.front().syntax != KVR_SYNTAX_INTEGER || number.front().num != done.number) return 0;
  return writeVolumeFile(volumeRoot(e.db), done.file, done.der);
}

int32_t issue(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  IssueCrlRequest r;
  int32_t rc = parseIssueCrlRequest(call.payload, call.payloadSize, r);
  Issued done;
  if (rc == 0) rc = committedIssue(call, r, done);
  if (rc == 0) vqp::abortCrlIssueIfAsked(KVR_TEST_CRL_COMMITTED);
  if (rc == 0 && done.toFile) rc = writeCommittedFile(done);
  if (rc != 0) return rc;
  std::vector<uint8_t> out;
  putU32(out, r.version);
  reply.swap(out);
  return 0;
}

}  // namespace

int32_t answerRevokeCertificate(const vqp::PkiCall& call, std::vector<uint8_t>& reply) { return revoke(call, reply); }

int32_t answerIssueCrl(const vqp::PkiCall& call, std::vector<uint8_t>& reply) { return issue(call, reply); }

}  // namespace kvr::services

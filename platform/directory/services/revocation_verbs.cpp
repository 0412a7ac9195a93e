/*
 * Revokes certificates of the CA this server hosts and issues its CRLs, each request in one
 * transaction under one hold of the engine. The payload is parsed before the engine is taken;
 * after that the steps form a chain in which the first nonzero code skips the rest and becomes the
 * answer. Revoking only adds a row to the revocation store, and the next issue reads the CA's
 * rows, signs them and publishes the list. The configuration is read with the caller's rights,
 * while the results are written as the server, so the caller's write rights have to be checked
 * first.
 */
#include "services/revocation_verbs.h"

#include <ctime>

#include "engine/calls.h"
#include "engine/changes.h"
#include "engine/sql.h"
#include "engine/transaction.h"
#include "engine/values.h"
#include "services/ca_issuing.h"
#include "services/ca_store.h"
#include "services/crl_files.h"
#include "services/crl_sign.h"
#include "services/pki_directory.h"
#include "services/revocation_requests.h"
#include "services/revocation_store.h"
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

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// Fits a 64-bit time into a 32-bit directory value: -5 gives 0, and 4700000000 gives 4294967295
// where a plain cast would wrap to a date long past.
uint32_t saturated(int64_t t) { return t < 0 ? 0 : t > int64_t{UINT32_MAX} ? UINT32_MAX : uint32_t(t); }

int32_t mayWrite(const vqp::PkiCall& call, int64_t entry, const U16& attr) {
  return vqp::requireAttributeRights(call, uint32_t(entry), attr, KVR_ATTR_WRITE);
}

// The caller, with what the CA's signing needs: the CA this server hosts, its key.
int32_t openHostedCa(Engine& e, const vqp::PkiCall& call, HostedCa& ca) {
  // A caller without an identity is turned away before the tables are ensured or the CA's key is
  // opened.
  if (call.identity == 0) return KVR_ERR_NO_ACCESS;
  if (ensureCaSchema(e.db) != 0 || ensureRevocationSchema(e.db) != 0) return VRIQ_ERR_FAILURE;
  int32_t rc = hostedCaFor(e, call, ca);
  // Both verbs pass here, so revoking needs this right too, although only an issue writes the
  // attribute. mayChange relies on this check and does not repeat it.
  if (rc == 0) rc = mayWrite(call, ca.entry, kCaCrl);
  return rc;
}

// body(engine) inside one hold of the engine and one transaction, committed when it gives 0.
template <typename Body>
int32_t inTransaction(Body body) {
  // Declared before the transaction and so destroyed after it: the transaction is over before the
  // engine is let go.
  Call hold;
  if (hold.rc) return hold.rc;
  Transaction t(hold.engine.db);
  if (!t.ok()) return t.status();
  int32_t rc = body(hold.engine);
  if (rc == 0) rc = t.commit();
  return rc;
}

// ---- Revoke Certificate ----

int32_t issuedBy(const RevokeRequest& r, const HostedCa& ca, std::vector<uint8_t>& serial) {
  const unsigned char* q = r.certificate.data;
  p::X509Ptr cert(d2i_X509(nullptr, &q, long(r.certificate.size)));
  // d2i_X509 moves q past what it decoded, so q short of the end means extra bytes behind the
  // certificate.
  if (!cert || q != r.certificate.data + r.certificate.size) return VRIQ_ERR_DECODE;
  // The issuer name alone proves nothing, as anyone can write it into a certificate; the signature
  // must verify with the CA's key as well. X509_verify gives 0 for a bad signature and a negative
  // value for an error, hence the test against 1.
  if (X509_NAME_cmp(X509_get_issuer_name(cert.get()), X509_get_subject_name(ca.cert.get())) != 0 ||
      X509_verify(cert.get(), ca.key.get()) != 1)
    return VRIQ_ERR_VERIFY_FAILED;
  // The first call only measures and the second writes, advancing w. Serial 5 takes three bytes,
  // 02 01 05, the form in which the store compares serials.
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
      // A request time of 0 stands for the present. If the serial is known already, this time,
      // reason and comment are dropped and already is set.
      if (step == 0) step = recordRevocation(e.db, ca.entry, serial, r.time != 0 ? r.time : now(), r.reason, r.comment,
                                             already);
      return step;
    });
  // The commit has succeeded once this is passed, so the reply never reports a revocation that was
  // not kept.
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

// A failed read counts as not having the class; configurationOf then looks for a list on the
// object instead of returning the read's code.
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
    // An entry of the list that is no path, names nothing or has no readable host is passed over,
    // not reported. With a first value hosted elsewhere and a second hosted here, the second is
    // taken.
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
  // Version 0 keeps the CA as the object and skips the class test, so it goes straight to the CA's
  // list.
  int64_t object = ca;
  if (r.version == 1 && e.resolve(0, Delimiters{}, r.dn, object) != 0) return KVR_ERR_ENTRY_NOT_FOUND;
  if (r.version == 1 && hasClass(e, as, object, kCrlConfigurationClass)) {
    configuration = object;
  } else {
    const int32_t rc = firstListedConfiguration(e, as, object, server, configuration);
    if (rc != 0) return rc;
  }
  // A configuration found through a list has met this test already; one that the request names
  // directly meets it only here.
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

// Interval bytes 00 00 00 18 and 00 00 0E 10 read as 24 and 3600, which readSettings multiplies to
// 86400 seconds.
uint32_t bigEndian32(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }

int32_t readSettings(Engine& e, const Context& as, int64_t configuration, int64_t ca, Settings& s) {
  const Value* v = nullptr;
  int32_t rc = 0;
  // Reads one attribute and points v at its first value. v points into holder, so it is good only
  // until the next call with the same vector. After a failure rc keeps its code, later attributes
  // are not read, and the last return hands the code on.
  auto first = [&](const U16& attr, std::vector<Value>& holder) {
    holder.clear();
    if (rc == 0) rc = readValues(e, as, configuration, attr, holder);
    v = holder.empty() ? nullptr : &holder.front();
    return v != nullptr;
  };
  std::vector<Value> held;
  // A value of the wrong syntax is an error here, since it leaves the CA in doubt; for the
  // attributes below, a wrong syntax counts as no value.
  if (first(kCaDn, held) && (v->syntax != KVR_SYNTAX_DN || entryNamedBy(e, *v) != ca)) return VRIQ_ERR_BAD_PARAMETER;
  if (first(kCrlNumber, held) && v->syntax == KVR_SYNTAX_INTEGER) s.lastNumber = v->num;
  // The next CRL takes lastNumber + 1, which would wrap to 0 from here, and CRL numbers must grow.
  if (s.lastNumber == UINT32_MAX) return VRIQ_ERR_SIZE_RANGE;
  // Shorter than two words: as if there were none.
  if (first(kTimeInterval, held) && v->syntax == KVR_SYNTAX_OCTETS && v->data.size() >= 8) {
    const int64_t seconds = int64_t{bigEndian32(v->data.data())} * bigEndian32(v->data.data() + 4);
    if (seconds > 0) s.interval = seconds;
  }
  if (first(kDistributionPointDn, held) && v->syntax == KVR_SYNTAX_DN) {
    s.point = entryNamedBy(e, *v);
    // A distribution point that is named but not found stops the issue; going on with 0 would mean
    // no point and silently skip that copy.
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

// Every attribute the issue changes must be the caller's to write.
int32_t mayChange(const vqp::PkiCall& call, int64_t configuration, const Settings& s) {
  // These are the attributes in publish's state array. One added there belongs here too, because
  // publish writes as the server and no longer asks about the caller.
  for (const U16* attr : {&kCrlNumber, &kIssueTime, &kAttemptTime, &kStatus, &kNextIssueTime}) {
    const int32_t rc = mayWrite(call, configuration, *attr);
    if (rc != 0) return rc;
  }
  return s.point != 0 ? mayWrite(call, s.point, kPointCrl) : 0;
}

// The record holds a pointer to value, not a copy, so value must outlive the applyRecords call.
// Pass a named variable; a literal would be gone by then.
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

// The new state of the configuration and the published lists; the caller's rights were
// checked for each of them.
int32_t publish(Engine& e, int64_t server, int64_t configuration, int64_t ca, const Settings& s, uint32_t number,
                int64_t issued, const std::vector<uint8_t>& der) {
  const Context as = serverContext(server);
  // Only the directory's copies are clamped; the CRL itself is signed with the 64-bit times from
  // issueIn.
  const uint32_t when = saturated(issued), next = saturated(issued + s.interval), status = kStatusIssued;
  const KVR_Value state[] = {word(kCrlNumber, KVR_SYNTAX_INTEGER, number), word(kIssueTime, KVR_SYNTAX_TIME, when),
                             word(kAttemptTime, KVR_SYNTAX_TIME, when), word(kStatus, KVR_SYNTAX_INTEGER, status),
                             word(kNextIssueTime, KVR_SYNTAX_TIME, next)};
  // The 5 is the length of state and has to change with it.
  int32_t rc = applyRecords(e, as, configuration, 5, state, false);
  const KVR_Value caList = octets(kCaCrl, der), pointList = octets(kPointCrl, der);
  if (rc == 0) rc = applyRecords(e, as, ca, 1, &caList, false);
  if (rc == 0 && s.point != 0) rc = applyRecords(e, as, s.point, 1, &pointList, false);
  // The file comes last, so a refused directory write leaves no new file behind.
  if (rc == 0 && s.toFile) rc = writeVolumeFile(volumeRoot(e.db), s.file, der);
  return rc;
}

// Under the engine, in the transaction of the answer.
int32_t issueIn(Engine& e, const vqp::PkiCall& call, const IssueCrlRequest& r) {
  const int64_t server = call.server.entryId;
  HostedCa ca;
  int32_t rc = openHostedCa(e, call, ca);
  int64_t configuration = 0;
  const Context as = actingFor(call.identity);
  if (rc == 0) rc = configurationOf(e, as, r, server, ca.entry, configuration);
  Settings s;
  if (rc == 0) rc = readSettings(e, as, configuration, ca.entry, s);
  if (rc == 0) rc = mayChange(call, configuration, s);
  std::vector<RevokedEntry> entries;
  if (rc == 0) rc = revokedEntries(e.db, ca.entry, entries);
  // The clock is read once, so the signed times and the published attributes come from the same
  // moment.
  const int64_t issued = now();
  // With no number on the configuration the first CRL gets 1; after 7 comes 8. contents points at
  // entries, which must stay alive and unchanged until signCrl returns.
  const CrlContents contents{s.lastNumber + 1, issued, issued + s.interval, &entries};
  std::vector<uint8_t> der;
  if (rc == 0) rc = signCrl(ca.cert.get(), ca.key.get(), contents, der);
  if (rc == 0) rc = publish(e, server, configuration, ca.entry, s, contents.number, issued, der);
  return rc;
}

int32_t issue(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  IssueCrlRequest r;
  int32_t rc = parseIssueCrlRequest(call.payload, call.payloadSize, r);
  if (rc == 0) rc = inTransaction([&](Engine& e) { return issueIn(e, call, r); });
  if (rc != 0) return rc;
  std::vector<uint8_t> out;
  putU32(out, r.version);
  reply.swap(out);
  return 0;
}

// Nothing refers to offer by name: its constructor does the work, registering both handlers during
// static initialization.
struct Offer {
  Offer() { registerRevocationVerbs(); }
} offer;

}  // namespace

void registerRevocationVerbs() {
  vqp::setPkiVerbHandler(kVerbRevokeCertificate, &answerRevokeCertificate);
  vqp::setPkiVerbHandler(kVerbIssueCrl, &answerIssueCrl);
}

int32_t answerRevokeCertificate(const vqp::PkiCall& call, std::vector<uint8_t>& reply) { return revoke(call, reply); }

int32_t answerIssueCrl(const vqp::PkiCall& call, std::vector<uint8_t>& reply) { return issue(call, reply); }

}  // namespace kvr::services

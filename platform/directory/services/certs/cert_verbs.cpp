/*
 * Answers a request for the certificates kept on a directory object. getCertificates parses the
 * payload, lets gather copy the stored values into an Answer while the store is held, and writes
 * the reply from those copies after the hold has ended. Each attribute goes through readAs, which
 * checks the caller's rights before reading it. The reply reaches the caller only when it fits the
 * room given.
 */
#include "services/certs/cert_verbs.h"

#include <algorithm>

#include "engine/calls.h"
#include "services/ca/ca_issuing.h"
#include "services/common/pki_directory.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

constexpr uint32_t kObjectCertificate = 0x01;
constexpr uint32_t kChain = 0x02;
constexpr uint32_t kChainToo = 0x04;
constexpr uint32_t kSelfSigned = 0x10;
// The caller's read of an attribute: its values, or the code that refuses them.
int32_t readAs(Engine& e, const vqp::PkiCall& call, int64_t entry, const U16& attr, std::vector<Value>& out) {
  int32_t rc = vqp::requireAttributeRights(call, uint32_t(entry), attr, KVR_ATTR_READ);
  if (rc == 0) rc = readValues(e, serverContext(call.identity), entry, attr, out);
  // From either call this counts as no values, so an object without a certificate still gets an
  // answer, with a leading length of 0.
  if (rc == KVR_ERR_ATTRIBUTE_NOT_FOUND) {
    out.clear();
    rc = 0;
  }
  return rc;
}

struct Answer {
  std::vector<uint8_t> leading;
  std::vector<std::vector<uint8_t>> chain;  // from above the leading one up to the root
  uint32_t rootIndex = 0;
};

// Chain values {u16 root flag, u16 position from 1, DER} in position order; the root index
// is the 1-based position of the value that carries the root flag, 0 without one.
void chainOf(const std::vector<Value>& values, Answer& a) {
  struct Item {
    uint16_t position;
    bool root;
    const std::vector<uint8_t>* der;
  };
  std::vector<Item> items;
  for (const Value& v : values) {
    if (v.data.size() < 4) continue;
    const uint16_t flag = uint16_t(v.data[0] | v.data[1] << 8);
    const uint16_t position = uint16_t(v.data[2] | v.data[3] << 8);
    items.push_back(Item{position, flag != 0, &v.data});
  }
  // Equal positions keep the order in which the values were read.
  std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.position < y.position; });
  for (const Item& i : items) {
    a.chain.emplace_back(i.der->begin() + 4, i.der->end());
    // The index is the place in the answered list, not the stored position: positions 1, 3 and 4
    // with the flag on 4 give 3. Of several flagged values the last one counts.
    if (i.root) a.rootIndex = uint32_t(a.chain.size());
  }
}

int32_t gather(Engine& e, const vqp::PkiCall& call, const GetCertificatesRequest& r, Answer& a) {
  int64_t object = 0;
  if (e.resolve(0, Delimiters{}, r.dn, object) != 0) return KVR_ERR_ENTRY_NOT_FOUND;
  std::vector<Value> values;
  int32_t rc = 0;
  if (hasClass(e, object, kKeyMaterialClass)) {
    if (r.flags & kObjectCertificate) {
      rc = readAs(e, call, object, kPublicKeyCertificate, values);
      if (rc == 0 && !values.empty()) a.leading = values.front().data;
    }
    if (rc == 0 && (r.flags & (kChain | kChainToo))) {
      rc = readAs(e, call, object, kCertificateChain, values);
      if (rc == 0) chainOf(values, a);
    }
  } else if (hasClass(e, object, kCaClass)) {
    // The CA's certificate is self-signed: with 0x10 it is the leading one, else 0x01 gives it.
    if (r.flags & (kSelfSigned | kObjectCertificate)) {
      rc = readAs(e, call, object, kPublicKeyCertificate, values);
      if (rc == 0 && !values.empty()) a.leading = values.front().data;
    }
    // On a CA 0x02 brings nothing, unlike on a key material object: with that flag alone the
    // answer has count 1 and no certificate.
    if (rc == 0 && (r.flags & kChainToo)) {
      rc = readAs(e, call, object, kCertificateChain, values);
      if (rc == 0) chainOf(values, a);
    }
  } else {
    rc = VRIQ_ERR_BAD_PARAMETER;
  }
  return rc;
}

int32_t getCertificates(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  GetCertificatesRequest r;
  int32_t rc = parseGetCertificatesRequest(call.payload, call.payloadSize, r);
  if (rc == 0 && r.version != 0) rc = VRIQ_ERR_VERSION_MISMATCH;
  Answer a;
  if (rc == 0) {
    Call hold;
    rc = hold.rc;
    if (rc == 0) rc = gather(hold.engine, call, r, a);
  }
  if (rc != 0) return rc;
  std::vector<uint8_t> out;
  putU32(out, 0);
  // The leading certificate is counted even when it is absent and its length is 0.
  putU32(out, uint32_t(a.chain.size() + 1));
  putU32(out, a.rootIndex);
  putU32(out, uint32_t(a.leading.size()));
  out.insert(out.end(), a.leading.begin(), a.leading.end());
  putPad(out);
  for (size_t i = 0; i < a.chain.size(); ++i) {
    // The pad before the loop has already aligned the first entry, and none follows the last: 16
    // bytes of header without a leading certificate and chain lengths 5 and 8 run to 25, are
    // padded to 28 and end at 40.
    if (i != 0) putPad(out);
    putU32(out, uint32_t(a.chain[i].size()));
    out.insert(out.end(), a.chain[i].begin(), a.chain[i].end());
  }
  if (out.size() > call.replyRoom) return VRIQ_ERR_BUFFER_TOO_SMALL;
  reply.swap(out);
  return 0;
}

}  // namespace

int32_t answerGetCertificates(const vqp::PkiCall& call, std::vector<uint8_t>& reply) {
  return guardedVerb([&] { return getCertificates(call, reply); });
}

}  // namespace kvr::services

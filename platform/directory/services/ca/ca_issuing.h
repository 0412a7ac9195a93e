#ifndef KVR_SERVICES_CA_ISSUING_H
#define KVR_SERVICES_CA_ISSUING_H

// Steps the CA verbs share: the key sizes a server offers, key generation, the CA a server
// hosts, and issuing one certificate from it. Functions that take the engine run inside
// the caller's hold of it and its transaction.

#include <cstdint>
#include <vector>

#include "engine/sql.h"
#include "engine/transaction.h"
#include "engine/store.h"
#include "services/ca/ca_store.h"
#include "services/ca/cert_issue.h"
#include "services/ca/pki_requests.h"
#include "services/common/reply_words.h"
#include "vqp/pki_verbs.h"
#include "vqp/verb_guard.h"
#include "vriq/vriq_codes.h"
#include "zenc_protocol/ossl_ptr.h"

namespace kvr::services {

using vqp::guardedVerb;

constexpr uint32_t kKeyTypeRsa = 1;

enum class KeyUse { kSigning, kKeyEncryption };

// 0 when the server's key-size table offers the key: type 1 (RSA) among its key-generation
// algorithms, a multiple of 1024 bits from 2048 up to the table's maximum for the use.
// VRIQ_ERR_UNSUPPORTED_ALGORITHM for another type, VRIQ_ERR_SIZE_RANGE for another size.
[[nodiscard]] int32_t checkKeyOffered(uint32_t server, uint32_t keyType, uint32_t keySize, KeyUse use);
[[nodiscard]] int32_t generateKey(uint32_t keyType, uint32_t keySize, zenc_protocol::PkeyPtr& out);

struct HostedCa {
  int64_t entry = 0;
  zenc_protocol::PkeyPtr key;
  zenc_protocol::X509Ptr cert;
  std::vector<uint8_t> identity;  // ca_store.h: which CA this is
};

// The tree's CA when this server hosts it, has its key and the caller may have it sign:
// VRIQ_ERR_NO_ORGANIZATIONAL_CA when the tree has none or this server does not host it
// with a key, KVR_ERR_NO_ACCESS when the caller lacks the right.
[[nodiscard]] int32_t hostedCaFor(Engine& e, const vqp::PkiCall& call, HostedCa& out);

// Before the transaction that issues from the hosted CA: when the CA has no serial left in
// memory, a block is reserved and committed on its own, so that issuing writes nothing.
[[nodiscard]] int32_t readyToIssue(const vqp::PkiCall& call);
// What issueFromCa answers when the CA has no reserved serial left (readyToIssue, then again).
constexpr int32_t kNoSerialLeft = VRIQ_ERR_FAILURE;

// A certificate from the hosted CA for the subject and key: a reserved serial, the CA's CRL
// distribution points.
[[nodiscard]] int32_t issueFromCa(Engine& e, HostedCa& ca, const CertificateFields& fields,
                                  const X509_NAME* subject, EVP_PKEY* subjectKey, zenc_protocol::X509Ptr& out);

// A PKCS#10 request for the subject, signed by the key with the flag's digest.
[[nodiscard]] int32_t signedRequest(const CertificateFields& f, const X509_NAME* subject, EVP_PKEY* key,
                                    std::vector<uint8_t>& der);

// Runs work(engine) under the engine in one transaction, with the CA's tables there;
// commits when the work answers 0, else nothing of it stays.
template <typename Work>
int32_t inCaTransaction(Work work) {
  Call hold;
  if (hold.rc) return hold.rc;
  Engine& e = hold.engine;
  if (ensureCaSchema(e.db) != 0) return VRIQ_ERR_FAILURE;
  Transaction t(e.db);
  if (!t.ok()) return t.status();
  int32_t rc = work(e);
  if (rc == 0) rc = t.commit();
  return rc;
}

}  // namespace kvr::services

#endif

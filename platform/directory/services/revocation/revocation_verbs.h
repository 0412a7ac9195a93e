#ifndef KVR_SERVICES_REVOCATION_VERBS_H
#define KVR_SERVICES_REVOCATION_VERBS_H

// Revocation and CRL issue in the PKI service of the CA's host server: verbs 15 (Revoke
// Certificate) and 16 (Issue CRL); layouts in revocation_requests.h.
//
// Revoke Certificate checks that the certificate was signed by the CA this server hosts
// and records serial, time, reason and comment in the CA's revocation store, in the same
// transaction as the answer: result 0 newly revoked, 1 already revoked (the first record
// stays).
//
// Issue CRL reads the configuration ("kvrpkiCADN", "kvrpkiCRLFileName",
// "kvrpkiDistributionPointDN", "kvrpkiTimeInterval"), signs a CRL of every revocation with
// the CA's next number (one past the largest any of its configurations issued: RFC 5280
// 5.2.3 wants them to grow for one issuer and scope), writes it as "kvrpkiCRLNumber" with
// "kvrpkiIssueTime", "kvrpkiAttemptTime", "kvrpkiStatus" (0: issued) and
// "kvrpkiNextIssueTime" (issue time + interval), and publishes the DER as
// "kvrpkicertificateRevocationList" on the CA object and as "certificateRevocationList" on
// the distribution point object; all of it or nothing. Only once that is committed is the
// file of "kvrpkiCRLFileName" written (crl_files.h), so that a crash leaves the file behind
// the store, never ahead of it. The interval is word 1 times word 2 seconds (each word
// big-endian), one day when there is none; one whose next issue time no CRL holds is
// refused. The configuration's "Host Server" must be this server and its "kvrpkiCADN",
// when present, the CA it hosts.
//
// Who may ask: the authenticated identity needs what the CA's signing needs (write on the
// CA object's "KVRPKI:Public Key Certificate") and write on every attribute the verb
// changes. Refusals answer KVR_ERR_NO_ACCESS (-672).

#include <cstdint>
#include <vector>

#include "vqp/pki_verbs.h"

namespace kvr::services {

int32_t answerRevokeCertificate(const vqp::PkiCall& call, std::vector<uint8_t>& reply);
int32_t answerIssueCrl(const vqp::PkiCall& call, std::vector<uint8_t>& reply);

}  // namespace kvr::services

#endif

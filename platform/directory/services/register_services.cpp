#include "services/register_services.h"

#include <mutex>

#include "services/ca/ca_store.h"
#include "services/ca/ca_verbs.h"
#include "services/certs/cert_verbs.h"
#include "services/certs/store_cert_verb.h"
#include "services/keys/key_transfer_requests.h"
#include "services/keys/key_transfer_verbs.h"
#include "services/keys/user_key_requests.h"
#include "services/keys/user_keys.h"
#include "services/revocation/revocation_requests.h"
#include "services/revocation/revocation_verbs.h"
#include "services/session_keys/session_key_service.h"
#include "vqp/pki_config.h"
#include "vqp/pki_verbs.h"

namespace kvr::services {

void registerServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    // One line per verb: CA and issuing, keys, certificates, revocation and CRLs.
    vqp::setPkiVerbHandler(kVerbCreateOrganizationalCa, &answerCreateOrganizationalCa);
    vqp::setPkiVerbHandler(kVerbCreateKeyPair, &answerCreateKeyPair);
    vqp::setPkiVerbHandler(kVerbSignCertificate, &answerSignCertificate);
    vqp::setPkiVerbHandler(kVerbGetCertificates, &answerGetCertificates);
    vqp::setPkiVerbHandler(kVerbStoreCertificates, &answerStoreCertificates);
    vqp::setPkiVerbHandler(kVerbReadKey, &answerReadKey);
    vqp::setPkiVerbHandler(kVerbWriteKey, &answerWriteKey);
    vqp::setPkiVerbHandler(kVerbRemoveKey, &answerRemoveKey);
    vqp::setPkiVerbHandler(kVerbEnumerateKeyIds, &answerEnumerateKeyIds);
    vqp::setPkiVerbHandler(kVerbRevokeCertificate, &answerRevokeCertificate);
    vqp::setPkiVerbHandler(kVerbIssueCrl, &answerIssueCrl);
    // The ping of the CA's host reports the CA.
    vqp::setHostedCaSource(&hostedCaValidity);
    // The session-key exchange.
    registerSessionKeyService();
  });
}

}  // namespace kvr::services

#ifndef KVR_SERVICES_CA_STORE_H
#define KVR_SERVICES_CA_STORE_H

// The organizational CA's own state, in tables of the directory's store:
//   pki_ca_keys(ca_entry, host_server, sealed_private, certificate, valid_from, valid_to):
//     one row per CA object that has its key, the private key (DER) sealed with
//     sealed_secrets under "pki ca key <ca entry id>", the self-signed certificate (DER);
//   pki_ca_serials(ca_entry, serial, issued): every serial number the CA gave out.
// Both go with the CA object (foreign keys on the entries). The functions taking a
// database run inside the caller's hold of the store (and its transaction).

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zenc_protocol/ossl_ptr.h"

namespace kvr::services {

constexpr size_t kSerialOctets = 16;

// 0, or VRIQ_ERR_FAILURE when the store fails.
[[nodiscard]] int32_t ensureCaSchema(sqlite3* db);
bool caHasKey(sqlite3* db, int64_t caEntry);
// Seals the key and keeps it with the certificate and its validity.
[[nodiscard]] int32_t storeCaKey(sqlite3* db, int64_t caEntry, int64_t hostServer, EVP_PKEY* key, X509* cert);
// 0 and the CA's key and certificate; VRIQ_ERR_NO_ORGANIZATIONAL_CA when it has none.
[[nodiscard]] int32_t loadCaKey(sqlite3* db, int64_t caEntry, zenc_protocol::PkeyPtr& key,
                                zenc_protocol::X509Ptr& cert);
// A fresh serial for the CA: 16 random octets, positive, never given out before by it;
// kept as given out.
[[nodiscard]] int32_t newSerial(sqlite3* db, int64_t caEntry, std::vector<uint8_t>& serial);

// A private key as the store keeps it: its DER sealed under the context string.
[[nodiscard]] int32_t sealPrivateKey(sqlite3* db, const std::string& context, EVP_PKEY* key,
                                     std::vector<uint8_t>& sealed);
[[nodiscard]] int32_t openPrivateKey(sqlite3* db, const std::string& context, const std::vector<uint8_t>& sealed,
                                     zenc_protocol::PkeyPtr& key);
// The context of a key material object's private key ("KVRPKI:Private Key" holds it sealed).
std::string kmoKeyContext(int64_t kmo);

// For the other services of the CA (CRLs, revocation): the key and certificate of a CA
// object, under the store's lock. 0, VRIQ_ERR_NO_ORGANIZATIONAL_CA, or VRIQ_ERR_FAILURE.
[[nodiscard]] int32_t loadCaKeyAndCertificate(uint32_t caEntryId, zenc_protocol::PkeyPtr& key,
                                              zenc_protocol::X509Ptr& cert);

// The validity of the CA a server hosts, when it hosts one with its key.
bool hostedCaValidity(uint32_t serverId, uint32_t& validFrom, uint32_t& validTo);

}  // namespace kvr::services

#endif

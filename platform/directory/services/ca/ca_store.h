#ifndef KVR_SERVICES_CA_STORE_H
#define KVR_SERVICES_CA_STORE_H

// The organizational CA's own state, in tables of the directory's store:
//   pki_ca_keys(ca_entry, host_server, sealed_private, certificate, valid_from, valid_to):
//     one row per CA object that has its key, the private key (DER) sealed with
//     sealed_secrets under "pki ca key <ca entry id>", the self-signed certificate (DER);
//   pki_ca_serials(ca_entry, serial, reserved): every serial number the CA gave out or holds
//     ready to give out; one that is reserved is never given out again.
// Both go with the CA object (foreign keys on the entries). The functions taking a
// database run inside the caller's hold of the store (and its transaction).
//
// The process keeps each CA it opened: its key and certificate, known by the sealed bytes
// of its row (whose random nonce tells one CA's row from any other), and a block of
// reserved serials, so that issuing a certificate needs no write to the store.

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
// Seals the key and keeps it with the certificate and its validity, in place of a key the
// CA had (an imported key).
[[nodiscard]] int32_t storeCaKey(sqlite3* db, int64_t caEntry, int64_t hostServer, EVP_PKEY* key, X509* cert);
// 0 and the CA's key and certificate; VRIQ_ERR_NO_ORGANIZATIONAL_CA when it has none.
// identity (optional) receives what tells this CA's row from any other.
[[nodiscard]] int32_t loadCaKey(sqlite3* db, int64_t caEntry, zenc_protocol::PkeyPtr& key,
                                zenc_protocol::X509Ptr& cert, std::vector<uint8_t>* identity = nullptr);
// A fresh serial for the CA: 16 random octets, positive, never given out before by it;
// kept as given out.
[[nodiscard]] int32_t newSerial(sqlite3* db, int64_t caEntry, std::vector<uint8_t>& serial);

// Serials ahead of use: reserveSerials writes count fresh ones in the caller's transaction;
// once that committed, poolSerials hands them to the opened CA of that identity (dropped when
// the CA is another by now). takeSerial gives out one of them (false when none is left).
constexpr size_t kSerialBlock = 64;
[[nodiscard]] int32_t reserveSerials(sqlite3* db, int64_t caEntry, size_t count,
                                     std::vector<std::vector<uint8_t>>& fresh);
void poolSerials(int64_t caEntry, const std::vector<uint8_t>& identity, std::vector<std::vector<uint8_t>>& fresh);
size_t pooledSerials(int64_t caEntry, const std::vector<uint8_t>& identity);
bool takeSerial(int64_t caEntry, const std::vector<uint8_t>& identity, std::vector<uint8_t>& serial);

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

// The validity of the tree's CA (the one "KVRPKI:Tree CA DN" names), when the server hosts it
// with its key.
bool hostedCaValidity(uint32_t serverId, uint32_t& validFrom, uint32_t& validTo);

}  // namespace kvr::services

#endif

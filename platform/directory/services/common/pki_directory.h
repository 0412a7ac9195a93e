#ifndef KVR_SERVICES_PKI_DIRECTORY_H
#define KVR_SERVICES_PKI_DIRECTORY_H

// What the PKI services read and write in the directory. A service reads the store as the
// directory itself does; it writes as its server, with the rights the tree grants the
// server entry (the CA object's "[All Attributes Rights]" for its host, the rights on a
// server's container and its PRX service object), and checks
// the caller's own rights (vqp::requireEntryRights, requireAttributeRights) before it acts
// for it. Everything here runs inside one hold of
// the engine (a Call), so a caller's checks and the service's writes see one state.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/store.h"

namespace kvr::services {

// The schema names the services use.
inline const U16 kSecurityName = u"CN=Security";
inline const U16 kTreeCaDn = u"KVRPKI:Tree CA DN";
inline const U16 kHostServer = u"Host Server";
inline const U16 kPublicKeyCertificate = u"KVRPKI:Public Key Certificate";
inline const U16 kCertificateChain = u"KVRPKI:Certificate Chain";
inline const U16 kPrivateKey = u"KVRPKI:Private Key";
inline const U16 kKeyMaterialDn = u"KVRPKI:Key Material DN";
inline const U16 kPrxServiceDn = u"PRX:Service DN";
inline const U16 kCrlConfigurationList = u"kvrpkiCRLConfigurationDNList";
inline const U16 kDistributionPoints = u"kvrpkiDistributionPoints";
inline const U16 kKeyMaterialClass = u"KVRPKI:Key Material";
inline const U16 kCaClass = u"KVRPKI:Certificate Authority";

// A context that acts as the server entry (not registered with the engine).
Context serverContext(int64_t server);

// The values of an attribute, as the directory itself reads them.
std::vector<Value> valuesOf(Engine& e, int64_t entry, const U16& attr);
// Whether the entry is of the object class, as the directory itself reads it.
bool hasClass(Engine& e, int64_t entry, const U16& objectClass);
// Values of an attribute the context may read (KVR_ERR_NO_ACCESS otherwise).
[[nodiscard]] int32_t readValues(Engine& e, const Context& as, int64_t entry, const U16& attr,
                                 std::vector<Value>& out);
// The entry a DN value names (its reference, else its text resolved from the root), or 0.
int64_t entryNamedBy(Engine& e, const Value& v);

// The tree's CA object (through the Security container's "KVRPKI:Tree CA DN"):
// VRIQ_ERR_NO_ORGANIZATIONAL_CA when there is none.
[[nodiscard]] int32_t treeCaEntry(Engine& e, int64_t& ca);
// The entry a single DN attribute names; KVR_ERR_ATTRIBUTE_NOT_FOUND without one. The
// first form reads as the directory, the second with the context's rights.
[[nodiscard]] int32_t dnAttribute(Engine& e, int64_t entry, const U16& attr, int64_t& named);
[[nodiscard]] int32_t dnAttribute(Engine& e, const Context& as, int64_t entry, const U16& attr, int64_t& named);

// One change, checked against the context's rights (applyRecords' codes).
[[nodiscard]] int32_t changeOctets(Engine& e, const Context& as, int64_t entry, uint32_t operation,
                                   const U16& attr, const std::vector<uint8_t>& bytes);
[[nodiscard]] int32_t changeName(Engine& e, const Context& as, int64_t entry, uint32_t operation,
                                 const U16& attr, const U16& name);
// Every value of the attribute replaced by these (all in one change).
[[nodiscard]] int32_t replaceOctetValues(Engine& e, const Context& as, int64_t entry, const U16& attr,
                                         const std::vector<std::vector<uint8_t>>& values);
[[nodiscard]] int32_t clearAttribute(Engine& e, const Context& as, int64_t entry, const U16& attr);

// The URIs of the CA's CRL configurations ("kvrpkiDistributionPoints" of each one its
// "kvrpkiCRLConfigurationDNList" names).
void crlDistributionPoints(Engine& e, int64_t ca, std::vector<std::string>& uris);

}  // namespace kvr::services

#endif

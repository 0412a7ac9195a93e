// Servers and server information.

#include "core/cinterface/with_context.h"
#include "vriq/vriq.h"

using vriq::cinterface::withContext;

extern "C" {

// Runs server searches and capability queries on the context and hands their outcome to the
// caller. A search reports only a code and a count; the names are then fetched one by one by
// index, so the search has to come first. GetServerInfo likewise leaves its values in context
// members, which are read back through plain accessors. The remaining calls pass their output
// pointers straight on to the context method.
int32_t VRIQFindKeyGenServersForUser(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, uint32_t* count) {
  return withContext(handle, [&](VRIQ& v) {
    const int32_t rc = v.FindKeyGenServersForUser(userDN);
    if (rc == 0 && count != nullptr) *count = v.NumberOfServers();
    return rc;
  });
}

int32_t VRIQFindServersInContext(VRIQ_HANDLE handle, const VRIQ_UNIT* containerDN, uint32_t* count) {
  return withContext(handle, [&](VRIQ& v) {
    const int32_t rc = v.FindServersInContext(containerDN);
    // The count is written only on success, so a failed search leaves the caller's variable as it
    // was. It comes from the short-name list, which is counted separately from the server list
    // that the search for a user reports.
    if (rc == 0 && count != nullptr) *count = v.NumberOfShortServerNames();
    return rc;
  });
}

int32_t VRIQServerNames(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** serverDN,
                        const VRIQ_UNIT** shortName) {
  return withContext(handle, [&](VRIQ& v) {
    // These lookups return pointers and no code, so the 0 below says only that the handle named a
    // context, not that index named a server.
    const char16_t* dn = v.ServerDN(index);
    const char16_t* name = v.ServerName(index);
    if (serverDN != nullptr) *serverDN = dn;
    if (shortName != nullptr) *shortName = name;
    return 0;
  });
}

int32_t VRIQGetPRXServiceName(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN,
                              const VRIQ_UNIT** prxServiceDN) {
  return withContext(handle, [&](VRIQ& v) { return v.GetPRXServiceName(serverDN, prxServiceDN); });
}

int32_t VRIQGetServerInfo(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, uint32_t infoType,
                          uint32_t* keyGenerationAlgorithms, uint32_t* signingAlgorithms,
                          uint32_t* maxValidFrom, uint32_t* maxValidTo, uint32_t* caOperational,
                          uint32_t* pathLength, uint32_t* wrappingStrength, uint32_t* version) {
  return withContext(handle, [&](VRIQ& v) {
    // The form with three arguments is used only when the caller wants the version. Either form
    // has to run before the accessors below, which do no query and just return what the context
    // holds.
    const int32_t rc = version != nullptr ? v.GetServerInfo(serverDN, infoType, version)
                                          : v.GetServerInfo(serverDN, infoType);
    // Leaving here keeps capabilities from an earlier query from being reported as this server's.
    if (rc != 0) return rc;
    if (keyGenerationAlgorithms != nullptr) *keyGenerationAlgorithms = v.KeyGenerationAlgorithms();
    if (signingAlgorithms != nullptr) *signingAlgorithms = v.SigningAlgorithms();
    if (maxValidFrom != nullptr) *maxValidFrom = v.MaxValidFromTime();
    if (maxValidTo != nullptr) *maxValidTo = v.MaxValidToTime();
    if (caOperational != nullptr) *caOperational = v.CAOperational();
    if (pathLength != nullptr) *pathLength = v.PathLength();
    if (wrappingStrength != nullptr) *wrappingStrength = v.WrappingStrength();
    return rc;
  });
}

int32_t VRIQGetAlgorithmInfo(VRIQ_HANDLE handle, uint32_t algorithm, uint32_t* keyEncryptKeySize,
                             uint32_t* signingKeySize, uint32_t* dataEncryptKeySize) {
  return withContext(handle, [&](VRIQ& v) {
    int32_t rc = 0;
    // The queries are chained through rc: the first failure skips the later ones, while sizes
    // already delivered stay written. If the signing query fails, for example, the data size is
    // not asked for and the signing code is returned. With all three outputs null the answer is 0
    // and no query is made.
    if (keyEncryptKeySize != nullptr) rc = v.GetMaxKeyEncryptKeySize(algorithm, keyEncryptKeySize);
    if (rc == 0 && signingKeySize != nullptr) rc = v.GetMaxSigningKeySize(algorithm, signingKeySize);
    if (rc == 0 && dataEncryptKeySize != nullptr) rc = v.GetMaxDataEncryptKeySize(algorithm, dataEncryptKeySize);
    return rc;
  });
}

int32_t VRIQGetServerIPAndDNSInfo(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, uint32_t* count) {
  return withContext(handle, [&](VRIQ& v) { return v.GetServerIPAndDNSInfo(serverDN, count); });
}

int32_t VRIQGetServerIPAddress(VRIQ_HANDLE handle, uint32_t index, uint16_t* addressLength,
                               const uint8_t** address, const VRIQ_UNIT** addressText,
                               uint16_t* dnsNameCount) {
  return withContext(handle, [&](VRIQ& v) {
    return v.GetServerIPAddress(index, addressLength, address, addressText, dnsNameCount);
  });
}

int32_t VRIQGetServerDNSName(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** name) {
  return withContext(handle, [&](VRIQ& v) { return v.GetServerDNSName(index, name); });
}

}  // extern "C"

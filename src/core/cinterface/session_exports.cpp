// Tree, identity, login and connections.

#include "core/cinterface/with_context.h"
#include "vriq/vriq.h"

using vriq::cinterface::withContext;

extern "C" {

// Forwards tree, identity, login, connection and directory-object calls to the context behind the
// handle. This layer keeps no state between calls and does not test pointers for null, so checking
// arguments is left to the context methods. Their codes come back unchanged, and values are handed
// on as received except for the port.
int32_t VRIQSetDefaultDSContactServerDN(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN) {
  return withContext(handle, [&](VRIQ& v) { return v.SetDefaultDSContactServerDN(serverDN); });
}

int32_t VRIQGetDefaultDSContactServerDN(VRIQ_HANDLE handle, const VRIQ_UNIT** serverDN) {
  return withContext(handle, [&](VRIQ& v) { return v.GetDefaultDSContactServerDN(serverDN); });
}

int32_t VRIQSetTreeName(VRIQ_HANDLE handle, const VRIQ_UNIT* treeName) {
  return withContext(handle, [&](VRIQ& v) { return v.SetTreeName(treeName); });
}

int32_t VRIQDSLogin(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const char* password) {
  // The password pointer is passed on as it is; no copy is made here that would need wiping.
  return withContext(handle, [&](VRIQ& v) { return v.DSLogin(userDN, password); });
}

int32_t VRIQSetIdentity(VRIQ_HANDLE handle, uint32_t dsContext) {
  return withContext(handle, [&](VRIQ& v) { return v.SetIdentity(dsContext); });
}

int32_t VRIQDSLogout(VRIQ_HANDLE handle) {
  return withContext(handle, [&](VRIQ& v) { return v.DSLogout(); });
}

int32_t VRIQDSConnectToAddress(VRIQ_HANDLE handle, uint32_t options, uint32_t addressType,
                               uint32_t addressLength, const void* address) {
  return withContext(handle, [&](VRIQ& v) {
    return v.DSConnectToAddress(options, addressType, addressLength, address);
  });
}

int32_t VRIQConnectToIPAddress(VRIQ_HANDLE handle, uint32_t options, uint32_t port,
                               const char* ipAddress, const VRIQ_UNIT** treeName,
                               const VRIQ_UNIT** serverDN) {
  return withContext(handle, [&](VRIQ& v) {
    // The C interface takes a 32-bit port but the context takes 16 bits, so the upper half is
    // dropped without an error: 65979 (0x101BB) becomes 443 (0x01BB).
    return v.ConnectToIPAddress(options, static_cast<uint16_t>(port & 0xFFFF), ipAddress, treeName,
                                serverDN);
  });
}

int32_t VRIQDSLoginAsServer(VRIQ_HANDLE handle) {
  return withContext(handle, [&](VRIQ& v) { return v.DSLoginAsServer(); });
}

int32_t VRIQDeleteDSObject(VRIQ_HANDLE handle, const VRIQ_UNIT* dn) {
  return withContext(handle, [&](VRIQ& v) { return v.DeleteObject(dn); });
}

// A second exported name for the same deletion; going through the other export keeps the handle
// check and the result identical for both.
int32_t VRIQDeleteObject(VRIQ_HANDLE handle, const VRIQ_UNIT* dn) { return VRIQDeleteDSObject(handle, dn); }

int32_t VRIQGetServerUTCTime(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, uint32_t* utcTime) {
  return withContext(handle, [&](VRIQ& v) { return v.GetServerUTCTime(serverDN, utcTime); });
}

int32_t VRIQGetHostServerDN(VRIQ_HANDLE handle, const VRIQ_UNIT* objectDN,
                            const VRIQ_UNIT** hostServerDN) {
  return withContext(handle, [&](VRIQ& v) { return v.GetHostServerDN(objectDN, hostServerDN); });
}

}  // extern "C"

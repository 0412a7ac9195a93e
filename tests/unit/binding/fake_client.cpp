// A directory client that answers every call with a code naming the function, so that a
// test can see which slot a wrapper reached and that its arguments arrived.
#include <cstring>

#include "kvr/zqc.h"

namespace {

// The enumerators count from 0 in the order of the entries in zqc_functions.def, so adding or
// moving an entry there shifts the answers that tests expect. ZQCAuthenticateConnection, for
// example, has place 2 and therefore answers -3002.
enum Index : int {
#define KVR_ZQC_FN(ret, name, params, args) k_##name,
#include "kvr/zqc_functions.def"
#undef KVR_ZQC_FN
};

}  // namespace

// The offset keeps place 0 apart from the success code: ZQSInit answers -3000, not 0. The macro is
// a whole return statement, so a function body needs nothing else.
#define DEFAULT_ANSWER(name) return -(3000 + k_##name)
// C linkage leaves the names unmangled, so a lookup by plain name finds them, and default
// visibility exports them even from a build that hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef FAKE_WITHOUT_OPTIONAL
// The loader accepts a module that lacks these two; their slots stay null and the wrappers answer
// KVR_ERR_CLIENT_NOT_BOUND.
EXPORT int32_t ZQSInit(uint32_t) { DEFAULT_ANSWER(ZQSInit); }
EXPORT int32_t ZQSLoginAsServer(KVR_CONTEXT) { DEFAULT_ANSWER(ZQSLoginAsServer); }
#endif
#ifndef FAKE_WITHOUT_NAME_TO_ID
// This one is mandatory: a module without it makes the load return -1 and leaves every client slot
// empty.
EXPORT int32_t ZQCNameToID(KVR_CONTEXT, uint32_t, const KVR_UNIT*) { DEFAULT_ANSWER(ZQCNameToID); }
#endif

// The output is derived from the input, so one call proves that both arguments passed through:
// process id 21 gives context 42. The pointer is written on every call and must be valid.
EXPORT int32_t ZQCCreateContext(uint32_t processId, KVR_CONTEXT* context) {
  *context = processId * 2;
  return 0;
}
// Returning the context on a match shows that both arguments arrived: context 5 with the expected
// password gives 5, another password gives -669. The password must not be null, since strcmp reads
// it.
EXPORT int32_t ZQCLogin(KVR_CONTEXT context, const char* password) {
  return std::strcmp(password, "secret") == 0 ? static_cast<int32_t>(context) : -669;
}
// With no return value there is nowhere to put a code, so a call leaves no trace here.
EXPORT void ZQCFreeContext(KVR_CONTEXT) {}

// From here on the arguments are ignored and output pointers stay unwritten, so a caller learns
// only which function it reached. The order of these definitions does not matter; the place in
// zqc_functions.def sets the answer.
EXPORT int32_t ZQCAdjustCostsAndSort(uint32_t, KVR_ConnTableEntry*) { DEFAULT_ANSWER(ZQCAdjustCostsAndSort); }
EXPORT int32_t ZQCAuthenticateConnection(KVR_CONTEXT) { DEFAULT_ANSWER(ZQCAuthenticateConnection); }
EXPORT int32_t ZQCConnectToAddress(KVR_CONTEXT, uint32_t, uint32_t, uint32_t, const void*) { DEFAULT_ANSWER(ZQCConnectToAddress); }
EXPORT int32_t ZQCConnectToReferral(KVR_CONTEXT, const KVR_Replica*, uint32_t) { DEFAULT_ANSWER(ZQCConnectToReferral); }
EXPORT int32_t ZQCConnectToServerByName(KVR_CONTEXT, const KVR_UNIT*) { DEFAULT_ANSWER(ZQCConnectToServerByName); }
EXPORT int32_t ZQCContextFlags(KVR_CONTEXT) { DEFAULT_ANSWER(ZQCContextFlags); }
EXPORT int32_t ZQCCreateEntry(KVR_CONTEXT, const KVR_UNIT*, uint32_t, const KVR_Value*) { DEFAULT_ANSWER(ZQCCreateEntry); }
EXPORT int32_t ZQCDuplicateContext(KVR_CONTEXT, KVR_CONTEXT*) { DEFAULT_ANSWER(ZQCDuplicateContext); }
EXPORT int32_t ZQCGetConnTblAddresses(uint32_t, uint32_t*, uint32_t*, void*) { DEFAULT_ANSWER(ZQCGetConnTblAddresses); }
EXPORT int32_t ZQCGetContextBaseDN(KVR_CONTEXT, KVR_UNIT*, uint32_t) { DEFAULT_ANSWER(ZQCGetContextBaseDN); }
EXPORT int32_t ZQCGetContextCompatInfo(KVR_CONTEXT, KVR_UNIT*, uint32_t) { DEFAULT_ANSWER(ZQCGetContextCompatInfo); }
EXPORT int32_t ZQCGetContextIdentityName(KVR_CONTEXT, KVR_UNIT*) { DEFAULT_ANSWER(ZQCGetContextIdentityName); }
EXPORT int32_t ZQCGetEffectivePrivileges(KVR_CONTEXT, const KVR_UNIT*, const KVR_UNIT*, uint32_t*) { DEFAULT_ANSWER(ZQCGetEffectivePrivileges); }
EXPORT int32_t ZQCGetEntryInfo(KVR_CONTEXT, uint32_t, uint32_t, void*) { DEFAULT_ANSWER(ZQCGetEntryInfo); }
EXPORT int32_t ZQCGetServerName(KVR_CONTEXT, KVR_UNIT*, uint32_t, uint32_t*, uint32_t) { DEFAULT_ANSWER(ZQCGetServerName); }
EXPORT int32_t ZQCLogout(KVR_CONTEXT) { DEFAULT_ANSWER(ZQCLogout); }
EXPORT int32_t ZQCModifyEntry(KVR_CONTEXT, uint32_t, const KVR_Value*) { DEFAULT_ANSWER(ZQCModifyEntry); }
EXPORT int32_t ZQCVQPRequest(uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t*, void*) { DEFAULT_ANSWER(ZQCVQPRequest); }
EXPORT int32_t ZQCVQPRequestEx(uint32_t, uint32_t, uint32_t, const KVR_Fragment*, uint32_t, const KVR_Fragment*, uint32_t*) { DEFAULT_ANSWER(ZQCVQPRequestEx); }
EXPORT int32_t ZQCReadToBuffer(KVR_CONTEXT, const KVR_ReadRequest*, uint32_t, uint32_t, uint32_t, void*, uint32_t*) { DEFAULT_ANSWER(ZQCReadToBuffer); }
EXPORT int32_t ZQCRemoveEntry(KVR_CONTEXT) { DEFAULT_ANSWER(ZQCRemoveEntry); }
EXPORT int32_t ZQCResolveName(KVR_CONTEXT, uint32_t, const KVR_UNIT*) { DEFAULT_ANSWER(ZQCResolveName); }
// Neither callback is invoked, so a search through this client yields its code and no entries.
EXPORT int32_t ZQCSearchToCB(KVR_CONTEXT, const KVR_SearchRequest*, uint32_t, KVR_EntryCallback, KVR_ValueCallback, uint32_t, void*) { DEFAULT_ANSWER(ZQCSearchToCB); }
EXPORT int32_t ZQCSetContextBaseDN(KVR_CONTEXT, const KVR_UNIT*, const KVR_UNIT*) { DEFAULT_ANSWER(ZQCSetContextBaseDN); }
EXPORT int32_t ZQCSetContextEntryID(KVR_CONTEXT, uint32_t) { DEFAULT_ANSWER(ZQCSetContextEntryID); }
EXPORT int32_t ZQCSetContextFlags(KVR_CONTEXT, uint32_t, uint32_t) { DEFAULT_ANSWER(ZQCSetContextFlags); }
EXPORT int32_t ZQCVQPXRequest(uint32_t, uint32_t, uint32_t, const void*, uint32_t*, void*) { DEFAULT_ANSWER(ZQCVQPXRequest); }
EXPORT int32_t ZQCVQPXGetInfoByName(uint32_t, const char*, uint32_t*, uint8_t*, void*) { DEFAULT_ANSWER(ZQCVQPXGetInfoByName); }
EXPORT int32_t ZQCOpenStream(KVR_CONTEXT, const KVR_UNIT*, uint32_t, uint32_t*) { DEFAULT_ANSWER(ZQCOpenStream); }
EXPORT int32_t ZQCCloseStream(KVR_CONTEXT) { DEFAULT_ANSWER(ZQCCloseStream); }
EXPORT int32_t ZQCReadStream(KVR_CONTEXT, uint32_t, uint32_t, void*, uint32_t*) { DEFAULT_ANSWER(ZQCReadStream); }

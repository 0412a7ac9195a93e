// The CA connection to a user's key-generation server: the cheapest address in the
// connection table whose server holds a master or secondary replica of the user's
// partition, authenticated, optionally with a session key, and running a PKI service of
// version 0x20000 or later.

#include <cstdint>
#include <new>
#include <vector>

#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "core/transport/vqp93.h"
#include "core/wire/wire.h"
#include "crypto/prxdfm/prxdfm.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "toolkit/unicode/sec_uni.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kPingVersionMask = 2;
constexpr uint32_t kMinServiceVersion = 0x20000;

// The table in 8-byte words, grown until it holds what the client needs.
int32_t readConnectionTable(std::vector<uint64_t>& words, uint32_t& count) {
  uint32_t needed = 0;
  int32_t rc = ZQCGetConnTblAddresses(0, &needed, &count, nullptr);
  while (rc == 0 && needed > words.size() * sizeof(uint64_t)) {
    words.assign((needed + 7) / 8, 0);
    rc = ZQCGetConnTblAddresses(static_cast<uint32_t>(words.size() * sizeof(uint64_t)), &needed, &count,
                                words.data());
  }
  return rc;
}

bool isKeyGenServer(VRIQ& v, const char16_t* dn) {
  for (uint32_t j = 0; j < v.NumberOfServers(); ++j) {
    const char16_t* server = v.ServerDN(j);
    if (server != nullptr && SEC_uniicmp(server, dn) == 0) return true;
  }
  return false;
}

// The PKI service version in the first u32 of a 512-byte ping reply.
int32_t serviceVersion(uint32_t connection, uint32_t& version) {
  uint8_t reply[VQP_PING_REPLY_SIZE] = {};
  uint32_t length = 0;
  int32_t rc = VXVQP93s1PingServer(connection, 0, kPingVersionMask, &length, reply);
  if (rc != 0) return rc;
  uint8_t* c = reply;
  return WGetInt32(&c, reply + (length < sizeof reply ? length : sizeof reply), &version);
}

// One table entry: 0 when it is a key-generation server that answers, else the step's code
// (0 for a server that is not the user's or whose service is too old, with usable false).
int32_t tryEntry(VRIQ& v, const KVR_ConnTableEntry& entry, bool sessionKey, bool& usable) {
  usable = false;
  const KVR_CONTEXT conn = vriq::dirContext(v.mCaConn);
  int32_t rc = ZQCConnectToAddress(conn, 0, entry.addressType, entry.length, entry.address);
  char16_t name[257] = {};
  if (rc == 0) rc = ZQCGetServerName(conn, name, 514, nullptr, 0);
  if (rc != 0 || !isKeyGenServer(v, name)) return rc;
  rc = ZQCAuthenticateConnection(conn);
  bool started = false;
  if (rc == 0 && sessionKey) {
    // A start that fails may leave the provider's half of the exchange: ended all the same.
    started = true;
    rc = PRXDFM_InitSessionKey(static_cast<uint32_t>(v.mCaConn));
  }
  uint32_t version = 0;
  if (rc == 0) rc = serviceVersion(static_cast<uint32_t>(v.mCaConn), version);
  usable = rc == 0 && version >= kMinServiceVersion;
  // The next address must not start under this one's session key.
  if (started && !usable) (void)PRXDFM_FinishSessionKey(static_cast<uint32_t>(v.mCaConn));
  return rc;
}

int32_t findCaConn(VRIQ& v, const char16_t* userDN, bool sessionKey) {
  KVR_CONTEXT fresh = KVR_NO_CONTEXT;
  int32_t rc = ZQCDuplicateContext(vriq::dirContext(v.mContext), &fresh);
  if (rc != 0) return rc;
  v.mCaConn = static_cast<int32_t>(fresh);
  std::vector<uint64_t> words;
  uint32_t count = 0;
  rc = readConnectionTable(words, count);
  auto* table = reinterpret_cast<KVR_ConnTableEntry*>(words.data());
  if (rc == 0 && count != 0) rc = ZQCAdjustCostsAndSort(count, table);
  if (rc == 0) rc = v.FindKeyGenServersForUser(userDN);
  if (rc == 0 && (count == 0 || v.NumberOfServers() == 0)) rc = VRIQ_ERR_NO_KEY_SERVER;
  if (rc != 0) return rc;
  int32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    bool usable = false;
    kept = tryEntry(v, table[i], sessionKey, usable);
    if (usable) return 0;
  }
  return kept != 0 ? kept : VRIQ_ERR_NO_KEY_SERVER;
}

}  // namespace

int32_t VRIQ::FindCaConnForUser(const char16_t* userDN, bool sessionKey) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  CloseCaConn();
  const int32_t rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] { return findCaConn(*this, userDN, sessionKey); });
  if (rc != 0) CloseCaConn();
  return rc;
}

/*
 * Finds and decodes the info values of a user entry and turns them back into directory values.
 * findInfoValue walks the attribute, has readInfoValue unpack and parse each value, and stops at
 * the first record that carries the nickname. An InfoValue owns the text and bytes that its parsed
 * record and the result of pathOf point into, so it has to outlive both.
 */
#include "user/certs/user_entry.h"

#include <cstring>

#include "core/context/directory_context.h"
#include "toolkit/schema/schema_names.h"
#include "toolkit/unicode/sec_uni.h"

namespace vriq::user {

void connectPreferred(VRIQ& v, bool authenticate) {
  // An empty name means no preferred server: the current connection is kept.
  if (v.mDefaultDSReplicaServerDN[0] == 0) return;
  const int32_t rc = ZQCConnectToServerByName(vriq::dirContext(v.mContext), v.mDefaultDSReplicaServerDN);
  if (rc == 0 && authenticate) (void)ZQCAuthenticateConnection(vriq::dirContext(v.mContext));
}

bool readInfoValue(const KVR_Value& value, size_t initialRoom, InfoValue& out) {
  const auto* p = static_cast<const KVR_Path*>(value.value);
  if (value.syntax != KVR_SYNTAX_PATH || p == nullptr || p->path == nullptr) return false;
  InfoValue v;
  v.status = p->nameSpace;
  if (p->volume != nullptr) v.serverDN = p->volume;
  v.path = p->path;
  if (unpackInfoRecord(v.path.c_str(), v.path.size(), initialRoom != 0 ? initialRoom : kUserReadSize,
                       v.expanded) != 0)
    return false;
  if (parseInfoRecord(v.expanded.data(), v.expanded.size(), v.record) != 0) return false;
  // The record's views move with the vector's buffer, which the swap keeps.
  out.status = v.status;
  out.serverDN.swap(v.serverDN);
  out.path.swap(v.path);
  out.expanded.swap(v.expanded);
  out.record = std::move(v.record);
  return true;
}

int32_t findInfoValue(KVR_CONTEXT c, const char16_t* nickname, size_t roomFactor, InfoValue& out, bool& found) {
  found = false;
  return walkAttribute(c, UA_KVRPKI_USER_CERTIFICATE_INFO, [&](const KVR_Value& value) {
    const auto* p = static_cast<const KVR_Path*>(value.value);
    // A first guess at the unpacked size, in bytes: a path of 99 units with factor 2 gives 2 * 2 *
    // 100 = 400. Room 0 makes readInfoValue use its usual size.
    const size_t room = roomFactor != 0 && p != nullptr && p->path != nullptr
                            ? roomFactor * 2 * (SEC_unilen(p->path) + 1)
                            : 0;
    InfoValue v;
    if (!readInfoValue(value, room, v) || !recordIsNickname(v.record, nickname)) return false;
    out = std::move(v);
    found = true;
    return true;
  });
}

KVR_Path pathOf(const InfoValue& v) { return KVR_Path{v.status, v.serverDN.c_str(), v.path.c_str()}; }

// The full-width comparison refuses a length of 65792 against a record of 256, although their low
// 16 bits agree.
bool signatureMatches(const uint8_t* signature, uint32_t signatureLength, const InfoRecord& r) {
  return signature != nullptr && static_cast<uint16_t>(signatureLength) == r.dataLength &&
         signatureLength == r.dataLength && std::memcmp(signature, r.data, r.dataLength) == 0;
}

}  // namespace vriq::user

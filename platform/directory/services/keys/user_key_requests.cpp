#include "services/keys/user_key_requests.h"

#include "services/common/payload_cursor.h"
#include "services/common/reply_words.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

int32_t parse(const uint8_t* payload, size_t size, KeyIdRequest& out) {
  Cursor c(payload, size);
  uint32_t code = 0;
  KeyIdRequest r;
  if (!c.u32(code) || code != kKeyRequestCode || !c.sized(r.keyId) || !c.sized(r.userDN) || !c.atEnd())
    return VRIQ_ERR_BAD_PARAMETER;
  out = std::move(r);
  return 0;
}

}  // namespace

int32_t parseRemoveKeyRequest(const uint8_t* payload, size_t size, KeyIdRequest& out) {
  KeyIdRequest r;
  int32_t rc = parse(payload, size, r);
  if (rc == 0 && (r.keyId.empty() || r.keyId.size() >= kMaxKeyIdUnits)) rc = VRIQ_ERR_BAD_PARAMETER;
  if (rc == 0) out = std::move(r);
  return rc;
}

int32_t parseEnumerateRequest(const uint8_t* payload, size_t size, KeyIdRequest& out) {
  return parse(payload, size, out);
}

void buildKeyIdListReply(const std::vector<std::u16string>& ids, size_t room, std::vector<uint8_t>& reply) {
  std::u16string list;
  uint32_t count = 0;
  bool cut = false;
  for (const std::u16string& id : ids) {
    const size_t grown = list.size() + (count != 0 ? 1 : 0) + id.size();
    if (2 * (grown + 1) > room) {
      cut = true;
      break;
    }
    if (count != 0) list.push_back(u'*');
    list += id;
    ++count;
  }
  std::vector<uint8_t> out;
  putU32(out, cut ? uint32_t(VRIQ_ERR_BUFFER_TOO_SMALL) : 0);
  putU32(out, 0);
  putU32(out, count);
  if (count != 0) {
    putU32(out, uint32_t(2 * (list.size() + 1)));
    putUnits(out, list);
  }
  reply.swap(out);
}

}  // namespace kvr::services

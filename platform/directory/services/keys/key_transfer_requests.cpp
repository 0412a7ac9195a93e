#include "services/keys/key_transfer_requests.h"

#include "services/common/payload_cursor.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

constexpr size_t kChainEntryHead = 4;

[[nodiscard]] bool block(Cursor& c, ByteView& out) {
  uint32_t length = 0;
  return c.u32(length) && c.bytes(length, out);
}

[[nodiscard]] bool countedPadded(Cursor& c, std::u16string& out) { return c.counted(out) && c.pad(); }

// The certificate and the count - 1 chain entries that follow it. A count is a claim: each
// entry takes at least its length word, so a count the payload cannot hold is refused
// before anything is sized by it.
int32_t certificates(Cursor& c, uint32_t count, WriteKeyRequest& r) {
  if (count == 0) return 0;
  if (size_t(count - 1) > c.left() / kChainEntryHead) return VRIQ_ERR_SIZE_RANGE;
  if (!block(c, r.certificate) || !c.pad()) return VRIQ_ERR_BAD_PARAMETER;
  std::vector<ByteView> chain;
  chain.reserve(count - 1);
  for (uint32_t i = 1; i < count; ++i) {
    ByteView entry;
    if (!c.pad() || !block(c, entry)) return VRIQ_ERR_BAD_PARAMETER;
    chain.push_back(entry);
  }
  if (!c.pad()) return VRIQ_ERR_BAD_PARAMETER;
  r.chain.swap(chain);
  return 0;
}

bool codeFits(uint32_t code, uint32_t keyType) {
  if (keyType == kTransferKeyCa) return code == kTransferCodeCaKey;
  return (keyType == kTransferKeyServer || keyType == kTransferKeyUser) && code == kTransferCodeOwnKey;
}

}  // namespace

int32_t parseReadKeyRequest(const uint8_t* payload, size_t size, ReadKeyRequest& out) {
  Cursor c(payload, size);
  uint32_t code = 0;
  ReadKeyRequest r;
  if (!c.u32(code) || !c.sized(r.name)) return VRIQ_ERR_BAD_PARAMETER;
  if (code == kTransferCodeOwnKey) {
    r.keyType = kTransferKeyUser;
  } else if (code == kTransferCodeNamedKey) {
    uint32_t mode = 0;
    if (!c.pad() || !c.u32(mode) || !c.u32(r.keyType)) return VRIQ_ERR_BAD_PARAMETER;
    if (mode != kWrapModeSession || (r.keyType != kTransferKeyCa && r.keyType != kTransferKeyServer))
      return VRIQ_ERR_BAD_PARAMETER;
  } else {
    return VRIQ_ERR_BAD_PARAMETER;
  }
  if (!c.atEnd()) return VRIQ_ERR_BAD_PARAMETER;
  out = std::move(r);
  return 0;
}

int32_t parseWriteKeyRequest(const uint8_t* payload, size_t size, WriteKeyRequest& out) {
  Cursor c(payload, size);
  uint32_t code = 0, mode = 0, chainCount = 0;
  WriteKeyRequest r;
  if (!c.u32(code) || !c.u32(r.flags) || !c.u32(r.keyType) || !c.u32(mode)) return VRIQ_ERR_BAD_PARAMETER;
  if (!codeFits(code, r.keyType) || mode != kWrapModeSession) return VRIQ_ERR_BAD_PARAMETER;
  if (!countedPadded(c, r.owner) || !countedPadded(c, r.name) || !block(c, r.wrapped) || !c.pad() ||
      !c.u32(r.certificateCount) || !c.u32(chainCount))
    return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = certificates(c, r.certificateCount, r);
  if (rc != 0) return rc;
  if (r.keyType == kTransferKeyCa && (!block(c, r.extra) || !c.pad())) return VRIQ_ERR_BAD_PARAMETER;
  if (!countedPadded(c, r.lastName) || !c.atEnd()) return VRIQ_ERR_BAD_PARAMETER;
  out = std::move(r);
  return 0;
}

}  // namespace kvr::services

#include "core/transport/vqp93.h"

#include <cstring>

#include "core/wire/wire.h"
#include "kvr/zqc.h"
#include "vriq/vriq_codes.h"

namespace {

constexpr uint32_t kRequestHeaderSize = 33;
constexpr uint32_t kContinuationHeaderSize = 5;
constexpr uint32_t kFirstReplyHeaderSize = 12;  // length, handle, completion code
constexpr uint32_t kReplyHeaderSize = 8;        // length, handle
constexpr uint32_t kMaxDescriptors = 4;

}  // namespace

int32_t VXVQP93s1PingServer(uint32_t connection, uint32_t pingOption, uint32_t informationMask,
                            uint32_t* replyLength, uint8_t* reply) {
  uint8_t request[9];
  uint8_t* c = request;
  const uint8_t* end = request + sizeof request;
  WPutInt8(&c, end, 1);
  WPutInt32(&c, end, pingOption);
  WPutInt32(&c, end, informationMask);
  uint8_t area[VQP_PING_REPLY_SIZE];
  uint32_t length = 0;
  const int32_t rc = ZQCVQPRequest(connection, VQP_PKI_FUNCTION, sizeof request, request,
                                   sizeof area, &length, area);
  if (rc != 0) return rc;
  if (length > sizeof area) return VRIQ_ERR_BAD_PARAMETER;  // more than the client had room for
  *replyLength = length;
  if (reply != nullptr) std::memcpy(reply, area, length);
  return 0;
}

uint32_t _BuildFragmentList(uint32_t packetSize, const KVR_Fragment& header, uint32_t count,
                            const KVR_Fragment* fragments, uint32_t* index, uint32_t* offset,
                            KVR_Fragment out[4]) {
  out[0] = header;
  uint32_t room = packetSize - header.length;
  uint32_t n = 1;
  while (*index < count && n < kMaxDescriptors) {
    const KVR_Fragment& f = fragments[*index];
    KVR_Fragment piece{static_cast<uint8_t*>(f.data) + *offset, f.length - *offset};
    if (piece.length > room) {
      piece.length = room;
      *offset += room;
      out[n++] = piece;
      break;
    }
    out[n++] = piece;
    ++*index;
    *offset = 0;
    room -= piece.length;
  }
  return n;
}

namespace {

uint32_t sumOfLengths(const KVR_Fragment* fragments, uint32_t from, uint32_t count) {
  uint32_t sum = 0;
  for (uint32_t i = from; i < count; ++i) sum += fragments[i].length;
  return sum;
}

uint64_t packetsFor(uint64_t bytes, uint64_t firstRoom, uint64_t laterRoom) {
  if (bytes <= firstRoom) return 1;
  return 1 + (bytes - firstRoom + laterRoom - 1) / laterRoom;
}

// The most exchanges a request can take: its packets (each may also end early at a fragment
// boundary), then the packets that fetch the reply. A server that keeps answering "not last"
// past that is not followed any further.
uint64_t mostExchanges(uint32_t payload, uint32_t requestCount, uint32_t replySize,
                       uint32_t replyCount) {
  const uint64_t requestPackets =
      packetsFor(payload, VQP_PKI_PACKET_SIZE - kRequestHeaderSize,
                 VQP_PKI_PACKET_SIZE - kContinuationHeaderSize) + requestCount;
  const uint64_t replyPackets =
      packetsFor(replySize, VQP_PKI_PACKET_SIZE - kFirstReplyHeaderSize,
                 VQP_PKI_PACKET_SIZE - kReplyHeaderSize) + replyCount;
  return requestPackets + replyPackets;
}

struct ReplyHead {
  uint32_t fragmentLength = 0;
  uint8_t handle[4] = {};
  bool withCode = false;  // the completion code came in this packet
  uint32_t code = 0;
};

// Reads the header of one reply packet only as far as it arrived.
[[nodiscard]] int32_t readReplyHead(uint8_t* header, uint32_t headerRoom, uint32_t length,
                                    ReplyHead& head) {
  uint8_t* r = header;
  const uint8_t* arrived = header + (length < headerRoom ? length : headerRoom);
  if (WGetInt32(&r, arrived, &head.fragmentLength) != 0 || head.fragmentLength < 4 ||
      WGet4Bytes(&r, arrived, head.handle) != 0 || head.fragmentLength > length - 4)
    return KVR_ERR_SHORT_FRAGMENT;
  head.withCode = headerRoom == kFirstReplyHeaderSize && head.fragmentLength > 7;
  if (head.withCode && WGetInt32(&r, arrived, &head.code) != 0) return KVR_ERR_SHORT_FRAGMENT;
  return 0;
}

// A reply packet that is not the last moves the reply position by the whole room it was
// given, so it must fill that room: a shorter one would leave unwritten bytes inside what
// the caller is told it received.
[[nodiscard]] bool fillsItsRoom(const ReplyHead& head, uint32_t headerRoom, uint32_t room) {
  const uint32_t headerBytes = headerRoom == kFirstReplyHeaderSize ? 8 : 4;  // after the length
  return room > 0 && head.fragmentLength >= headerBytes &&
         head.fragmentLength - headerBytes == room;
}

}  // namespace

int32_t VXCPKIFragmentRequest(uint32_t connection, uint32_t verb, uint32_t requestCount,
                              const KVR_Fragment* requests, uint32_t replyCount,
                              const KVR_Fragment* replies, uint32_t* received) {
  const uint32_t payload = sumOfLengths(requests, 0, requestCount);
  const uint32_t replySize = sumOfLengths(replies, 0, replyCount);

  uint8_t requestHeader[kRequestHeaderSize];
  uint8_t* c = requestHeader;
  const uint8_t* end = requestHeader + sizeof requestHeader;
  WPutInt8(&c, end, 2);
  WPutInt32(&c, end, VQP_FRAGMENT_HANDLE_LAST);
  WPutInt32(&c, end, VQP_PKI_PACKET_SIZE - 8);
  WPutInt32(&c, end, 20 + payload);
  WPutInt32(&c, end, 0);
  WPutInt32(&c, end, 0);
  WPutInt32(&c, end, 0);
  WPutInt32(&c, end, verb);
  WPutInt32(&c, end, replySize);
  KVR_Fragment requestHead{requestHeader, kRequestHeaderSize};

  uint8_t replyHeader[kFirstReplyHeaderSize] = {};
  KVR_Fragment replyHead{replyHeader, kFirstReplyHeaderSize};

  uint32_t requestIndex = 0, requestOffset = 0, replyIndex = 0, replyOffset = 0;
  uint32_t total = 0;
  int32_t completion = 0;
  const uint64_t most = mostExchanges(payload, requestCount, replySize, replyCount);
  for (uint64_t exchange = 0; exchange < most; ++exchange) {
    KVR_Fragment replyList[kMaxDescriptors], requestList[kMaxDescriptors];
    std::memset(replyHeader, 0, sizeof replyHeader);
    const uint32_t replyN = _BuildFragmentList(VQP_PKI_PACKET_SIZE, replyHead, replyCount, replies,
                                               &replyIndex, &replyOffset, replyList);
    const uint32_t requestN =
        _BuildFragmentList(VQP_PKI_PACKET_SIZE, requestHead, requestCount, requests, &requestIndex,
                           &requestOffset, requestList);
    const uint32_t sent = sumOfLengths(requestList, 1, requestN);

    uint32_t length = 0;
    int32_t rc = ZQCVQPRequestEx(connection, VQP_PKI_FUNCTION, requestN, requestList, replyN,
                                 replyList, &length);
    if (rc != 0) return rc;
    ReplyHead head;
    rc = readReplyHead(replyHeader, replyHead.length, length, head);
    if (rc != 0) return rc;
    if (head.withCode) completion = static_cast<int32_t>(head.code);
    total += head.fragmentLength - 4;

    uint32_t handleValue = 0;
    std::memcpy(&handleValue, head.handle, 4);
    if (handleValue == VQP_FRAGMENT_HANDLE_LAST) {
      // The completion code counts in `total` when it came; with no data reply there is none.
      if (received != nullptr) *received = total >= 4 ? total - 4 : 0;
      return completion;
    }
    if (head.fragmentLength == 4) {
      // Only an acknowledgement of a request packet; a packet that carried nothing and got
      // nothing back would repeat for ever.
      // Once reply data has come, the request is whole and nothing is acknowledged any more.
      if (sent == 0 || replyHead.length == kReplyHeaderSize) return KVR_ERR_SHORT_FRAGMENT;
      replyIndex = 0;
      replyOffset = 0;
    } else {
      if (!fillsItsRoom(head, replyHead.length, sumOfLengths(replyList, 1, replyN)))
        return KVR_ERR_SHORT_FRAGMENT;
      replyHead.length = kReplyHeaderSize;
    }
    requestHeader[0] = 2;
    std::memcpy(requestHeader + 1, head.handle, 4);
    requestHead.length = kContinuationHeaderSize;
  }
  return KVR_ERR_SHORT_FRAGMENT;
}
